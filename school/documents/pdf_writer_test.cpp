/*
 * Checks PdfWriter mostly by what ends up in the finished file. Each test draws on a fresh writer,
 * takes the bytes from output() and hands them to PdfFile, which reads them back as text, word
 * boxes, font and image lists, page information or rendered pixels. Getters, measurements and
 * exceptions are checked on the writer itself. Positions are in millimetres from the top-left
 * corner, so numbers passed to a drawing call can be compared directly with word boxes and sampled
 * points. No state is shared between tests.
 */
#include "school/documents/pdf_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "school/documents/pdf_probe_test_support.hpp"
#include "school/documents/sample_images_test_support.hpp"
#include "storage/errors.hpp"

#include <set>

namespace tavelune::school::pdf {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::PdfFile;

// The inverse of kPointsPerMm: 72 pt make 25.4 mm, so a 12 pt size is about 4.233 mm.
constexpr double kPtToMm = 25.4 / 72.0;

// Whether a rendered pixel is near the colour (anti-aliasing and JPEG leave a little slack).
bool near(std::array<int, 3> pixel, Rgb colour, int slack = 12) {
    // The 8-bit channels are promoted to int before the subtraction, so a negative difference does
    // not wrap. Every channel must pass on its own and the limit is inclusive: with slack 12, a
    // channel of 200 accepts 188 to 212.
    return std::abs(pixel[0] - colour.r) <= slack && std::abs(pixel[1] - colour.g) <= slack &&
           std::abs(pixel[2] - colour.b) <= slack;
}
constexpr Rgb kWhitePaper{255, 255, 255};

// Rows of `pdfimages -list` whose type column is `type`.
int imageRows(const std::string& list, const std::string& type) {
    int count = 0;
    // The type must match exactly, so an "smask" row is not counted as "image". Rows too short to
    // have a third column are skipped before it is read.
    for (const auto& row : testing::rowsOf(list))
        if (row.size() > 2 && row[2] == type) ++count;
    return count;
}

TEST(PdfWriter, PrintsFrenchTextWithItsSignsAndReplacesWhatWinAnsiLacks) {
    PdfWriter doc;
    doc.setFontSize(11);
    doc.text("Élève — Année scolaire 2025-2026 · reçu n° 12 … l’école", 14, 30);
    doc.text("ÀÂÉÈÊËÎÏÔÙÛÜÇŒ àâéèêëîïôùûüçœ – 15 € « fin »", 14, 40);
    // Three characters here have no WinAnsi code, and each must become exactly one question mark
    // while the text around them stays.
    doc.text("Note ≥ 10 ✓ ā", 14, 50);
    doc.text("1\u202F500 et 2\u00A0000", 14, 60);  // both print as the no-break space
    PdfFile file(doc.output());
    std::string text = file.text();
    EXPECT_THAT(text, HasSubstr("Élève — Année scolaire 2025-2026 · reçu n° 12 … l’école"));
    EXPECT_THAT(text, HasSubstr("ÀÂÉÈÊËÎÏÔÙÛÜÇŒ àâéèêëîïôùûüçœ – 15 € « fin »"));
    EXPECT_THAT(text, HasSubstr("Note ? 10 ? ?"));
    EXPECT_THAT(text, HasSubstr("1 500 et 2 000"));
}

TEST(PdfWriter, DeclaresOnlyTheStandardHelveticaFacesItUsesAndEmbedsNone) {
    PdfWriter all;
    for (FontStyle style : {FontStyle::Normal, FontStyle::Bold, FontStyle::Italic}) {
        all.setFont(style);
        // The enum values 0, 1 and 2 put the three samples on baselines 20, 30 and 40, so they do
        // not overlap.
        all.text("Texte", 20, 20 + 10 * static_cast<int>(style));
    }
    PdfFile allFile(all.output());
    std::string fonts = allFile.fonts();
    // The trailing blank matters: without it, "Helvetica" would also be found inside the bold and
    // oblique names.
    EXPECT_THAT(fonts, HasSubstr("Helvetica "));
    EXPECT_THAT(fonts, HasSubstr("Helvetica-Bold "));
    EXPECT_THAT(fonts, HasSubstr("Helvetica-Oblique "));
    // Three fonts after the two heading lines, each a WinAnsi Type 1 font that is not embedded.
    std::istringstream lines(fonts);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        // Only rows that begin with the font name count. This drops the headings, and it would
        // also drop an embedded subset, whose name carries a tag in front; the total of three
        // below would then fail.
        if (line.rfind("Helvetica", 0) != 0) continue;
        ++rows;
        EXPECT_THAT(line, ::testing::ContainsRegex("Type 1 +WinAnsi +no +no +no")) << line;
    }
    EXPECT_EQ(rows, 3);

    PdfWriter boldOnly;
    boldOnly.setFont(FontStyle::Bold);
    boldOnly.text("Gras", 20, 20);
    boldOnly.setFont(FontStyle::Normal);  // chosen, never printed with
    PdfFile boldFile(boldOnly.output());
    // "Helvetica" is also part of "Helvetica-Bold", so a single occurrence together with the next
    // check means that the bold face is listed and the normal one is not.
    EXPECT_EQ(testing::countOf(boldFile.fonts(), "Helvetica"), 1);
    EXPECT_THAT(boldFile.fonts(), HasSubstr("Helvetica-Bold"));
}

TEST(PdfWriter, PagesTakeTheDocumentFormatAndOrientation) {
    struct Case {
        DocumentOptions options;
        double width, height;
        // The size in points as it is printed, rounded to two decimals: 210 mm × 72 / 25.4 =
        // 595.28 and 297 mm gives 841.89.
        const char* points;
    };
    // Options left out keep their defaults, so every case without an explicit orientation is
    // portrait. That is why 141 × 80 must come out as 80 × 141.
    const std::vector<Case> cases = {
        {{}, 210, 297, "595.28 x 841.89 pts"},         {{kA4, Orientation::Landscape}, 297, 210, "841.89 x 595.28 pts"},
        {{kA5}, 148, 210, "419.53 x 595.28 pts"},      {{{80, 141}}, 80, 141, "226.77 x 399.69 pts"},
        {{{141, 80}}, 80, 141, "226.77 x 399.69 pts"},  // a custom size is turned to its orientation
    };
    for (const Case& c : cases) {
        PdfWriter doc(c.options);
        EXPECT_DOUBLE_EQ(doc.pageWidth(), c.width);
        EXPECT_DOUBLE_EQ(doc.pageHeight(), c.height);
        doc.addPage();
        doc.addPage();
        EXPECT_EQ(doc.pageCount(), 3);
        EXPECT_EQ(doc.currentPage(), 3);
        PdfFile file(doc.output());
        // The page range makes the report list a size for every page, so the three matches below
        // also cover the two added pages.
        std::string info = file.info("-f 1 -l 3");
        EXPECT_THAT(info, HasSubstr("Pages:           3"));
        EXPECT_EQ(testing::countOf(info, c.points), 3) << info;
    }
}

TEST(PdfWriter, GoToPageSendsLaterDrawingThere) {
    PdfWriter doc;
    doc.addPage();
    doc.addPage();
    // Pages are visited in the order 1, 3, 2, so text that simply went to the last page or to the
    // next one would be found in the wrong place.
    doc.goToPage(1);
    doc.text("premiere", 20, 20);
    doc.goToPage(3);
    doc.text("troisieme", 20, 20);
    doc.goToPage(2);
    doc.text("deuxieme", 20, 20);
    // With three pages the valid numbers are 1 to 3; 4 and 0 are the nearest values outside. The
    // document must still be written correctly after both exceptions.
    EXPECT_THROW(doc.goToPage(4), AppError);
    EXPECT_THROW(doc.goToPage(0), AppError);
    PdfFile file(doc.output());
    EXPECT_THAT(file.pageText(1), HasSubstr("premiere"));
    EXPECT_THAT(file.pageText(2), HasSubstr("deuxieme"));
    EXPECT_THAT(file.pageText(3), HasSubstr("troisieme"));
    EXPECT_THAT(file.pageText(1), Not(HasSubstr("deuxieme")));
}

TEST(PdfWriter, PlacesTextByBaselineWithItsAlignmentAndLineSpacing) {
    PdfWriter doc;
    doc.setFontSize(12);
    doc.text("Gauche", 20, 50);
    doc.text("Centre", 105, 70, Align::Center);
    doc.text("Droite", 196, 90, Align::Right);
    doc.text("Un\nDeux\nTrois", 20, 110);
    // The vector type is spelled out because two bare literals in braces could also be taken as
    // the pointer pair of a string_view.
    doc.text(std::vector<std::string>{"Quatre", "Cinq"}, 196, 150, Align::Right);
    PdfFile file(doc.output());
    // poppler's box runs from the ascender to the descender (0.207 em below the baseline).
    auto baseline = [](const PdfFile::Word& w) { return w.bottom - 0.207 * 12 * kPtToMm; };
    // 12 pt × 1.15 is 13.8 pt, or about 4.868 mm, so "Deux" is expected on baseline 114.87 and
    // "Trois" on 119.74.
    const double step = 12 * 1.15 * kPtToMm;

    auto left = file.word("Gauche");
    EXPECT_NEAR(left.left, 20, 0.05);
    EXPECT_NEAR(baseline(left), 50, 0.05);
    auto centre = file.word("Centre");
    EXPECT_NEAR((centre.left + centre.right) / 2, 105, 0.05);
    EXPECT_NEAR(baseline(centre), 70, 0.05);
    auto right = file.word("Droite");
    EXPECT_NEAR(right.right, 196, 0.05);
    EXPECT_NEAR(baseline(right), 90, 0.05);
    EXPECT_NEAR(baseline(file.word("Deux")), 110 + step, 0.05);
    EXPECT_NEAR(baseline(file.word("Trois")), 110 + 2 * step, 0.05);
    EXPECT_NEAR(file.word("Trois").left, 20, 0.05);
    EXPECT_NEAR(file.word("Cinq").right, 196, 0.05);
    EXPECT_NEAR(baseline(file.word("Cinq")), 150 + step, 0.05);
}

TEST(PdfWriter, MeasuresAndSplitsTextWithTheFontsOwnWidths) {
    PdfWriter doc;
    doc.setFontSize(10);
    // Helvetica: H 722, e 556, l 222, o 556; bold: H 722, e 556, l 278, o 611 (thousandths of an em).
    EXPECT_NEAR(doc.textWidth("Hello"), 2.278 * 10 * kPtToMm, 1e-9);
    doc.setFont(FontStyle::Bold);
    // 722 + 556 + 2 × 278 + 611 = 2445 thousandths of an em, which is about 8.625 mm at 10 pt. The
    // sum is plain character widths, with no kerning.
    EXPECT_NEAR(doc.textWidth("Hello"), 2.445 * 10 * kPtToMm, 1e-9);
    // The split below and the later drawing must use the same face and size, or the lines compared
    // at the end would not match.
    doc.setFont(FontStyle::Normal);
    EXPECT_NEAR(doc.lineHeight(), 11.5 * kPtToMm, 1e-9);

    const std::string sentence = "Le conseil de classe félicite l’élève pour son excellent travail et son sérieux.";
    auto lines = doc.splitTextToSize(sentence, 40);
    // Several lines are needed, or the checks on line breaks below would have little or nothing to
    // test.
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(doc.textWidth(line), 40 + 1e-9) << line;
        // The blank at a break belongs to neither line, so one is put back between lines to
        // rebuild the sentence.
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, sentence);  // broken at blanks only, accents intact
    // Greedy: the first word of each next line would not have fitted on the line before.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        // If the next line is a single word, find returns npos and substr takes the whole line.
        std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
        EXPECT_GT(doc.textWidth(lines[i] + " " + next), 40);
    }

    auto pieces = doc.splitTextToSize("Anticonstitutionnellement", 10);
    ASSERT_GT(pieces.size(), 1u);
    std::string word;
    for (const std::string& piece : pieces) {
        EXPECT_LE(doc.textWidth(piece), 10 + 1e-9);
        // Pieces of a cut word are joined without a blank, since no character is dropped or added
        // at a cut.
        word += piece;
    }
    EXPECT_EQ(word, "Anticonstitutionnellement");
    EXPECT_EQ(doc.splitTextToSize("Ligne un\n\nLigne trois", 100),
              (std::vector<std::string>{"Ligne un", "", "Ligne trois"}));

    // What the writer measures is what poppler finds on the page.
    doc.text("Mesure", 30, 30);
    doc.text(sentence, 30, 60, {Align::Left, 40});
    PdfFile file(doc.output());
    auto measured = file.word("Mesure");
    EXPECT_NEAR(measured.right - measured.left, doc.textWidth("Mesure"), 0.05);
    // Words lower than 50 mm come from the wrapped sentence; "Mesure", on baseline 30, is left
    // out. Starting at x 30 with a width of 40, no word may pass x 70.
    for (const PdfFile::Word& w : file.words())
        if (w.top > 50) {
            EXPECT_LE(w.right, 70 + 0.05) << w.text;
        }
    EXPECT_THAT(file.text(), HasSubstr(lines[0]));
}

TEST(PdfWriter, FillsAndStrokesShapesInTheirColours) {
    PdfWriter doc;
    doc.setFillColor({11, 61, 46});
    doc.rect(20, 20, 40, 20, Paint::Fill);
    doc.setFillColor({240, 249, 255});
    doc.setDrawColor({105, 120, 114});
    // A 1 mm outline is centred on the edge, so the top border at y 20 covers 19.5 to 20.5 and the
    // samples at 20.1 fall inside it.
    doc.setLineWidth(1);
    doc.roundedRect(80, 20, 40, 20, 6, 6, Paint::FillAndStroke);
    doc.rect(140, 20, 40, 20);  // outline only
    doc.setDrawColor({56, 189, 248});
    doc.line(20, 60, 180, 60);
    PdfFile file(doc.output());
    auto page = file.render(1, 150);
    EXPECT_TRUE(near(page.colour(40, 30), {11, 61, 46}));
    EXPECT_TRUE(near(page.colour(100, 30), {240, 249, 255}));
    EXPECT_TRUE(near(page.colour(100, 20.1), {105, 120, 114}));  // border on the straight top edge
    // The corner arc is centred at (86, 26) and its stroke reaches 6.5 mm out. This point is about
    // 7.35 mm away, so it must still be paper.
    EXPECT_TRUE(near(page.colour(80.8, 20.8), kWhitePaper));     // outside the rounded corner
    EXPECT_TRUE(near(page.colour(160, 30), kWhitePaper));
    EXPECT_TRUE(near(page.colour(160, 20.1), {105, 120, 114}));
    EXPECT_TRUE(near(page.colour(100, 60), {56, 189, 248}));
    EXPECT_TRUE(near(page.colour(100, 62), kWhitePaper));
}

TEST(PdfWriter, DrawsDashPatternsInMillimetresAndSolidLinesAgain) {
    PdfWriter doc;
    doc.setLineWidth(1);
    doc.setLineDash({3, 2});
    doc.line(20, 30, 120, 30);
    doc.setLineDash();
    doc.line(20, 50, 120, 50);
    EXPECT_TRUE(doc.lineDash().empty());
    PdfFile file(doc.output());
    auto page = file.render(1, 300);
    // Dashes of 3 mm every 5 mm from x 20; the solid line below has no gap.
    for (int k = 0; k < 10; ++k) {
        // Each 5 mm period is a 3 mm dash and a 2 mm gap, so +1.5 is the middle of the dash and +4
        // the middle of the gap. Ten periods cover x 20 to 70 of the line.
        double start = 20 + 5 * k;
        EXPECT_FALSE(near(page.colour(start + 1.5, 30), kWhitePaper)) << "dash " << k;
        EXPECT_TRUE(near(page.colour(start + 4, 30), kWhitePaper)) << "gap " << k;
        EXPECT_FALSE(near(page.colour(start + 4, 50), kWhitePaper)) << "solid " << k;
    }
}

TEST(PdfWriter, KeepsColoursAndFontAcrossPagesUntilChanged) {
    PdfWriter doc;
    doc.setTextColor({200, 0, 0});
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(40);
    doc.text("A", 20, 40);
    doc.addPage();
    doc.text("IIIIII", 20, 40);
    EXPECT_EQ(doc.textColor(), (Rgb{200, 0, 0}));
    PdfFile file(doc.output());
    EXPECT_THAT(file.fonts(), Not(HasSubstr("Helvetica ")));
    auto second = file.word("IIIIII", 2);
    // Ascender plus descender is 0.925 em, about 13.05 mm at 40 pt; a size reset by addPage would
    // give a much smaller box.
    EXPECT_NEAR(second.bottom - second.top, 40 * (0.718 + 0.207) * kPtToMm, 0.1);
    // The sample at y 35 lies 5 mm above the baseline, about halfway up a 40 pt capital, so it
    // hits the bar of the letter.
    auto page = file.render(2, 150);
    // The first bar of the first "I".
    EXPECT_TRUE(near(page.colour(second.left + 1.2, 35), {200, 0, 0}, 30));
}

TEST(PdfWriter, StoresEachImageOnceUnderItsAlias) {
    PdfWriter doc;
    doc.addImage(testing::kBluePng, ImageKind::Png, 20, 20, 30, 30, "logo");
    doc.addImage(testing::kRedJpeg, ImageKind::Jpeg, 80, 20, 40, 20, "photo");
    doc.addImage(testing::kTranslucentPng, ImageKind::Png, 140, 20, 20, 20, "voile");
    doc.addPage();
    doc.addImage(testing::kRedJpeg, ImageKind::Jpeg, 20, 20, 30, 30, "logo");  // the alias wins over the data
    // Four calls but three aliases: the second "logo" adds nothing to the store.
    EXPECT_EQ(doc.imageCount(), 3);
    PdfFile file(doc.output());
    std::string list = file.images();
    // The translucent PNG brings its mask as a second image ("smask").
    EXPECT_EQ(imageRows(list, "image"), 4) << list;
    EXPECT_EQ(imageRows(list, "smask"), 1) << list;
    std::set<std::string> objects;
    // Column 10 holds the object number. Collecting it in a set merges repeated drawings of one
    // stored image, so four rows shrink to three objects.
    for (const auto& row : testing::rowsOf(list))
        if (row.size() > 10 && row[2] == "image") objects.insert(row[10]);
    EXPECT_EQ(objects.size(), 3u) << list;  // the logo drawn twice is one object
    auto first = file.render(1, 100), second = file.render(2, 100);
    EXPECT_TRUE(near(first.colour(35, 35), {30, 60, 200}));
    EXPECT_TRUE(near(first.colour(100, 30), {200, 30, 30}, 30));
    // Page 2 was given the red JPEG under "logo", yet it must show the blue image stored first.
    EXPECT_TRUE(near(second.colour(35, 35), {30, 60, 200}));
    EXPECT_TRUE(near(first.colour(60, 35), kWhitePaper));
}

TEST(PdfWriter, RefusesUnreadableImagesAndStaysUsable) {
    struct Case {
        const char* data;
        ImageKind kind;
    };
    // The cases cover damaged or cut data, text that is not base64, a valid image declared as the
    // other kind in both directions, an empty string, and a URL without the base64 marker.
    const std::vector<Case> cases = {
        {testing::kDamagedPng, ImageKind::Png},         {testing::kTruncatedPng, ImageKind::Png},
        {testing::kNotBase64, ImageKind::Jpeg},         {testing::kRedJpeg, ImageKind::Png},
        {testing::kBluePng, ImageKind::Jpeg},           {"", ImageKind::Png},
        {"data:image/png,iVBORw0KGgo", ImageKind::Png},
    };
    PdfWriter doc;
    // Each case uses its own data as alias, so all aliases differ and none can be answered by an
    // image from an earlier case.
    for (const Case& c : cases) EXPECT_THROW(doc.addImage(c.data, c.kind, 20, 20, 20, 20, c.data), AppError) << c.data;
    doc.text("Toujours là", 20, 60);
    EXPECT_EQ(doc.imageCount(), 0);
    PdfFile file(doc.output());
    EXPECT_THAT(file.text(), HasSubstr("Toujours là"));
    EXPECT_EQ(imageRows(file.images(), "image"), 0);
}

TEST(PdfWriter, WritesDocumentProperties) {
    PdfWriter doc;
    // The values follow the member order of DocumentProperties: title, subject, author, creator.
    // The first three hold characters outside ASCII, which must survive in the metadata too.
    doc.setProperties({"Bulletins — 6e A", "1er trimestre · 2025-2026", "École Sainte-Thérèse", "Tavelune"});
    PdfFile file(doc.output());
    std::string info = file.info();
    // The blanks are part of the match: labels are padded so that each value starts in the same
    // column.
    EXPECT_THAT(info, HasSubstr("Title:           Bulletins — 6e A"));
    EXPECT_THAT(info, HasSubstr("Subject:         1er trimestre · 2025-2026"));
    EXPECT_THAT(info, HasSubstr("Author:          École Sainte-Thérèse"));
    EXPECT_THAT(info, HasSubstr("Creator:         Tavelune"));
}

}  // namespace
}  // namespace tavelune::school::pdf
