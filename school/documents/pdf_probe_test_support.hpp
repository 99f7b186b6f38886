#pragma once
// Reads generated PDFs back with poppler's command-line tools, for the tests.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavelune::school::pdf::testing {

// A PDF written to a file of its own in the temporary folder, removed with the object.
class PdfFile {
public:
    explicit PdfFile(const std::vector<std::uint8_t>& bytes) {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("tavelune-pdf-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".pdf");
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~PdfFile() { std::filesystem::remove(path_); }
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // All text, pages separated by form feeds, in the reading order poppler finds.
    std::string text(const std::string& options = "") const {
        return run("pdftotext -enc UTF-8 " + options + " '" + path_.string() + "' -");
    }
    // The text of page n alone.
    std::string pageText(int page, const std::string& options = "") const {
        return text("-f " + std::to_string(page) + " -l " + std::to_string(page) + " " + options);
    }
    std::string info(const std::string& options = "") const {
        return run("pdfinfo -enc UTF-8 " + options + " '" + path_.string() + "'");
    }
    std::string fonts() const { return run("pdffonts '" + path_.string() + "'"); }
    std::string images() const { return run("pdfimages -list '" + path_.string() + "'"); }

    // Text inside a box of page n, in mm from the top-left corner (poppler works in points).
    std::string textInBox(int page, double x, double y, double width, double height) const {
        auto pt = [](double mm) { return std::to_string(static_cast<int>(mm * 72.0 / 25.4)); };
        return pageText(page, "-x " + pt(x) + " -y " + pt(y) + " -W " + pt(width) + " -H " + pt(height));
    }

    // Every word with its box in mm from the top-left corner, pages numbered from 1.
    struct Word {
        int page;
        std::string text;
        double left, top, right, bottom;
    };
    std::vector<Word> words() const {
        std::vector<Word> found;
        std::istringstream html(run("pdftotext -enc UTF-8 -bbox '" + path_.string() + "' -"));
        static const std::regex word(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>)re");
        auto mm = [](const std::string& points) { return std::stod(points) * 25.4 / 72.0; };
        int page = 0;
        for (std::string line; std::getline(html, line);) {
            if (line.find("<page ") != std::string::npos) ++page;
            std::smatch m;
            if (std::regex_search(line, m, word))
                found.push_back({page, unescape(m[5]), mm(m[1]), mm(m[2]), mm(m[3]), mm(m[4])});
        }
        return found;
    }
    // The first word with that text (on that page, when given).
    Word word(const std::string& text, int page = 0) const {
        for (const Word& w : words())
            if (w.text == text && (page == 0 || w.page == page)) return w;
        throw std::runtime_error("no word " + text);
    }

    // Page n rendered at `dpi`; colour() reads a pixel by its position in mm.
    struct Raster {
        int width = 0, height = 0;
        double dotsPerMm = 0;
        std::string pixels;
        std::array<int, 3> colour(double xMm, double yMm) const {
            int x = static_cast<int>(xMm * dotsPerMm), y = static_cast<int>(yMm * dotsPerMm);
            if (x < 0 || y < 0 || x >= width || y >= height) throw std::runtime_error("outside the page");
            size_t at = (static_cast<size_t>(y) * width + x) * 3;
            return {static_cast<unsigned char>(pixels[at]), static_cast<unsigned char>(pixels[at + 1]),
                    static_cast<unsigned char>(pixels[at + 2])};
        }
    };
    Raster render(int page, int dpi = 72) const {
        std::string ppm = run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                              std::to_string(page) + " '" + path_.string() + "'");
        Raster raster;
        std::istringstream in(ppm);
        std::string magic;
        int maxValue = 0;
        in >> magic >> raster.width >> raster.height >> maxValue;
        in.get();
        if (magic != "P6") throw std::runtime_error("pdftoppm: " + ppm.substr(0, 200));
        raster.pixels = ppm.substr(static_cast<size_t>(in.tellg()));
        raster.dotsPerMm = dpi / 25.4;
        return raster;
    }

    static std::string run(const std::string& command) {
        std::string output;
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        if (!pipe) throw std::runtime_error("cannot run " + command);
        std::array<char, 4096> buffer{};
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
        pclose(pipe);
        return output;
    }

private:
    static std::string unescape(std::string text) {
        for (auto [entity, plain] :
             {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}}) {
            for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
                text.replace(at, std::strlen(entity), plain);
        }
        return text;
    }

    std::filesystem::path path_;
};

// How often `needle` occurs in `haystack`.
inline int countOf(const std::string& haystack, const std::string& needle) {
    int count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size()))
        ++count;
    return count;
}

// The lines of a tool's output split at blanks.
inline std::vector<std::vector<std::string>> rowsOf(const std::string& output) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;) row.push_back(field);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tavelune::school::pdf::testing
