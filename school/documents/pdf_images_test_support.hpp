/*
 * Works by text search and patterns, without a full PDF parser. objectsOf indexes the file's
 * objects by number, collectPages uses that index to list the pages, and drawnImages searches each
 * page's joined content for placements and converts them to millimetres. It therefore relies on
 * objects written openly with generation 0, and on a matrix standing directly before each image.
 * Results come in page order, then in drawing order.
 */
#pragma once
// Where a document's images are drawn, read from the file itself: the page objects in the order
// of the page tree, their content streams inflated, and the transformation in force at each
// "Do" (the unit square it maps is the image's box), as the writer draws them.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tavelune::school::pdf::testing {

// The vertical axis points down here, unlike in the PDF, so top is smaller than bottom.
struct DrawnImage {
    int page = 0;                                     // from 1
    double left = 0, top = 0, right = 0, bottom = 0;  // mm from the page's top-left corner
};

namespace detail {

// Returns whatever could be inflated: damaged or cut-off data ends the loop with an error status
// and keeps the output so far. The const_cast only satisfies zlib's interface, which does not
// write to its input.
inline std::string inflated(const std::string& deflated) {
    std::string out;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    std::array<char, 65536> buffer{};
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the unused room, so only the part just filled is added.
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    return out;
}

// Every "n 0 obj" of the file: its dictionary text and, for a stream, its (inflated) data.
struct PdfObject {
    std::string dictionary, data;
};

// A number that occurs twice keeps its last object, which is the one in force when a PDF has been
// updated by appending.
inline std::map<int, PdfObject> objectsOf(const std::string& file) {
    std::map<int, PdfObject> objects;
    // Objects are read one after the other, so that bytes inside a stream are never taken for one.
    for (std::size_t at = file.find(" 0 obj"); at != std::string::npos; at = file.find(" 0 obj", at + 1)) {
        std::size_t digits = at;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(file[digits - 1]))) --digits;
        if (digits == at) continue;
        const int number = std::stoi(file.substr(digits, at - digits));
        // Six is the length of " 0 obj".
        const std::size_t start = at + 6;
        const std::size_t end = file.find("endobj", start);
        if (end == std::string::npos) continue;
        PdfObject object;
        const std::size_t streamAt = file.find("stream", start);
        // The keyword found may belong to a later object, so it counts only before this object's
        // end.
        if (streamAt != std::string::npos && streamAt < end) {
            object.dictionary = file.substr(start, streamAt - start);
            std::size_t dataAt = streamAt + 6;
            // The line break after "stream" is not data; left in, it would spoil the start of the
            // compressed bytes.
            if (file[dataAt] == '\r') ++dataAt;
            if (file[dataAt] == '\n') ++dataAt;
            // Searched backwards from the object's end, so the same word inside the data is not
            // taken for the closing one. A line break before it stays in the data, and inflate
            // ignores it after its own end mark.
            const std::size_t dataEnd = file.rfind("endstream", end);
            std::string data = file.substr(dataAt, dataEnd - dataAt);
            object.data = object.dictionary.find("/FlateDecode") != std::string::npos ? inflated(data) : data;
        } else {
            object.dictionary = file.substr(start, end - start);
        }
        objects[number] = std::move(object);
        // Continues behind this object, which is what keeps its stream out of the search.
        at = end;
    }
    return objects;
}

// Gives the object numbers in written order: "[3 0 R 5 0 R]" yields 3 and 5.
inline std::vector<int> references(const std::string& text) {
    std::vector<int> found;
    static const std::regex reference(R"((\d+) 0 R)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), reference); it != std::sregex_iterator(); ++it)
        found.push_back(std::stoi((*it)[1]));
    return found;
}

// The pages in order, walking the page tree from its root.
inline void collectPages(const std::map<int, PdfObject>& objects, int number, std::vector<int>& pages) {
    const auto found = objects.find(number);
    // An unknown number adds no page; this also covers a root that was never found.
    if (found == objects.end()) return;
    const std::string& dictionary = found->second.dictionary;
    // A node with children is followed depth first, left to right, which gives the reading order.
    // The word boundary in the other branch keeps "/Pages" from passing as "/Page".
    if (dictionary.find("/Kids") != std::string::npos) {
        const std::size_t open = dictionary.find('[', dictionary.find("/Kids"));
        const std::size_t close = dictionary.find(']', open);
        for (int kid : references(dictionary.substr(open, close - open))) collectPages(objects, kid, pages);
    } else if (std::regex_search(dictionary, std::regex(R"(/Type\s*/Page\b)"))) {
        pages.push_back(number);
    }
}

}  // namespace detail

inline std::vector<DrawnImage> drawnImages(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto objects = detail::objectsOf(file);
    int root = 0;
    // The root is the "/Pages" node without a parent. If there is none, root stays 0, a number PDF
    // reserves for no real object, and the result is empty.
    for (const auto& [number, object] : objects)
        if (std::regex_search(object.dictionary, std::regex(R"(/Type\s*/Pages\b)")) &&
            object.dictionary.find("/Parent") == std::string::npos)
            root = number;
    std::vector<int> pages;
    detail::collectPages(objects, root, pages);

    std::vector<DrawnImage> images;
    constexpr double kMmPerPoint = 25.4 / 72.0;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const std::string& dictionary = objects.at(pages[index]).dictionary;
        std::smatch box;
        // Used when the page's own dictionary has no readable MediaBox; otherwise the box's fourth
        // number is the height.
        double pageHeight = 842;
        if (std::regex_search(dictionary, box, std::regex(R"(/MediaBox\s*\[\s*[\d.]+\s+[\d.]+\s+[\d.]+\s+([\d.]+))")))
            pageHeight = std::stod(box[1]);
        std::string content;
        const std::size_t contentsAt = dictionary.find("/Contents");
        // A page without content is skipped, but the index moves on, so later pages keep their
        // numbers.
        if (contentsAt == std::string::npos) continue;
        const std::string rest = dictionary.substr(contentsAt);
        // find_first_not_of takes a set of characters, so it skips the key and blanks and stops at
        // "[" or at the first digit. A list is read up to "]", a single reference up to "R".
        const std::size_t listEnd = rest[rest.find_first_not_of(" /Contents")] == '[' ? rest.find(']') : rest.find('R');
        // A page's content may be split over several streams; the added line break keeps the last
        // word of one apart from the first of the next.
        for (int stream : detail::references(rest.substr(0, listEnd + 1)))
            if (objects.count(stream)) content += objects.at(stream).data + "\n";

        // An image is drawn as "q w 0 0 h x y cm /Name Do Q" on the page's own coordinates.
        static const std::regex drawn(
            R"(([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+cm\s*/\S+\s+Do$)");
        for (std::size_t at = content.find(" Do"); at != std::string::npos; at = content.find(" Do", at + 1)) {
            // Looks back at most 160 bytes. The pattern is anchored at the end, so an earlier
            // image in the same window is not matched in place of this one.
            const std::size_t from = at > 160 ? at - 160 : 0;
            const std::string before = content.substr(from, at + 3 - from);
            std::smatch found;
            if (!std::regex_search(before, found, drawn)) continue;
            double m[6];
            for (int k = 0; k < 6; ++k) m[k] = std::stod(found[k + 1]);
            // The four corners of the unit square after the matrix. Taking the smallest and
            // largest gives the box even when the image is mirrored or turned.
            const double xs[4] = {m[4], m[4] + m[0], m[4] + m[2], m[4] + m[0] + m[2]};
            const double ys[4] = {m[5], m[5] + m[1], m[5] + m[3], m[5] + m[1] + m[3]};
            const auto [minX, maxX] = std::minmax({xs[0], xs[1], xs[2], xs[3]});
            const auto [minY, maxY] = std::minmax({ys[0], ys[1], ys[2], ys[3]});
            // Heights are measured from the top: "100 0 0 50 20 700 cm" on a page 842 points high
            // covers y 700 to 750, so top is 92 points (32.5 mm) and bottom 142 points (50.1 mm).
            images.push_back({static_cast<int>(index + 1), minX * kMmPerPoint, (pageHeight - maxY) * kMmPerPoint,
                              maxX * kMmPerPoint, (pageHeight - minY) * kMmPerPoint});
        }
    }
    return images;
}

}  // namespace tavelune::school::pdf::testing
