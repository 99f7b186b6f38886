#pragma once
// Checks what a reader sees of a document: every word on its page, no two words printed over
// each other (of one line or of two), no word over an image (the logo), and the texts the
// document must hold all present; with rules, also nothing of the content in the footer, the
// room a line must keep above it, and names printed whole on at most two lines. Words and their
// boxes come from poppler (`pdftotext -bbox-layout`), images from the file's content streams.
#include <optional>
#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "school/documents/pdf_images_test_support.hpp"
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

// What a document's layout must keep besides the words apart and on their pages.
struct LayoutRules {
    std::vector<std::string> required;  // texts that must be there (found across line breaks)
    // mm: where the footer begins (its rule). Words below it are the footer's; none may cross it,
    // and the words of `aboveFooter` (signatures, closing lines) must end above it.
    std::optional<double> footerTop;
    std::vector<std::string> aboveFooter;
    // The line that holds `word` keeps at least `atLeast` mm clear above it: no word that begins
    // above it on its page ends closer than that.
    struct ClearAbove {
        std::string word;
        double atLeast;
    };
    std::vector<ClearAbove> clearAbove;
    // Texts (people's names) that must be printed whole at least once, their words on at most
    // two lines of one place.
    std::vector<std::string> wholeNames;
};

inline std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The fewest lines over which the words of `name` are found in reading order on one page (words
// of a neighbouring column may come between them), 0 when they are not found whole.
inline int linesOfName(const LaidOutDocument& document, const std::string& name) {
    constexpr size_t kLookAhead = 40;  // words read past the first before giving up
    const std::vector<std::string> wanted = wordsOf(name);
    int best = 0;
    for (size_t start = 0; start < document.words.size(); ++start) {
        if (wanted.empty() || document.words[start].text != wanted.front()) continue;
        size_t matched = 0;
        std::vector<int> lines;
        for (size_t at = start; at < document.words.size() && at < start + kLookAhead && matched < wanted.size() &&
                                document.words[at].page == document.words[start].page;
             ++at) {
            if (document.words[at].text != wanted[matched]) continue;
            if (std::find(lines.begin(), lines.end(), document.words[at].line) == lines.end())
                lines.push_back(document.words[at].line);
            ++matched;
        }
        if (matched == wanted.size() && (best == 0 || static_cast<int>(lines.size()) < best))
            best = static_cast<int>(lines.size());
    }
    return best;
}

// What is wrong with the document's layout, one sentence a fault; empty when all is well.
inline std::vector<std::string> layoutProblems(const PdfFile& pdf, const LayoutRules& rules) {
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
    for (const DrawnImage& image : drawnImages(pdf.path())) {
        for (const LaidOutWord& w : document.words) {
            if (w.page != image.page) continue;
            const double across = std::min(w.right, image.right) - std::max(w.left, image.left);
            const double down = std::min(w.bottom, image.bottom) - std::max(w.top, image.top);
            if (across > kTolerance && down > kTolerance) problems.push_back("printed over an image: " + describe(w));
        }
    }
    if (rules.footerTop) {
        const double footer = *rules.footerTop;
        for (const LaidOutWord& w : document.words)
            if (w.top < footer - kTolerance && w.bottom > footer + kTolerance)
                problems.push_back("across the footer: " + describe(w));
        for (const std::string& text : rules.aboveFooter) {
            bool seen = false;
            for (const LaidOutWord& w : document.words) {
                if (w.text != wordsOf(text).front()) continue;
                seen = true;
                if (w.bottom > footer + kTolerance) problems.push_back("in the footer: " + describe(w));
            }
            if (!seen) problems.push_back("missing word: " + text);
        }
    }
    for (const LayoutRules::ClearAbove& rule : rules.clearAbove) {
        const auto found = std::find_if(document.words.begin(), document.words.end(),
                                        [&](const LaidOutWord& w) { return w.text == rule.word; });
        if (found == document.words.end()) {
            problems.push_back("missing word: " + rule.word);
            continue;
        }
        for (const LaidOutWord& w : document.words) {
            if (w.page != found->page || w.line == found->line || w.top >= found->top) continue;
            if (w.bottom > found->top - rule.atLeast + kTolerance / 3) {
                std::ostringstream gap;
                gap << found->top - w.bottom;
                problems.push_back("less than the room wanted above " + describe(*found) + ": " + describe(w) +
                                   " ends " + gap.str() + " mm above it");
            }
        }
    }
    for (const std::string& name : rules.wholeNames) {
        const int lines = linesOfName(document, name);
        if (lines == 0) problems.push_back("name not printed whole: " + name);
        else if (lines > 2) problems.push_back("name on " + std::to_string(lines) + " lines: " + name);
    }
    const std::string text = flatText(pdf);
    for (const std::string& wanted : rules.required)
        if (text.find(wanted) == std::string::npos) problems.push_back("missing text: " + wanted);
    return problems;
}

inline std::vector<std::string> layoutProblems(const PdfFile& pdf, const std::vector<std::string>& required) {
    LayoutRules rules;
    rules.required = required;
    return layoutProblems(pdf, rules);
}

}  // namespace tavelune::school::pdf::testing
