/*
 * Draws a table of styled, word-wrapped cells through a PdfWriter and carries it over as many
 * pages as it needs. drawTable saves the writer's state, then builds a TableLayout, whose
 * constructor settles styles and then column widths. Its draw() wraps each row to those widths and
 * places it at a running y, either whole on this page, whole on the next, or split between them.
 * Fills and texts are written at once, while cell borders gather in a shared list that must be
 * drawn before the page is left. Lengths are in millimetres and y grows downwards; font sizes are
 * in points.
 */
#include "school/documents/table_layout.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <cstdint>
#include <tuple>

#include "school/documents/winansi.hpp"

namespace tavelune::school::pdf {

namespace {

// The tolerance, in mm, for sums of heights and widths that should be equal but differ by
// rounding. It also serves as the smallest width where a zero would end up in a division.
constexpr double kEpsilon = 1e-6;

// Every field of a style, once the layers are resolved.
struct Style {
    FontStyle font = FontStyle::Normal;
    double fontSize = 10;
    Padding padding{5 / kPointsPerMm};
    Rgb fill{255, 255, 255};
    Rgb text{80, 80, 80};
    Rgb line{200, 200, 200};
    double lineWidth = 0.1;
    Align halign = Align::Left;
    VAlign valign = VAlign::Top;
    double minHeight = 0;

    // The font size is in points, so the division brings the result to mm, like the paddings it is
    // added to.
    double lineHeight() const { return fontSize * kLineHeightFactor / kPointsPerMm; }
    double verticalPadding() const { return padding.top + padding.bottom; }
    double horizontalPadding() const { return padding.left + padding.right; }
};

// Lays one layer over the style: only the fields it sets replace what is there, so the layer
// applied last wins. A font size of zero or less is ignored and the lower layer's stays, while a
// negative line width or minimum height counts as 0.
void overlay(Style& style, const CellStyle& layer) {
    if (layer.fontStyle) style.font = *layer.fontStyle;
    if (layer.fontSize && *layer.fontSize > 0) style.fontSize = *layer.fontSize;
    if (layer.cellPadding) style.padding = *layer.cellPadding;
    if (layer.fillColor) style.fill = *layer.fillColor;
    if (layer.textColor) style.text = *layer.textColor;
    if (layer.lineColor) style.line = *layer.lineColor;
    if (layer.lineWidth) style.lineWidth = std::max(0.0, *layer.lineWidth);
    if (layer.halign) style.halign = *layer.halign;
    if (layer.valign) style.valign = *layer.valign;
    if (layer.minCellHeight) style.minHeight = std::max(0.0, *layer.minCellHeight);
}

enum class Section { Head, Body, Foot };

// The text as the standard font prints it: WinAnsi bytes, tabs as blanks, no carriage returns.
std::string cellText(const std::string& utf8) {
    // The conversion comes first: from here on one byte is one character, which capLines relies on
    // when it shortens a line byte by byte. A "\r\n" line end is left as "\n".
    std::string text = toWinAnsi(utf8);
    std::erase(text, '\r');
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

struct PreparedCell {
    Style style;
    std::vector<std::string> lines;
    // Takes a line count so that part of a cell can be measured too; each part carries the full
    // top and bottom padding. Two lines of 4 mm with 1.5 mm of padding above and below make 11 mm.
    double contentHeight(size_t lineCount) const {
        return static_cast<double>(lineCount) * style.lineHeight() + style.verticalPadding();
    }
};

// Holds one cell for each column of the table, even when the source row was shorter; the height is
// that of its tallest cell.
struct PreparedRow {
    std::vector<PreparedCell> cells;
    double height = 0;
};

class TableLayout {
public:
    TableLayout(PdfWriter& writer, const TableOptions& options) : writer_(writer), options_(options) {
        // The longest row of the three sections sets the number of columns; prepare fills shorter
        // rows with empty cells.
        for (const auto* rows : {&options.head, &options.body, &options.foot})
            for (const TableRow& row : *rows) columns_ = std::max(columns_, row.size());
        // The order matters: measuring the texts needs the fonts and paddings of the resolved
        // styles, and wrapping in prepare needs the widths.
        resolveSharedStyles();
        computeWidths();
    }

    // Here y is the top edge of the next row to draw. The lambdas below share it by reference, so
    // turning the page moves it for the row loop and for drawSplit alike.
    TableResult draw() {
        const Margins& m = options_.margin;
        double y = options_.startY.value_or(m.top);
        std::vector<PreparedRow> head, foot;
        // Head and foot rows are wrapped once and drawn again on each page the table reaches.
        // Their row index is 0 because sharedStyle looks at it for body rows only.
        for (const TableRow& row : options_.head) head.push_back(prepare(Section::Head, 0, row));
        for (const TableRow& row : options_.foot) foot.push_back(prepare(Section::Foot, 0, row));
        auto total = [](const std::vector<PreparedRow>& rows) {
            return std::accumulate(rows.begin(), rows.end(), 0.0,
                                   [](double sum, const PreparedRow& r) { return sum + r.height; });
        };
        const double headHeight = total(head), footHeight = total(foot);
        // The lowest y a body row may reach, with the foot rows' height kept free beneath it. On a
        // page 297 high with a bottom margin of 15 and a foot of 8, that is 274.
        auto bottom = [&] { return writer_.pageHeight() - m.bottom - footHeight; };
        auto drawRows = [&](const std::vector<PreparedRow>& rows) {
            for (const PreparedRow& row : rows) {
                drawWhole(row, y);
                y += row.height;
            }
        };
        // Where the rows of a page begin, below the head rows.
        double pageTop = m.top + headHeight;
        // Only moves to the next page and resets y and pageTop; it draws nothing. A page that
        // already exists is reused as it is, and openPage is called only for a page added here.
        // The y it returns can push the table lower, never above the top margin.
        auto turnPage = [&] {
            double top = m.top;
            if (writer_.currentPage() < writer_.pageCount()) {
                writer_.goToPage(writer_.currentPage() + 1);
            } else {
                writer_.addPage();
                if (options_.openPage) top = std::max(m.top, options_.openPage(writer_));
            }
            y = top;
            pageTop = top + headHeight;
        };
        // The foot and the borders belong to the page being left, so both must be drawn before the
        // turn; the stored edges hold coordinates of that page.
        auto nextPage = [&] {
            drawRows(foot);
            drawBorders();
            turnPage();
            drawRows(head);
        };

        // Begin on the next page when not even the head and a first line fit here.
        if (!options_.body.empty()) {
            // This copy is prepared only to be measured; the loop below prepares the row again. A
            // table that already starts at the top margin stays, since a new page would offer no
            // more room. Nothing has been drawn yet, so turnPage is enough and no foot is left
            // behind.
            PreparedRow first = prepare(Section::Body, 0, options_.body.front());
            if (y > m.top + kEpsilon && y + headHeight + firstSliceHeight(first) > bottom() + kEpsilon) turnPage();
        }
        drawRows(head);

        for (size_t index = 0; index < options_.body.size(); ++index) {
            PreparedRow row = prepare(Section::Body, index, options_.body[index]);
            if (y + row.height <= bottom() + kEpsilon) {
                drawWhole(row, y);
                y += row.height;
                continue;
            }
            // True when no body row stands above this one on the page. A table begun lower than
            // the top margin is not on a fresh page, so its first row may still move to the next
            // one.
            bool freshPage = y <= pageTop + kEpsilon;
            // Turns the page when the row would fit whole on a new one, or when not even its first
            // lines fit here. With pageTop 30, bottom 270 and y 250, a row of 60 moves on whole; a
            // row of 300 starts here if its first slice is at most 20 high.
            if (!freshPage &&
                (pageTop + row.height <= bottom() + kEpsilon || y + firstSliceHeight(row) > bottom() + kEpsilon)) {
                nextPage();
                // Measured again because openPage may have lowered pageTop, and because a row that
                // moved only for want of a first line can still be taller than a page.
                if (pageTop + row.height <= bottom() + kEpsilon) {
                    drawWhole(row, y);
                    y += row.height;
                    continue;
                }
            }
            drawSplit(row, y, bottom, nextPage);
        }
        // The last page is closed like the others, but without turning; the y returned is the
        // lower edge of the foot rows.
        drawRows(foot);
        drawBorders();
        return {y, writer_.currentPage()};
    }

private:
    // Goes from the weakest layer to the strongest: the defaults, the table's styles, then those
    // of the section. A cell's own style is laid on top later, in computeWidths and prepare.
    void resolveSharedStyles() {
        Style base;
        overlay(base, options_.styles);
        Style section = base;
        section.font = FontStyle::Bold;
        section.text = {255, 255, 255};
        section.fill = {11, 61, 46};
        section.lineWidth = 0;
        // Applied a second time because the presets just above overwrote fields of the base: a
        // text colour set for the whole table must win over the white preset.
        overlay(section, options_.styles);
        headStyle_ = section;
        overlay(headStyle_, options_.headStyles);
        footStyle_ = section;
        overlay(footStyle_, options_.footStyles);
        // Body cells by row parity and column.
        for (int parity = 0; parity < 2; ++parity) {
            for (size_t column = 0; column < columns_; ++column) {
                Style style = base;
                overlay(style, options_.bodyStyles);
                // Parity 0 is the even indexes, so the first, third and fifth body rows take the
                // alternate look. Column styles come after it and win over it, and they shape body
                // cells only.
                if (parity == 0) overlay(style, options_.alternateRowStyles);
                if (auto found = options_.columnStyles.find(static_cast<int>(column));
                    found != options_.columnStyles.end())
                    overlay(style, found->second);
                bodyStyles_[parity].push_back(style);
            }
        }
    }

    // The index counts through the whole body, not from the top of a page, so the alternation
    // carries on across a page break.
    const Style& sharedStyle(Section section, size_t rowIndex, size_t column) const {
        if (section == Section::Head) return headStyle_;
        if (section == Section::Foot) return footStyle_;
        return bodyStyles_[rowIndex % 2 == 0 ? 0 : 1][column];
    }

    // The column's own cellWidth comes before the table-wide one; a cellWidth set in a section's
    // or a cell's style has no effect. No value means that the column's width is worked out from
    // its texts.
    std::optional<double> fixedWidth(size_t column) const {
        if (auto found = options_.columnStyles.find(static_cast<int>(column));
            found != options_.columnStyles.end() && found->second.cellWidth)
            return std::max(0.0, *found->second.cellWidth);
        if (options_.styles.cellWidth) return std::max(0.0, *options_.styles.cellWidth);
        return std::nullopt;
    }

    // A column may claim its widest word only up to its share of the width: what the columns
    // with short words leave is shared among those with longer ones, and a word longer than its
    // column's share is broken there, so that one unbroken text cannot squeeze its neighbours to
    // a letter a line.
    static void capMinimums(const std::vector<size_t>& automatic, std::vector<double>& minimum, double available) {
        // With 100 available and minimums of 10, 20 and 200, the first share is 33.3: the two
        // short columns fit and leave 70. In the second round the long column is alone, its share
        // is 70, and its minimum is cut to that.
        std::vector<size_t> capped = automatic;
        while (!capped.empty()) {
            double share = available / static_cast<double>(capped.size());
            std::vector<size_t> over;
            for (size_t c : capped) {
                if (minimum[c] > share + kEpsilon)
                    over.push_back(c);
                else
                    available -= minimum[c];
            }
            if (over.size() == capped.size()) {
                for (size_t c : over) minimum[c] = share;
                return;
            }
            // Each further round has at least one column fewer, so the loop ends.
            capped = std::move(over);
        }
    }

    // Fixed columns keep their width; the others share what is left within the margins, in
    // proportion to their widest line, never below their widest word while room allows.
    void computeWidths() {
        widths_.assign(columns_, 0);
        // For each column, natural is the width its widest line needs and minimum the width its
        // widest word needs, both with the cell's padding.
        std::vector<double> natural(columns_, 0), minimum(columns_, 0);
        auto measureRows = [&](Section section, const std::vector<TableRow>& rows) {
            for (size_t r = 0; r < rows.size(); ++r) {
                for (size_t c = 0; c < rows[r].size(); ++c) {
                    const TableCell& cell = rows[r][c];
                    Style own;
                    // Points at the shared style and is turned to a copy only when the cell brings
                    // its own, so a bold or larger cell is measured as it will be printed.
                    const Style* style = &sharedStyle(section, r, c);
                    if (cell.style) {
                        own = *style;
                        overlay(own, *cell.style);
                        style = &own;
                    }
                    metrics::Extent extent = metrics::measure(style->font, style->fontSize, cellText(cell.text));
                    natural[c] = std::max(natural[c], extent.widestLine + style->horizontalPadding());
                    minimum[c] = std::max(minimum[c], extent.widestWord + style->horizontalPadding());
                }
            }
        };
        measureRows(Section::Head, options_.head);
        measureRows(Section::Body, options_.body);
        measureRows(Section::Foot, options_.foot);

        double available = writer_.pageWidth() - options_.margin.left - options_.margin.right;
        std::vector<size_t> automatic;
        for (size_t c = 0; c < columns_; ++c) {
            if (auto fixed = fixedWidth(c)) {
                widths_[c] = *fixed;
                available -= *fixed;
            } else {
                automatic.push_back(c);
                // The floor keeps naturalSum above zero for the divisions below, even if the
                // column holds no text and has no padding.
                natural[c] = std::max(natural[c], kEpsilon);
                minimum[c] = std::min(minimum[c], natural[c]);
            }
        }
        if (automatic.empty()) return;
        // Fixed columns may use up the whole width or more; the automatic ones then still get a
        // tiny positive width rather than a zero or negative one.
        available = std::max(available, kEpsilon * static_cast<double>(automatic.size()));
        capMinimums(automatic, minimum, available);
        double naturalSum = 0, minimumSum = 0;
        for (size_t c : automatic) naturalSum += natural[c], minimumSum += minimum[c];

        // Room to spare is shared out in proportion: naturals of 30 and 60 with 180 available
        // become 60 and 120.
        if (naturalSum <= available) {
            for (size_t c : automatic) widths_[c] = natural[c] * available / naturalSum;
            return;
        }
        // Once capMinimums has had to cap a column, the minimums add up to about the whole
        // available width, and each column ends up at about its minimum here.
        if (minimumSum >= available) {
            // Not even the words fit: shrink everything alike; long words are cut.
            for (size_t c : automatic)
                widths_[c] = std::max(minimum[c], kEpsilon) * available / std::max(minimumSum, kEpsilon);
            return;
        }
        // Shrink in proportion, pinning the columns that would fall below their widest word.
        std::vector<bool> pinned(columns_, false);
        // Pinning a column takes width from the others, which may push another below its minimum,
        // so the scale is worked out anew until nothing changes. Naturals 100 and 20, minimums 10
        // and 18, 60 available: scale 0.5 would give the second 10, so it is pinned at 18, and the
        // first gets 42. Each repeat pins at least one column, so the loop ends.
        while (true) {
            double pinnedSum = 0, freeNatural = 0;
            for (size_t c : automatic) {
                if (pinned[c])
                    pinnedSum += minimum[c];
                else
                    freeNatural += natural[c];
            }
            // With every column pinned there is nothing left to scale, and 0 avoids dividing by
            // zero.
            double scale = freeNatural > 0 ? (available - pinnedSum) / freeNatural : 0;
            bool changed = false;
            for (size_t c : automatic) {
                if (pinned[c]) continue;
                if (natural[c] * scale < minimum[c]) {
                    pinned[c] = true;
                    changed = true;
                }
            }
            if (changed) continue;
            for (size_t c : automatic) widths_[c] = pinned[c] ? minimum[c] : natural[c] * scale;
            return;
        }
    }

    // A stored text of any length keeps a cell to a readable height: past kMaxCellLines it is
    // cut, its last kept line ending with "…" (0x85).
    static void capLines(std::vector<std::string>& lines, const Style& style, double textWidth) {
        if (lines.size() <= kMaxCellLines) return;
        lines.resize(kMaxCellLines);
        std::string& last = lines.back();
        // The ellipsis is measured along with the text so that the finished line still fits. If
        // nothing else fits, the line becomes the ellipsis alone.
        while (!last.empty() && metrics::textWidth(style.font, style.fontSize, last + '\x85') > textWidth)
            last.pop_back();
        last.push_back('\x85');
    }

    // Wraps a row's texts to the widths already computed and takes the tallest cell, or the
    // largest minimum height, as the row's height.
    PreparedRow prepare(Section section, size_t rowIndex, const TableRow& row) {
        PreparedRow prepared;
        prepared.cells.resize(columns_);
        for (size_t c = 0; c < columns_; ++c) {
            PreparedCell& cell = prepared.cells[c];
            cell.style = sharedStyle(section, rowIndex, c);
            static const std::string kEmpty;
            // A column the row has no cell for gets an empty text in the shared style, so fills
            // and borders still run the full width of the table.
            const TableCell* source = c < row.size() ? &row[c] : nullptr;
            if (source && source->style) overlay(cell.style, *source->style);
            const Style& style = cell.style;
            // Padding wider than the column would leave a negative width to wrap to.
            double textWidth = std::max(widths_[c] - style.horizontalPadding(), kEpsilon);
            cell.lines =
                metrics::splitToWidth(style.font, style.fontSize, cellText(source ? source->text : kEmpty), textWidth);
            capLines(cell.lines, style, textWidth);
            prepared.height = std::max({prepared.height, cell.contentHeight(cell.lines.size()), style.minHeight});
        }
        return prepared;
    }

    // The least height in which a row can start: one line of each cell.
    double firstSliceHeight(const PreparedRow& row) const {
        double height = 0;
        for (const PreparedCell& cell : row.cells) height = std::max(height, cell.contentHeight(1));
        return std::min(height, row.height);
    }

    void drawWhole(const PreparedRow& row, double y) {
        std::vector<size_t> from(columns_, 0), to(columns_);
        for (size_t c = 0; c < columns_; ++c) to[c] = row.cells[c].lines.size();
        drawSlice(row, from, to, y, row.height);
    }

    // The fills of a row first (one box for neighbours of one colour), then its texts, so that
    // colours change once per row and the texts share one text object. The borders wait for the
    // end of the page's part of the table.
    void drawSlice(const PreparedRow& row, const std::vector<size_t>& from, const std::vector<size_t>& to, double y,
                   double height) {
        double x = options_.margin.left;
        for (size_t c = 0; c < columns_;) {
            size_t end = c + 1;
            double width = widths_[c];
            while (end < columns_ && row.cells[end].style.fill == row.cells[c].style.fill) width += widths_[end++];
            writer_.setFillColor(row.cells[c].style.fill);
            writer_.rect(x, y, width, height, Paint::Fill);
            x += width;
            c = end;
        }
        x = options_.margin.left;
        for (size_t c = 0; c < columns_; ++c) {
            const Style& style = row.cells[c].style;
            // A width of 0 stands for no border. No edge is stored for it, since PDF prints a line
            // of width 0 as the thinnest the device can draw.
            if (style.lineWidth > 0) addBorders(style, x, y, widths_[c], height);
            x += widths_[c];
        }
        x = options_.margin.left;
        for (size_t c = 0; c < columns_; ++c) {
            drawText(row.cells[c], from[c], to[c], x, y, widths_[c], height);
            x += widths_[c];
        }
    }

    // A row too tall for the space left: as many lines of each cell as fit go on this page, the
    // rest on the next ones.
    template <class Bottom, class NextPage>
    void drawSplit(const PreparedRow& row, double& y, const Bottom& bottom, const NextPage& nextPage) {
        // The number of lines of each cell already printed on earlier pages; cells advance
        // separately, and a finished one simply takes no more.
        std::vector<size_t> done(columns_, 0);
        while (true) {
            double space = bottom() - y;
            bool finishes = true;
            double sliceHeight = 0;
            std::vector<size_t> take(columns_, 0);
            for (size_t c = 0; c < columns_; ++c) {
                const PreparedCell& cell = row.cells[c];
                size_t left = cell.lines.size() - done[c];
                if (left == 0) continue;
                // With 20 mm left, 3.5 mm of padding and lines of 4 mm, 16.5 / 4 gives 4 lines.
                // The tolerance keeps a quotient of 2.9999999 from losing its third line.
                double fits = std::floor((space - cell.style.verticalPadding()) / cell.style.lineHeight() + kEpsilon);
                // At least one line is taken even where none fits, so that each round makes
                // progress and the loop ends.
                take[c] = std::min(left, static_cast<size_t>(std::max(1.0, fits)));
                if (take[c] < left) finishes = false;
                sliceHeight = std::max(sliceHeight, cell.contentHeight(take[c]));
            }
            // An unfinished slice is stretched to the bottom limit, so its fills and borders reach
            // the foot rows.
            if (!finishes) sliceHeight = std::max(sliceHeight, space);
            std::vector<size_t> upTo(columns_);
            for (size_t c = 0; c < columns_; ++c) upTo[c] = done[c] + take[c];
            drawSlice(row, done, upTo, y, sliceHeight);
            done = upTo;
            // Must come before nextPage, which draws the foot rows at y and then sets y below the
            // head of the new page.
            y += sliceHeight;
            if (finishes) return;
            nextPage();
        }
    }

    // Which line a border edge lies on, and its look; edges with equal keys may join.
    struct LineKey {
        // Positions and widths are compared as rounded whole numbers, because the edge two cells
        // share is reached by different sums and may differ in its last digits. Colour and width
        // come first in the ordering, so lines of one look end up side by side and can share a
        // stroke.
        Rgb colour;
        long long width;  // 1/10000 mm
        bool horizontal;
        long long at;  // 1/10000 mm
        bool operator==(const LineKey&) const = default;
        bool operator<(const LineKey& o) const {
            return std::tie(colour.r, colour.g, colour.b, width, horizontal, at) <
                   std::tie(o.colour.r, o.colour.g, o.colour.b, o.width, o.horizontal, o.at);
        }
    };
    // A border edge, kept until the page's part of the table is complete.
    struct Edge {
        LineKey line;
        // The unrounded values serve for drawing; the rounded ones in the key serve only for
        // comparing.
        double width;     // mm
        double at;        // the fixed coordinate
        double from, to;  // the span along the edge
    };

    void addBorders(const Style& style, double x, double y, double width, double height) {
        // A width of 0.1 mm becomes 1000.
        const long long look = std::llround(style.lineWidth * 1e4);
        auto add = [&](bool horizontal, double at, double from, double to) {
            edges_.push_back({{style.line, look, horizontal, std::llround(at * 1e4)}, style.lineWidth, at, from, to});
        };
        // Neighbouring cells both store the edge between them; drawBorders merges the two when
        // they have the same look.
        add(true, y, x, x + width);
        add(true, y + height, x, x + width);
        add(false, x, y, y + height);
        add(false, x + width, y, y + height);
    }

    // Draws the borders of the cells drawn since the last call: edges of one look that meet on
    // one line become one line, so a grid of n rows costs about n + columns lines, not 4 per cell.
    void drawBorders() {
        if (edges_.empty()) return;
        // After sorting, edges on one line stand together, ordered by where they start, so a
        // single pass can join them.
        std::sort(edges_.begin(), edges_.end(),
                  [](const Edge& a, const Edge& b) { return a.line == b.line ? a.from < b.from : a.line < b.line; });
        // Put back at the end of this method, because SavedState does not keep the line cap.
        const LineCap cap = writer_.lineCap();
        writer_.setLineCap(LineCap::Square);  // closes the corners where lines end
        std::vector<LineSegment> batch;
        for (size_t i = 0; i < edges_.size();) {
            const Edge& first = edges_[i];
            double to = first.to;
            size_t j = i + 1;
            // Spans 10–50, 50–90 and 95–120 become two lines, 10–90 and 95–120. The larger end is
            // kept because a span may lie wholly inside the one before it.
            while (j < edges_.size() && edges_[j].line == first.line && edges_[j].from <= to + kEpsilon)
                to = std::max(to, edges_[j++].to);
            batch.push_back(first.line.horizontal ? LineSegment{first.from, first.at, to, first.at}
                                                  : LineSegment{first.at, first.from, first.at, to});
            // Lines of another look go in another stroke.
            if (j == edges_.size() || !(edges_[j].line.colour == first.line.colour) ||
                edges_[j].line.width != first.line.width) {
                writer_.setDrawColor(first.line.colour);
                writer_.setLineWidth(first.width);
                writer_.lines(batch);
                batch.clear();
            }
            i = j;
        }
        writer_.setLineCap(cap);
        // The next page must start with an empty list, or this page's borders would be drawn there
        // again.
        edges_.clear();
    }

    void drawText(const PreparedCell& cell, size_t from, size_t to, double x, double y, double width, double height) {
        const Style& style = cell.style;
        // The case of a cell whose text ended on an earlier page while its row goes on.
        if (from >= to) return;
        std::vector<std::string> lines(cell.lines.begin() + static_cast<std::ptrdiff_t>(from),
                                       cell.lines.begin() + static_cast<std::ptrdiff_t>(to));
        if (lines.size() == 1 && lines.front().empty()) return;
        const Padding& pad = style.padding;
        double textHeight = static_cast<double>(lines.size()) * style.lineHeight();
        double top = y + pad.top;
        // The alignment works within the height passed in, so in a split row each slice is aligned
        // by itself. For height 20, padding 2 above and below, and 8 of text, Middle puts the text
        // at y + 6.
        if (style.valign == VAlign::Middle)
            top = y + pad.top + (height - style.verticalPadding() - textHeight) / 2;
        else if (style.valign == VAlign::Bottom)
            top = y + height - pad.bottom - textHeight;
        // This is the anchor that goes with the alignment: the left edge, the centre or the right
        // edge of the space inside the padding.
        double textX = style.halign == Align::Left     ? x + pad.left
                       : style.halign == Align::Center ? x + pad.left + (width - style.horizontalPadding()) / 2
                                                       : x + width - pad.right;
        writer_.setTextColor(style.text);
        writer_.setFont(style.font);
        writer_.setFontSize(style.fontSize);
        // So far top is the upper edge of the first line; the added offset brings it down to the
        // baseline.
        writer_.textWinAnsi(lines, textX, top + metrics::baselineInLine(style.font, style.fontSize), style.halign);
    }

    PdfWriter& writer_;
    // Held by reference, so the options must outlive the layout.
    const TableOptions& options_;
    size_t columns_ = 0;
    std::vector<double> widths_;
    Style headStyle_, footStyle_;
    // Indexed by row parity, then by column; entry 0 is for even row indexes.
    std::vector<Style> bodyStyles_[2];
    std::vector<Edge> edges_;
};

// What the writer's state was before the table, put back afterwards (all but the fill colour).
class SavedState {
public:
    explicit SavedState(PdfWriter& writer)
        : writer_(writer),
          font_(writer.font()),
          size_(writer.fontSize()),
          text_(writer.textColor()),
          draw_(writer.drawColor()),
          lineWidth_(writer.lineWidth()),
          dash_(writer.lineDash()),
          dashPhase_(writer.lineDashPhase()) {}
    // Being a destructor, it also restores the state when drawing ends in an exception, for
    // instance one thrown by openPage.
    ~SavedState() {
        writer_.setFont(font_);
        writer_.setFontSize(size_);
        writer_.setTextColor(text_);
        writer_.setDrawColor(draw_);
        writer_.setLineWidth(lineWidth_);
        writer_.setLineDash(dash_, dashPhase_);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    PdfWriter& writer_;
    FontStyle font_;
    double size_;
    Rgb text_, draw_;
    double lineWidth_;
    std::vector<double> dash_;
    double dashPhase_;
};

}  // namespace

TableCell::TableCell(double value) {
    if (std::isnan(value)) {
        text = "NaN";
    } else if (std::isinf(value)) {
        text = value > 0 ? "Infinity" : "-Infinity";
    } else {
        // The shortest text that reads back as the same number, in positional form for the
        // magnitudes a document prints.
        char buffer[400];
        double magnitude = std::abs(value);
        // The same limits as JavaScript's number formatting: 0.000001 is written out, 1e-7 and
        // 1e21 take an exponent.
        bool positional = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    positional ? std::chars_format::fixed : std::chars_format::scientific);
        // to_chars writes no terminating zero, so the end of the text comes from the pointer it
        // returns.
        text.assign(buffer, result.ptr);
        // Negative zero would otherwise be printed with its sign.
        if (text == "-0") text = "0";
        // Exponents as JavaScript writes them: 1.5e-7, 1e+21.
        if (size_t e = text.find('e'); e != std::string::npos) {
            // Skips the "e" and the sign, then drops leading zeros but keeps the last digit:
            // to_chars writes at least two exponent digits, so "1.5e-07" becomes "1.5e-7".
            size_t digits = e + 2;
            while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
        }
    }
}

TableResult drawTable(PdfWriter& writer, const TableOptions& options) {
    // Must come before the dash is cleared, so that the caller's dash is the one saved. The
    // borders are then drawn solid, whatever dash was set before.
    SavedState saved(writer);
    writer.setLineDash({});
    TableLayout layout(writer, options);
    return layout.draw();
}

}  // namespace tavelune::school::pdf
