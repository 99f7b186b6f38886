#pragma once
// Checks what a reader sees of a document: every word on its page, no two words printed over
// each other (of one line or of two), and the texts the document must hold all present. Words and their boxes come
// from poppler (`pdftotext -bbox-layout`).
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "school/documents/pdf_probe_test_support.hpp"

namespace tavelune::school::pdf::testing {

struct LaidOutWord {
    int page = 0, line = 0;  // line: poppler's text line, numbered through the document
    std::string text;
    double left = 0, top = 0, right = 0, bottom = 0;  // mm from the page's top-left corner
};

struct LaidOutPage {
    double width = 0, height = 0;  // mm
};

struct LaidOutDocument {
    std::vector<LaidOutPage> pages;
    std::vector<LaidOutWord> words;
};

inline LaidOutDocument readLayout(const PdfFile& pdf) {
    LaidOutDocument document;
    std::istringstream html(PdfFile::run("pdftotext -enc UTF-8 -bbox-layout '" + pdf.path().string() + "' -"));
    static const std::regex page(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
    static const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>)re");
    auto mm = [](const std::string& points) { return std::stod(points) * 25.4 / 72.0; };
    int line = 0;
    for (std::string text; std::getline(html, text);) {
        std::smatch m;
        if (std::regex_search(text, m, page)) document.pages.push_back({mm(m[1]), mm(m[2])});
        if (text.find("<line ") != std::string::npos) ++line;
        if (std::regex_search(text, m, word))
            document.words.push_back({static_cast<int>(document.pages.size()), line, m[5], mm(m[1]), mm(m[2]),
                                      mm(m[3]), mm(m[4])});
    }
    return document;
}

// The whole text with every run of blanks and line breaks made one blank, so that a text that
// wraps is still found.
inline std::string flatText(const PdfFile& pdf) {
    std::string flat;
    for (char c : pdf.text("-raw")) {
        const bool blank = c == ' ' || c == '\n' || c == '\f' || c == '\r' || c == '\t';
        if (blank) {
            if (!flat.empty() && flat.back() != ' ') flat += ' ';
        } else {
            flat += c;
        }
    }
    return flat;
}

// What is wrong with the document's layout, one sentence a fault; empty when all is well.
inline std::vector<std::string> layoutProblems(const PdfFile& pdf, const std::vector<std::string>& required) {
    constexpr double kTolerance = 0.3;  // mm of overlap that poppler's rounded boxes may show
    std::vector<std::string> problems;
    const LaidOutDocument document = readLayout(pdf);
    if (document.pages.empty()) problems.push_back("no page could be read");
    const auto describe = [](const LaidOutWord& w) {
        std::ostringstream out;
        out << "\"" << w.text << "\" (page " << w.page << ", " << w.left << "," << w.top << "–" << w.right << ","
            << w.bottom << ")";
        return out.str();
    };
    for (const LaidOutWord& w : document.words) {
        if (w.page < 1 || w.page > static_cast<int>(document.pages.size())) continue;
        const LaidOutPage& page = document.pages[static_cast<size_t>(w.page - 1)];
        if (w.left < -kTolerance || w.top < -kTolerance || w.right > page.width + kTolerance ||
            w.bottom > page.height + kTolerance)
            problems.push_back("outside its page: " + describe(w));
    }
    for (size_t i = 0; i < document.words.size(); ++i) {
        const LaidOutWord& a = document.words[i];
        for (size_t j = i + 1; j < document.words.size() && document.words[j].page == a.page; ++j) {
            const LaidOutWord& b = document.words[j];
            const double across = std::min(a.right, b.right) - std::max(a.left, b.left);
            const double down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
            if (across > kTolerance && down > kTolerance)
                problems.push_back("printed over each other: " + describe(a) + " and " + describe(b));
        }
    }
    const std::string text = flatText(pdf);
    for (const std::string& wanted : required)
        if (text.find(wanted) == std::string::npos) problems.push_back("missing text: " + wanted);
    return problems;
}

}  // namespace tavelune::school::pdf::testing
