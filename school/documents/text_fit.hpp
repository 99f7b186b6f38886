#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "school/documents/pdf_writer.hpp"

namespace tavelune::school::pdf {

// How many lines a stored text may take before it is cut with "…": names, labels and other
// short fields, and free texts (notes, descriptions, legal lines).
inline constexpr std::size_t kNameLines = 2;
inline constexpr std::size_t kFreeTextLines = 8;

// The lines the text takes at that width in the writer's current font and size, at most
// `maxLines` of them: when some are left out, the last one kept ends with "…" and still fits.
std::vector<std::string> fitLines(const PdfWriter& document, std::string_view utf8, double maxWidth,
                                  std::size_t maxLines);

// A person's name (or another text that must be read whole) in at most `maxLines` lines of that
// width: at the writer's current size when it holds there, else at the largest smaller size, by
// quarter points down to `smallestSize`, at which it does; only a text too long even then is cut
// with "…". Leaves the writer at the size the lines were fitted for.
std::vector<std::string> fitWhole(PdfWriter& document, std::string_view utf8, double maxWidth, std::size_t maxLines,
                                  double smallestSize);

// One line of the text cut with "…" to fit the width (the whole text when it fits).
std::string fitLine(const PdfWriter& document, std::string_view utf8, double maxWidth);

// The height that lines after the first add, in the current font and size (0 for one line).
double extraLinesHeight(const PdfWriter& document, std::size_t lineCount);

// A text cut to at most `maxChars` characters, with "…" when cut: for document properties,
// which are not drawn and so have no width to fit.
std::string cutText(std::string_view utf8, std::size_t maxChars);

}  // namespace tavelune::school::pdf
