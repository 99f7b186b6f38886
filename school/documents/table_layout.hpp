#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "school/documents/pdf_writer.hpp"

namespace tavelune::school::pdf {

enum class VAlign { Top, Middle, Bottom };

// Space between a cell's border and its text, in mm.
struct Padding {
    double top = 0, right = 0, bottom = 0, left = 0;
    Padding() = default;
    Padding(double all) : top(all), right(all), bottom(all), left(all) {}  // NOLINT: 3.0 reads as "3 mm all round"
    Padding(double vertical, double horizontal)
        : top(vertical), right(horizontal), bottom(vertical), left(horizontal) {}
    Padding(double top, double right, double bottom, double left)
        : top(top), right(right), bottom(bottom), left(left) {}
};

// One layer of cell style. A field left empty takes the value of the layers beneath it:
// the defaults (Helvetica normal 10 pt, padding 5 pt, left and top alignment, automatic width),
// the grid theme (white fill, grey 80 text, 0.1 mm borders in grey 200; head and foot bold,
// white text on dark green, no borders), the table's `styles`, the section's styles, the
// alternate-row style (first, third, fifth … body row), the column style (body cells only), and
// the cell's own style.
struct CellStyle {
    std::optional<FontStyle> fontStyle;
    std::optional<double> fontSize;  // points
    std::optional<Padding> cellPadding;
    std::optional<Rgb> fillColor;
    std::optional<Rgb> textColor;
    std::optional<Rgb> lineColor;
    std::optional<double> lineWidth;  // mm; 0 draws no border
    std::optional<Align> halign;
    std::optional<VAlign> valign;
    std::optional<double> minCellHeight;  // mm
    std::optional<double> cellWidth;      // mm; in a column style (or `styles`) it fixes the column's width
};

// A cell: a text ("\n" breaks it) or a number, printed in its plain decimal form.
struct TableCell {
    std::string text;
    std::shared_ptr<const CellStyle> style;  // optional layer of this cell only

    TableCell() = default;
    TableCell(std::string value) : text(std::move(value)) {}    // NOLINT: rows are written as {"a", "b"}
    TableCell(const char* value) : text(value ? value : "") {}  // NOLINT
    TableCell(std::string_view value) : text(value) {}          // NOLINT
    TableCell(double value);                                    // NOLINT
    template <class Integer>
    requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> && !std::is_same_v<Integer, char>)
        TableCell(Integer value)
        : text(std::to_string(value)) {}  // NOLINT
    TableCell(std::string value, CellStyle ownStyle)
        : text(std::move(value)), style(std::make_shared<const CellStyle>(std::move(ownStyle))) {}
};
using TableRow = std::vector<TableCell>;

// The most lines a cell prints (some three pages of school rules); a longer text is cut with "…".
inline constexpr std::size_t kMaxCellLines = 200;

inline constexpr double kDefaultTableMargin = 40 / kPointsPerMm;  // 40 pt, 14.11 mm

struct Margins {
    double top = kDefaultTableMargin, right = kDefaultTableMargin, bottom = kDefaultTableMargin,
           left = kDefaultTableMargin;
};

struct TableOptions {
    std::optional<double> startY;  // mm on the current page; the top margin when empty
    Margins margin;                // the top margin is where the table goes on after a page break
    std::vector<TableRow> head, body, foot;
    CellStyle styles;  // every cell
    CellStyle headStyles, bodyStyles, footStyles;
    CellStyle alternateRowStyles;           // first, third, fifth … body row
    std::map<int, CellStyle> columnStyles;  // by column index from 0; body cells only
    // Draws what opens each page that the table adds (a document's own heading) and answers the
    // y where the table goes on there; without it the table goes on at the top margin.
    std::function<double(PdfWriter&)> openPage;
};

struct TableResult {
    double finalY = 0;  // mm just below the last row drawn
    int endPage = 1;    // the page where the table ended, which is the current page afterwards
};

// Lays out a grid table from `startY` on the current page. A row that no longer fits above the
// bottom margin goes on the next page (added when there is none), where the table goes on at
// the top margin; the head rows open and the foot rows close the table's part on every page.
// A row taller than a whole page is cut between its text lines. Afterwards the writer's font,
// font size, text colour, draw colour, line width and dash pattern are those it had before; the
// fill colour is left as the table last set it.
TableResult drawTable(PdfWriter& writer, const TableOptions& options);

}  // namespace tavelune::school::pdf
