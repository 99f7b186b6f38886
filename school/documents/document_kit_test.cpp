/*
 * Checks the pieces shared by the school's printed documents: the header band, the footers, the
 * logo, the legal line, file names and PDF properties. The drawing tests start from
 * newPdfDocument, draw with a SchoolIdentity, then hand output() to a PdfFile and look at words,
 * positions, images or rendered pixels. Positions are in millimetres on a 210 × 297 page with y
 * growing downwards, while font sizes are in points, so expected line steps go through kPtToMm.
 * The legal line and file names are tested as plain strings, and the last test reads the identity
 * from a database.
 */
#include "school/documents/document_kit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "school/documents/pdf_probe_test_support.hpp"
#include "school/documents/sample_images_test_support.hpp"
#include "school/documents/table_layout.hpp"
#include "school/test_support/test_school_database.hpp"

namespace tavelune::school::pdf {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::PdfFile;

// A point is 1/72 inch and an inch is 25.4 mm, so a point is about 0.353 mm. The line step
// expected below for 8 pt text is thus 8 × 1.15 × 0.353, about 3.25 mm.
constexpr double kPtToMm = 25.4 / 72.0;

// Compares channel by channel with the slack included: with the default, 40 matches 30 but 41 does
// not. The margin absorbs small differences in rendered colours.
bool near(std::array<int, 3> pixel, Rgb colour, int slack = 10) {
    return std::abs(pixel[0] - colour.r) <= slack && std::abs(pixel[1] - colour.g) <= slack &&
           std::abs(pixel[2] - colour.b) <= slack;
}

// A word's box reaches below its baseline by 0.207 of the font size, so that share is taken off
// its bottom: about 0.58 mm at 8 pt. The caller must pass the size the word was really drawn at,
// or the result shifts.
double baseline(const PdfFile::Word& w, double fontSize) { return w.bottom - 0.207 * fontSize * kPtToMm; }

// The authorization number and date stay empty, so the legal line ends after STAT. The footer test
// relies on this when it counts "N°" on a page.
SchoolIdentity fullSchool() {
    SchoolIdentity school;
    school.name = "École Sainte-Thérèse";
    school.address = "Lot II M 45, Antananarivo";
    school.phone = "034 00 000 00";
    school.email = "contact@ecole.mg";
    school.nif = "4000123456";
    school.stat = "85201";
    return school;
}

TEST(DocumentKit, LegalLineJoinsTheFilledFieldsInOrder) {
    struct Case {
        std::string nif, stat, number, date, line;
    };
    // An empty field takes its label and its separator with it, so there is no stray dot at either
    // end. The date is printed as stored, in either notation, without being reformatted.
    const std::vector<Case> cases = {
        {"", "", "", "", ""},
        {"4000123456", "", "", "", "NIF : 4000123456"},
        {"", "85201", "", "2001-09-15", "STAT : 85201 · DATE D'OUVERTURE : 2001-09-15"},
        {"1", "2", "N° 45/MEN", "15/09/2001",
         "NIF : 1 · STAT : 2 · DÉCISION D'OUVERTURE : N° 45/MEN · DATE D'OUVERTURE : 15/09/2001"},
    };
    for (const Case& c : cases) {
        SchoolIdentity school;
        school.nif = c.nif;
        school.stat = c.stat;
        school.authorizationNumber = c.number;
        school.authorizationDate = c.date;
        EXPECT_EQ(legalInfoLine(school), c.line);
    }
}

TEST(DocumentKit, SafeFileNamesKeepLettersAndDigitsOfAnyScript) {
    // Hyphens stay, and a run of other characters becomes a single underscore: the blank, slash
    // and blank of "12 / 3" give "12_3". Underscores at the ends are not trimmed, hence "_" for
    // "***", while an empty value falls back to "document". A byte that is not valid UTF-8 is
    // replaced like punctuation.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"6e A", "6e_A"},
        {"2025-2026", "2025-2026"},
        {"1er trimestre", "1er_trimestre"},
        {"Cours d'été", "Cours_d_été"},
        {"", "document"},
        {"***", "_"},
        {"REC-ANCIEN-12 / 3", "REC-ANCIEN-12_3"},
        {"Rakoto_Jean.Pierre", "Rakoto_Jean_Pierre"},
        {"Ñandú Ελένη 中文 ٣", "Ñandú_Ελένη_中文_٣"},
        {"l’école…", "l_école_"},
        {"bad\xFFname", "bad_name"},
    };
    for (const auto& [value, name] : cases) EXPECT_EQ(safeFileName(value), name) << value;
}

TEST(DocumentKit, HeaderBandOfASchoolWithoutSettings) {
    PdfWriter doc = newPdfDocument();
    // A null row stands for a school that has no settings; the band must still be drawn, with the
    // placeholder name.
    drawHeaderBand(doc, SchoolIdentity::fromRow(nullptr), "LISTE DES ÉLÈVES", "6e A · Année scolaire 2025-2026");
    PdfFile file(doc.output());
    std::string text = file.text();
    EXPECT_THAT(text, HasSubstr("Mon établissement"));
    EXPECT_THAT(text, HasSubstr("LISTE DES ÉLÈVES"));
    EXPECT_THAT(text, HasSubstr("6e A · Année scolaire 2025-2026"));
    // The words are split at blanks, so the middle dot of the subtitle counts as one of its six.
    EXPECT_EQ(file.words().size(), 2u + 3u + 6u);  // nothing else: no address, no contacts
    EXPECT_THAT(file.images(), Not(HasSubstr("image ")));
    auto name = file.word("Mon");
    EXPECT_NEAR(baseline(name, 15), 11, 0.05);
    auto title = file.word("LISTE");
    EXPECT_NEAR(baseline(title, 16), 40, 0.05);
    auto subtitle = file.word("2025-2026");
    EXPECT_NEAR(baseline(subtitle, 9), 47, 0.05);
    auto page = file.render(1, 72);
    // The two samples share x 150 and enclose the lower edge of the green: still dark green at y
    // 25, already white at y 30.
    EXPECT_TRUE(near(page.colour(150, 25), colors::kDarkGreen));
    EXPECT_TRUE(near(page.colour(150, 30), {255, 255, 255}));
}

TEST(DocumentKit, HeaderBandWritesTheAddressAndContactsThatExist) {
    SchoolIdentity onlyPhone;
    onlyPhone.phone = "034 11 222 33";
    PdfWriter doc = newPdfDocument();
    drawHeaderBand(doc, onlyPhone, "Titre", "Sous-titre");
    PdfFile file(doc.output());
    EXPECT_NEAR(baseline(file.word("034"), 8), 18, 0.05);  // the only line, at the first place

    PdfWriter full = newPdfDocument();
    drawHeaderBand(full, fullSchool(), "Titre", "Sous-titre");
    PdfFile fullFile(full.output());
    EXPECT_THAT(fullFile.text(), HasSubstr("034 00 000 00 · contact@ecole.mg"));
    EXPECT_NEAR(baseline(fullFile.word("Lot"), 8), 18, 0.05);
    // Address and contacts are two 8 pt lines, the second one line step lower, at about 21.25.
    // With the phone alone, above, the contacts move up to 18 and leave no gap.
    EXPECT_NEAR(baseline(fullFile.word("contact@ecole.mg"), 8), 18 + 8 * 1.15 * kPtToMm, 0.05);
    auto name = fullFile.word("Sainte-Thérèse");
    // The name is centred as a whole: the middle between the left of its first word and the right
    // of its last is 105, half the page width.
    EXPECT_NEAR((fullFile.word("École").left + name.right) / 2, 105, 0.05);
}

TEST(DocumentKit, FootersNumberEveryPageAndCarryTheLegalLine) {
    PdfWriter doc = newPdfDocument();
    drawHeaderBand(doc, fullSchool(), "Liste", "Sous-titre");
    TableOptions table;
    table.startY = 55;
    table.head = {{"N°", "Nom"}};
    // Seventy rows are more than one page holds, so the table has to break and repeat its head
    // row.
    for (int i = 1; i <= 70; ++i) table.body.push_back({i, "Élève " + std::to_string(i)});
    drawTable(doc, table);
    // The footers come after the table because each one prints the total number of pages, which
    // must be final by then.
    drawPageFooters(doc, fullSchool());
    const int pages = doc.pageCount();
    // Fatal on purpose: with a single page, the checks for later pages would prove nothing.
    ASSERT_GE(pages, 2);
    PdfFile file(doc.output());
    for (int page = 1; page <= pages; ++page) {
        std::string text = file.pageText(page);
        EXPECT_THAT(text, HasSubstr("Page " + std::to_string(page) + " / " + std::to_string(pages)));
        EXPECT_THAT(text, HasSubstr("NIF : 4000123456 · STAT : 85201"));
        EXPECT_EQ(testing::countOf(text, "École Sainte-Thérèse"), page == 1 ? 1 : 0);  // the band: first page only
        EXPECT_EQ(testing::countOf(text, "N°"), 1);                                    // the head row on every page
        // The total also occurs as a row number in the table, so the first match may be a cell.
        // The loop keeps the last match below y 285; on the last of two pages, "Page 2 / 2", that
        // is the total and not the page's own number.
        auto number = file.word(std::to_string(pages), page);
        for (const auto& w : file.words())
            if (w.page == page && w.text == std::to_string(pages) && w.top > 285) number = w;
        // The number is aligned on its right edge, 14 mm from the side of the page: 210 − 14 =
        // 196.
        EXPECT_NEAR(number.right, 196, 0.05);
        EXPECT_NEAR(baseline(number, 8), 292, 0.05);
    }
}

TEST(DocumentKit, FooterOfAOnePageDocumentWithoutSettings) {
    PdfWriter doc = newPdfDocument();
    drawPageFooters(doc);
    PdfFile file(doc.output());
    auto words = file.words();
    // Fatal, since the next line reads words[0] to words[3] and a shorter list would be read past
    // its end.
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0].text + words[1].text + words[2].text + words[3].text, "Page1/1");
    auto page = file.render(1, 150);
    EXPECT_FALSE(near(page.colour(105, 282), {255, 255, 255}));  // the sky-blue rule
}

TEST(DocumentKit, LongLegalLineWrapsBelowItselfAndThePageNumberStays) {
    SchoolIdentity school;
    school.nif = "4000123456789 (numéro d’identification fiscale délivré par la Direction générale des impôts)";
    school.stat = "85201 11 2020 0 00123";
    school.authorizationNumber = "Arrêté n° 2345/2001-MENRS du ministère de l’Éducation nationale";
    school.authorizationDate = "2001-09-15";
    PdfWriter doc = newPdfDocument();
    drawPageFooters(doc, school);
    PdfFile file(doc.output());
    // Starting values outside the expected range, so the first legal word replaces both.
    double first = 1000, last = 0;
    for (const auto& w : file.words()) {
        // The limit lies between the second legal line, at about 290.25, and the lowest place
        // expected for the page number here, 292 or below.
        if (baseline(w, 8) > 291) continue;  // "Page 1 / 1"
        first = std::min(first, baseline(w, 8));
        last = std::max(last, baseline(w, 8));
        // The line is wrapped to 172 mm around the centre, that is from 19 to 191.
        EXPECT_GE(w.left, 105 - 86 - 0.05);
        EXPECT_LE(w.right, 105 + 86 + 0.05);
    }
    EXPECT_NEAR(first, 287, 0.05);
    EXPECT_NEAR(last, 287 + 8 * 1.15 * kPtToMm, 0.05);  // one more line below
    // Here the second line reaches the page number's place: the number goes below it.
    EXPECT_NEAR(baseline(file.word("Page"), 8), 292 + 8 * 1.15 * kPtToMm, 0.05);
}

TEST(DocumentKit, PageNumberStaysAt292BesideAShortSecondLegalLine) {
    SchoolIdentity school;
    // Without the authorization number the second line is shorter and does not reach the page
    // number, so both can stand side by side.
    school.nif = "4000123456789 (numéro d’identification fiscale délivré par la Direction générale des impôts)";
    school.stat = "85201 11 2020 0 00123";
    school.authorizationDate = "2001-09-15";
    PdfWriter doc = newPdfDocument();
    drawPageFooters(doc, school);
    PdfFile file(doc.output());
    EXPECT_NEAR(baseline(file.word("2001-09-15"), 8), 287 + 8 * 1.15 * kPtToMm, 0.05);  // a second line
    EXPECT_NEAR(baseline(file.word("Page"), 8), 292, 0.05);
}

TEST(DocumentKit, LogosOfEitherKindAndDamagedOnesLeftOut) {
    struct Case {
        const char* logo;
        int images;
    };
    // A logo that cannot be read counts as no logo: nothing is stored, and the checks below still
    // find one page with its title.
    const std::vector<Case> cases = {
        {testing::kBluePng, 1},      {testing::kRedJpeg, 1},   {testing::kDamagedPng, 0},
        {testing::kTruncatedPng, 0}, {testing::kNotBase64, 0}, {"", 0},
    };
    for (const Case& c : cases) {
        SchoolIdentity school;
        school.logoData = c.logo;
        PdfWriter doc = newPdfDocument();
        drawHeaderBand(doc, school, "Titre", "Sous-titre");
        drawSchoolLogo(doc, school, 150, 100, 30);  // the same image again, stored once
        EXPECT_EQ(doc.imageCount(), c.images) << c.logo;
        PdfFile file(doc.output());
        EXPECT_THAT(file.info(), HasSubstr("Pages:           1"));
        EXPECT_THAT(file.text(), HasSubstr("Titre"));
    }
    // The kind follows the data URL's prefix: JPEG data labelled PNG cannot be drawn.
    SchoolIdentity mislabelled;
    // Keeps the payload after the comma and puts the other prefix before it. The sample must stay
    // a data URL, since strchr returns null when there is no comma.
    mislabelled.logoData = std::string("data:image/png;base64,") + (std::strchr(testing::kRedJpeg, ',') + 1);
    PdfWriter doc = newPdfDocument();
    drawSchoolLogo(doc, mislabelled);
    EXPECT_EQ(doc.imageCount(), 0);
    // A logo is a stretched square.
    SchoolIdentity school;
    school.logoData = testing::kBluePng;
    PdfWriter square = newPdfDocument();
    // The square covers x 20 to 50 and y 40 to 70. Samples 1 mm inside two opposite corners must
    // be blue, and one 1 mm past the right edge must be white.
    drawSchoolLogo(square, school, 20, 40, 30);
    auto page = PdfFile(square.output()).render(1, 100);
    EXPECT_TRUE(near(page.colour(21, 41), {30, 60, 200}));
    EXPECT_TRUE(near(page.colour(49, 69), {30, 60, 200}));
    EXPECT_TRUE(near(page.colour(51, 55), {255, 255, 255}));
}

TEST(DocumentKit, PropertiesNameTheSchoolAsAuthor) {
    PdfWriter doc = newPdfDocument();
    doc.setProperties(schoolDocumentProperties(fullSchool(), "Emploi du temps — 6e A", "Année scolaire 2025-2026"));
    std::string info = PdfFile(doc.output()).info();
    // The blanks belong to the match: the info text aligns its values in one column.
    EXPECT_THAT(info, HasSubstr("Title:           Emploi du temps — 6e A"));
    EXPECT_THAT(info, HasSubstr("Subject:         Année scolaire 2025-2026"));
    EXPECT_THAT(info, HasSubstr("Author:          École Sainte-Thérèse"));
    EXPECT_THAT(info, HasSubstr("Creator:         Tavelune"));
    // An identity without a name gives the program as author, not the placeholder shown in the
    // header band.
    EXPECT_EQ(schoolDocumentProperties({}, "t", "s").author, "Tavelune");
}

TEST(DocumentKit, ReadsTheSchoolSettingsRow) {
    // Declared before the database, so it is destroyed after it and the folder outlives the open
    // file.
    tavelune::testing::TempDir folder;
    auto db = tavelune::testing::openTestDatabase(folder / "tavelune.db");
    // An UPDATE, so the test database must already hold the settings row with id 1; otherwise
    // nothing would be written and the checks below would fail.
    db->execute(
        "UPDATE school_settings SET name=$1, address=$2, phone=$3, email=$4, nif=$5, stat=$6, authorization_number=$7, "
        "authorization_date=$8, logo_data=$9, director_name=$10, slogan=$11 WHERE id=1",
        {"Lycée Ambohimanarina", "Rue 12", "020 22", "a@b.mg", "N1", "S2", "D3", "2001-09-15", testing::kBluePng,
         "Mme Rasoa", "Savoir et servir"});
    SchoolIdentity school = loadSchoolIdentity(*db);
    EXPECT_EQ(school.name, "Lycée Ambohimanarina");
    EXPECT_EQ(school.address, "Rue 12");
    EXPECT_EQ(school.phone, "020 22");
    EXPECT_EQ(school.email, "a@b.mg");
    EXPECT_EQ(legalInfoLine(school),
              "NIF : N1 · STAT : S2 · DÉCISION D'OUVERTURE : D3 · DATE D'OUVERTURE : 2001-09-15");
    EXPECT_EQ(school.logoData, testing::kBluePng);
    EXPECT_EQ(school.directorName, "Mme Rasoa");
    EXPECT_EQ(school.slogan, "Savoir et servir");

    db->execute("DELETE FROM school_settings");
    SchoolIdentity none = loadSchoolIdentity(*db);
    // The stored name stays empty and the placeholder comes only from displayName(), so callers
    // can still tell that no name was given.
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.displayName(), "Mon établissement");
    EXPECT_EQ(legalInfoLine(none), "");
}

}  // namespace
}  // namespace tavelune::school::pdf
