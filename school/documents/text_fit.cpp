/*
 * Fits UTF-8 text to a width or a character count and ends what it cuts with an ellipsis. Widths
 * are measured in the writer's current font and size, so both must be set before the call.
 * fitWhole tries smaller sizes before it falls back on fitLines, which also does the cutting for
 * fitLine.
 */
#include "school/documents/text_fit.hpp"

#include <algorithm>

namespace tavelune::school::pdf {
namespace {

constexpr const char* kEllipsis = "…";

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Removes the continuation bytes, then the lead byte, so that no partial sequence stays behind:
// for "é" (C3 A9), A9 goes first, then C3.
void dropLastCharacter(std::string& utf8) {
    while (!utf8.empty() && isContinuationByte(utf8.back())) utf8.pop_back();
    if (!utf8.empty()) utf8.pop_back();
}

// The line with "…" at its end, shortened until both fit the width.
std::string withEllipsis(const PdfWriter& document, std::string line, double maxWidth) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    while (!line.empty() && document.textWidth(line + kEllipsis) > maxWidth) {
        dropLastCharacter(line);
        while (!line.empty() && line.back() == ' ') line.pop_back();
    }
    // When the width is too small even for the ellipsis, the line ends up empty and the ellipsis
    // is returned alone.
    return line + kEllipsis;
}

}  // namespace

std::vector<std::string> fitLines(const PdfWriter& document, std::string_view utf8, double maxWidth,
                                  std::size_t maxLines) {
    std::vector<std::string> lines = document.splitTextToSize(utf8, maxWidth);
    if (maxLines == 0) maxLines = 1;
    if (lines.size() <= maxLines) return lines;
    lines.resize(maxLines);
    lines.back() = withEllipsis(document, std::move(lines.back()), maxWidth);
    return lines;
}

std::vector<std::string> fitWhole(PdfWriter& document, std::string_view utf8, double maxWidth, std::size_t maxLines,
                                  double smallestSize) {
    if (maxLines == 0) maxLines = 1;
    for (double size = document.fontSize(); size > smallestSize; size -= 0.25) {
        document.setFontSize(size);
        std::vector<std::string> lines = document.splitTextToSize(utf8, maxWidth);
        if (lines.size() <= maxLines) return lines;
    }
    // From size 11 with a smallest size of 10, the loop has tried 11, 10.75, 10.5 and 10.25. The
    // minimum keeps a writer that was already below the smallest size from being enlarged.
    document.setFontSize(std::min(smallestSize, document.fontSize()));
    return fitLines(document, utf8, maxWidth, maxLines);
}

std::string fitLine(const PdfWriter& document, std::string_view utf8, double maxWidth) {
    std::string whole(utf8);
    for (char& c : whole)
        if (c == '\n' || c == '\r') c = ' ';
    if (document.textWidth(whole) <= maxWidth) return whole;
    return fitLines(document, whole, maxWidth, 1).front();
}

double extraLinesHeight(const PdfWriter& document, std::size_t lineCount) {
    return lineCount > 1 ? static_cast<double>(lineCount - 1) * document.lineHeight() : 0;
}

std::string cutText(std::string_view utf8, std::size_t maxChars) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        if (isContinuationByte(utf8[at])) continue;
        // Reached at the start of character maxChars + 1, so a text of exactly maxChars comes back
        // whole. "école" with maxChars 3 stops at "l", byte 4, and gives "éco…".
        if (characters++ == maxChars) return std::string(utf8.substr(0, at)) + kEllipsis;
    }
    return std::string(utf8);
}

}  // namespace tavelune::school::pdf
