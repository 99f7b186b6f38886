/*
 * Draws tables with drawTable and checks the outcome, mostly by parsing the PDF bytes from
 * output() and measuring the words or pixels found there. Expected positions are computed by hand
 * in mm from font size, padding and margins, so they depend on the default styles of the layout.
 * Each test builds its own writer and options, and shares only the constants and small helpers at
 * the top. Where the PDF is read back, output() has to follow drawTable, because the probe sees
 * just the bytes it is given.
 */
#include "school/documents/table_layout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "school/documents/pdf_probe_test_support.hpp"

namespace tavelune::school::pdf {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::PdfFile;

// A point is 1/72 inch and an inch is 25.4 mm, so the 40 pt default margin comes to 14.11 mm.
constexpr double kPtToMm = 25.4 / 72.0;
constexpr double kMargin = 40 * kPtToMm;

// Compares channel by channel, limits included. The default slack of 10 still tells the pale
// alternate fill (red 240) from white (red 255).
bool near(std::array<int, 3> pixel, Rgb colour, int slack = 10) {
    return std::abs(pixel[0] - colour.r) <= slack && std::abs(pixel[1] - colour.g) <= slack &&
           std::abs(pixel[2] - colour.b) <= slack;
}

// Zero padding gives labels up to 999 the same length, so none is contained in another. Without
// it, counting "Ligne1" would also count "Ligne10" and the once-only checks would fail.
std::string label(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "Ligne%03d", i);
    return text;
}

// Height of a one-line row: the line (1.15 × the size) and the padding above and below.
double rowHeight(double fontSize, double padding) { return fontSize * 1.15 * kPtToMm + 2 * padding; }

TEST(TableLayout, LongTableRepeatsItsHeadAndClosesEveryPageWithItsFoot) {
    PdfWriter doc;
    TableOptions table;
    table.startY = 55;
    table.head = {{"Matière", "Note"}};
    // The second cell goes in as an int, through the integer constructor of TableCell. At 7.58 mm
    // a row, a full page holds 35 rows including head and foot, so 120 rows need more than three
    // pages.
    for (int i = 1; i <= 120; ++i) table.body.push_back({label(i), i});
    table.foot = {{"TOTAL", "7260"}};
    TableResult result = drawTable(doc, table);

    ASSERT_GE(doc.pageCount(), 3);
    EXPECT_EQ(result.endPage, doc.pageCount());
    EXPECT_EQ(doc.currentPage(), result.endPage);
    // 297 mm is the height of an A4 page; the tiny allowance only absorbs floating-point rounding.
    EXPECT_LE(result.finalY, 297 - kMargin + 1e-6);
    PdfFile file(doc.output());
    for (int page = 1; page <= doc.pageCount(); ++page) {
        std::string text = file.pageText(page);
        EXPECT_EQ(testing::countOf(text, "Matière"), 1) << page;
        EXPECT_EQ(testing::countOf(text, "TOTAL"), 1) << page;
    }
    // Every row once, in order; the rows of later pages start below the repeated head.
    std::string all = file.text();
    size_t last = 0;
    for (int i = 1; i <= 120; ++i) {
        size_t at = all.find(label(i));
        // Must stop the test: a missing label would set `last` to npos, the largest value, and
        // every later order check would fail too.
        ASSERT_NE(at, std::string::npos) << label(i);
        EXPECT_EQ(testing::countOf(all, label(i)), 1);
        EXPECT_GT(at, last);
        last = at;
    }
    // One line of 10 pt takes 4.06 mm and the two 5 pt paddings 3.53 mm, 7.58 mm in all.
    const double row = rowHeight(10, 5 * kPtToMm);
    PdfFile::Word head2 = file.word("Matière", 2);
    EXPECT_NEAR(head2.top, kMargin + 5 * kPtToMm, 1.0);
    auto words = file.words();
    auto firstOnPage2 = std::find_if(words.begin(), words.end(),
                                     [](const auto& w) { return w.page == 2 && w.text.rfind("Ligne", 0) == 0; });
    // Guards the dereference below, which is invalid on the end iterator.
    ASSERT_NE(firstOnPage2, words.end());
    // Head and body have the same size and padding, so the offset of the text within its row
    // cancels out and the distance between the two words is exactly one row.
    EXPECT_NEAR(firstOnPage2->top - head2.top, row, 0.05);
    // The last page ends with the foot just below its last row.
    auto total = file.word("TOTAL", result.endPage);
    EXPECT_GT(result.finalY, total.bottom);
    // Less than one row between the top of the foot's text and finalY means that no row follows
    // the foot.
    EXPECT_LT(result.finalY - total.top, row);
}

// The columns' edges fall at 20, 75, 105, 160 and 200 mm: 110 mm remain for the two automatic
// columns, 55 each. "fixe" is thus centred at 90 and "droite" ends at 198, one padding inside the
// right edge.
TEST(TableLayout, FixedColumnsKeepTheirWidthAndTheOthersShareTheRest) {
    PdfWriter doc;
    TableOptions table;
    table.startY = 30;
    table.margin.left = 20;
    table.margin.right = 10;
    table.styles.cellPadding = 2;
    table.body = {{"AAAA", "fixe", "AAAA", "droite"}};
    table.columnStyles[1].cellWidth = 30;
    table.columnStyles[3].cellWidth = 40;
    table.columnStyles[3].halign = Align::Right;
    table.columnStyles[1].halign = Align::Center;
    drawTable(doc, table);
    PdfFile file(doc.output());
    const double shared = (210 - 20 - 10 - 30 - 40) / 2.0;  // the two automatic columns are alike
    // Words are taken by index here because "AAAA" occurs twice and a lookup by text could not
    // tell the two apart.
    EXPECT_NEAR(file.words()[0].left, 20 + 2, 0.05);
    auto fixed = file.word("fixe");
    EXPECT_NEAR((fixed.left + fixed.right) / 2, 20 + shared + 15, 0.05);
    EXPECT_NEAR(file.words()[2].left, 20 + shared + 30 + 2, 0.05);
    EXPECT_NEAR(file.word("droite").right, 210 - 10 - 2, 0.05);
}

TEST(TableLayout, NarrowColumnsGiveWayToWideOnesButKeepTheirWords) {
    PdfWriter doc;
    TableOptions table;
    const std::string longText =
        "L’élève fait preuve d’un réel sérieux et participe volontiers ; il doit toutefois soigner la présentation "
        "de ses copies et revoir régulièrement ses leçons pour progresser encore au prochain trimestre.";
    table.body = {{"Mathématiques", longText, "15,5"}};
    TableResult result = drawTable(doc, table);
    PdfFile file(doc.output());
    // Short columns keep their words whole; the long text wraps inside its column.
    EXPECT_THAT(file.text(), HasSubstr("Mathématiques"));
    EXPECT_THAT(file.text(), HasSubstr("15,5"));
    auto maths = file.word("Mathématiques"), mark = file.word("15,5");
    std::string wrapped;
    int lines = 0;
    double lastTop = -1;
    for (const auto& w : file.words()) {
        // Keeps only the words of the middle column, those lying between the short texts on either
        // side.
        if (w.left <= maths.right + 1 || w.left >= mark.left - 1) continue;
        // The long text stops one padding before the column edge and the mark starts one padding
        // after it, so at least 3.53 mm must separate them.
        EXPECT_LT(w.right, mark.left - 2 * 5 * kPtToMm + 0.05) << w.text;
        // Lines are 4.06 mm apart, so a jump of more than 0.5 mm means a new line. Starting from
        // -1 makes the first word count as one.
        if (std::abs(w.top - lastTop) > 0.5) ++lines, lastTop = w.top;
        wrapped += (wrapped.empty() ? "" : " ") + w.text;
    }
    // Equality shows that wrapping broke only at spaces and neither lost nor repeated a word.
    EXPECT_EQ(wrapped, longText);
    EXPECT_GE(lines, 2);
    // With no head and no startY, the row starts at the top margin and its height follows from the
    // line count: three lines would give 12.17 + 3.53 = 15.70 mm.
    EXPECT_NEAR(result.finalY - kMargin, lines * 10 * 1.15 * kPtToMm + 2 * 5 * kPtToMm, 0.01);
}

// One word wider than the whole table must not squeeze the other columns to a letter a line:
// they keep their words, and the long word is broken in its own column.
TEST(TableLayout, AnUnbrokenWordBreaksInItsOwnColumn) {
    PdfWriter doc;
    TableOptions table;
    // In 10 pt Helvetica this word is about 353 mm long, nearly twice the table's 181.8 mm.
    const std::string unbroken(150, 'A');
    table.head = {{"Matricule", "Nom et prénom(s)", "Responsable"}};
    table.body = {{"M-2025-001", unbroken, "Rabe Paul"}};
    drawTable(doc, table);
    PdfFile file(doc.output());
    for (const char* whole : {"Matricule", "M-2025-001", "Responsable", "Rabe"}) EXPECT_NO_THROW(file.word(whole));
    EXPECT_THAT(file.text(), HasSubstr(std::string(40, 'A')));
}

// A table that runs over opens each page it adds with what the document draws there.
TEST(TableLayout, EachAddedPageOpensWithTheDocumentsHeading) {
    PdfWriter doc;
    TableOptions table;
    for (int row = 0; row < 80; ++row) table.body.push_back({"Ligne " + std::to_string(row)});
    int opened = 0;  // pages the table added
    // Captures `opened` by reference, so the counter must outlive the drawTable call. The returned
    // 40 replaces the top margin as the place where the rows resume.
    table.openPage = [&](PdfWriter& page) {
        page.text("EN-TETE", 20, 20);
        ++opened;
        return 40.0;
    };
    const TableResult result = drawTable(doc, table);
    PdfFile file(doc.output());
    // The page the table starts on already existed, so the callback runs for every page but that
    // one.
    EXPECT_EQ(opened, doc.pageCount() - 1);
    ASSERT_GE(doc.pageCount(), 2);
    for (int page = 2; page <= doc.pageCount(); ++page) EXPECT_THAT(file.pageText(page), HasSubstr("EN-TETE"));
    for (const PdfFile::Word& w : file.words())
        if (w.page == 2 && w.text == "Ligne") EXPECT_GE(w.top, 40.0);
    EXPECT_EQ(result.endPage, doc.pageCount());
}

// The 24 mm minimum exceeds what the texts need (10.5 mm even for two lines), so the rows start at
// 40, 64, 88 and 112 mm and end at 136.
TEST(TableLayout, MinimumHeightsAndVerticalAlignment) {
    PdfWriter doc;
    TableOptions table;
    table.startY = 40;
    table.styles.minCellHeight = 24;
    table.styles.fontSize = 8;
    table.styles.cellPadding = 2;
    table.body = {{"haut"}, {"milieu"}, {"bas"}, {"deux\nlignes"}};
    table.columnStyles[0].valign = VAlign::Top;
    // Built non-const so that valign can be set, then stored in the cell as a pointer to const.
    // The cell's own layer overrides the column's top alignment.
    auto middle = std::make_shared<CellStyle>();
    middle->valign = VAlign::Middle;
    auto bottom = std::make_shared<CellStyle>();
    bottom->valign = VAlign::Bottom;
    table.body[1][0].style = middle;
    table.body[2][0].style = bottom;
    TableResult result = drawTable(doc, table);
    EXPECT_NEAR(result.finalY, 40 + 4 * 24, 1e-9);
    PdfFile file(doc.output());
    const double glyphs = 8 * (0.718 + 0.207) * kPtToMm;
    auto top = file.word("haut");
    EXPECT_GT(top.top, 40 + 2);
    EXPECT_LT(top.top, 40 + 2 + 1);
    auto mid = file.word("milieu");
    // The second row spans 64 to 88 mm, so the text's centre belongs at 76.
    EXPECT_NEAR((mid.top + mid.bottom) / 2, 64 + 12, 0.3);
    auto low = file.word("bas");
    // The third row ends at 112 mm and its padding begins at 110; the word must end within the
    // last millimetre above that.
    EXPECT_GT(low.bottom, 88 + 24 - 2 - 1);
    EXPECT_LT(low.bottom, 88 + 24 - 2);
    EXPECT_NEAR(low.bottom - low.top, glyphs, 0.05);
    EXPECT_NEAR(file.word("lignes").top - file.word("deux").top, 8 * 1.15 * kPtToMm, 0.05);
}

TEST(TableLayout, ResolvesStylesInLayerOrder) {
    PdfWriter doc;
    TableOptions table;
    table.startY = 20;
    table.styles.cellPadding = 4;
    table.head = {{"A", "B", "C"}};
    for (int i = 0; i < 3; ++i) table.body.push_back({"x", "y", "z"});
    table.foot = {{"t", "u", "v"}};
    table.alternateRowStyles.fillColor = Rgb{240, 249, 255};
    table.columnStyles[2].fillColor = Rgb{224, 242, 254};
    table.footStyles.fillColor = Rgb{22, 83, 64};
    drawTable(doc, table);
    const double row = rowHeight(10, 4);
    PdfFile file(doc.output());
    auto page = file.render(1, 100);
    auto at = [&](int column, int rowIndex) {  // a point of the cell away from its text and borders
        double width = (210 - 2 * kMargin) / 3;
        // Row 0 is the head, 1 to 3 the body and 4 the foot. Stepping 3 mm back from the column's
        // right edge stays inside the 4 mm padding, where no text can reach.
        return page.colour(kMargin + width * (column + 1) - 3, 20 + row * (rowIndex + 0.5));
    };
    EXPECT_TRUE(near(at(0, 0), {11, 61, 46}));     // head: the theme's dark green
    EXPECT_TRUE(near(at(2, 0), {11, 61, 46}));     // column styles never reach the head
    EXPECT_TRUE(near(at(0, 1), {240, 249, 255}));  // first body row: alternate style
    EXPECT_TRUE(near(at(0, 2), {255, 255, 255}));  // second: the theme's white
    EXPECT_TRUE(near(at(0, 3), {240, 249, 255}));  // third: alternate again
    EXPECT_TRUE(near(at(2, 1), {224, 242, 254}));  // the column style wins over the alternate one
    EXPECT_TRUE(near(at(2, 2), {224, 242, 254}));
    EXPECT_TRUE(near(at(2, 4), {22, 83, 64}));  // foot: its own style, not the column's
    // Body borders are grey 200; head and foot have none.
    EXPECT_TRUE(near(page.colour(kMargin + 20, 20 + 2 * row), {200, 200, 200}, 40));
    // One millimetre below the border the sample lands in the second body row's white fill, which
    // proves the grey is a thin line.
    EXPECT_FALSE(near(page.colour(kMargin + 20, 20 + 2 * row + 1), {200, 200, 200}, 10));
    // Head and foot text bold and white, body text grey 80.
    EXPECT_THAT(file.fonts(), HasSubstr("Helvetica-Bold"));
}

TEST(TableLayout, PutsBackTheWritersStateExceptTheFillColour) {
    PdfWriter doc;
    // Each setting differs from what the table itself draws with (normal or bold, 10 pt, grey 0.1
    // mm borders), so a value left behind by the table would show.
    doc.setFont(FontStyle::Italic);
    doc.setFontSize(13);
    doc.setTextColor({200, 0, 0});
    doc.setDrawColor({0, 0, 200});
    doc.setLineWidth(0.5);
    doc.setLineDash({1, 1}, 0.5);
    doc.setFillColor({1, 2, 3});
    TableOptions table;
    table.head = {{"Tête"}};
    table.body = {{"corps"}};
    table.foot = {{"pied"}};
    table.footStyles.fillColor = Rgb{22, 83, 64};
    drawTable(doc, table);
    EXPECT_EQ(doc.font(), FontStyle::Italic);
    EXPECT_EQ(doc.fontSize(), 13);
    // The extra parentheses keep the macro from splitting the braced colour at its commas.
    EXPECT_EQ(doc.textColor(), (Rgb{200, 0, 0}));
    EXPECT_EQ(doc.drawColor(), (Rgb{0, 0, 200}));
    EXPECT_EQ(doc.lineWidth(), 0.5);
    EXPECT_EQ(doc.lineDash(), (std::vector<double>{1, 1}));
    EXPECT_EQ(doc.lineDashPhase(), 0.5);
    // The foot is drawn last, so its fill is the one that remains.
    EXPECT_EQ(doc.fillColor(), (Rgb{22, 83, 64}));  // the last fill the table used
}

TEST(TableLayout, StartsOnTheNextPageWhenNothingFitsAndUsesPagesThatExist) {
    PdfWriter doc;
    doc.addPage();
    doc.goToPage(1);
    TableOptions table;
    // Only 2.9 mm remain above the bottom margin, less than one 7.58 mm row. Page 2 then takes the
    // head and 34 rows, which leaves 26 for page 3.
    table.startY = 280;
    table.head = {{"Tête"}};
    for (int i = 1; i <= 60; ++i) table.body.push_back({label(i)});
    TableResult result = drawTable(doc, table);
    EXPECT_EQ(result.endPage, 3);  // page 2 existed and took the start, page 3 was added
    EXPECT_EQ(doc.pageCount(), 3);
    PdfFile file(doc.output());
    // The head must move along with the rows and not stay alone at the bottom of page 1.
    EXPECT_THAT(file.pageText(1), Not(HasSubstr("Tête")));
    EXPECT_NEAR(file.word("Tête", 2).top, kMargin + 5 * kPtToMm, 1.0);
    EXPECT_THAT(file.pageText(3), HasSubstr("Tête"));
}

TEST(TableLayout, CutsARowTallerThanAPageBetweenItsLines) {
    PdfWriter doc;
    TableOptions table;
    table.startY = 100;
    table.head = {{"Section", "Règles"}};
    std::string rules;
    // Ninety lines take about 365 mm, more than the 268.8 mm between the margins, yet stay below
    // kMaxCellLines, so no text is cut off.
    for (int i = 1; i <= 90; ++i) rules += (i > 1 ? "\n" : "") + label(i);
    table.body = {{"Discipline", rules}, {"Après", "fin"}};
    TableResult result = drawTable(doc, table);
    EXPECT_GE(result.endPage, 2);
    PdfFile file(doc.output());
    std::string all = file.text();
    for (int i = 1; i <= 90; ++i) EXPECT_EQ(testing::countOf(all, label(i)), 1) << label(i);
    // The rules hold nothing but labels, so this word can come only from the head, once per page.
    EXPECT_EQ(testing::countOf(all, "Règles"), doc.pageCount());
    for (const auto& w : file.words()) EXPECT_LT(w.bottom, 297 - kMargin + 0.5) << w.text << " page " << w.page;
    EXPECT_THAT(file.pageText(result.endPage), HasSubstr("Après"));
}

TEST(TableLayout, NumbersPrintInTheirPlainDecimalForm) {
    // The argument's type picks the constructor: 3 and the size_t take the integer one, 12.5 the
    // double one. The doubles cover the edge cases: negative zero loses its sign, very large and
    // small values use an exponent, and 0.1 + 0.2 keeps all 17 significant digits.
    const std::vector<std::pair<TableCell, std::string>> cases = {
        {TableCell(12.5), "12.5"},       {TableCell(3), "3"},
        {TableCell(-0.0), "0"},          {TableCell(1e21), "1e+21"},
        {TableCell(1.5e-7), "1.5e-7"},   {TableCell(0.1 + 0.2), "0.30000000000000004"},
        {TableCell(100000.0), "100000"}, {TableCell(std::size_t{42}), "42"},
        {TableCell("texte"), "texte"},
    };
    for (const auto& [cell, text] : cases) EXPECT_EQ(cell.text, text);
}

}  // namespace
}  // namespace tavelune::school::pdf
