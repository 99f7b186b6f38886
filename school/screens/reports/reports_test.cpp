/*
 * Runs the report commands against a seeded school and checks both ends: the rows left in the
 * database and the text, layout and metadata of the PDF. The fixture seeds two years, four classes
 * and four pupils, and its helpers build a valid request that each test changes in a few keys.
 * Save-dialog answers are set by the test, so the proposed file name, a cancelled save and a
 * dialog that must not open can all be checked. Expected averages and ranks follow from the grades
 * added in SetUp.
 */
#include "school/screens/reports/reports.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "school/documents/pdf_probe_test_support.hpp"
#include "school/documents/save_dialog_test_support.hpp"
#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::school {
namespace {

using shell::Json;
using ::testing::HasSubstr;
using ::testing::Not;
using pdf::testing::countOf;
using pdf::testing::PdfFile;

// Must be one of kGradePeriods, or the period rule of `reports.generate` would refuse the request.
constexpr const char* kPeriod = "1er trimestre";


// A school year with the class 6e A of three pupils, in name order Andria, Be and Rakoto, whose
// first-term averages are 12, 15 and 12 (Rakoto's weighted: 14 × 2 and 8 × 1).
struct ReportsCommands : ::testing::Test, tavelune::testing::DocumentCommands {
    // The ids are 0 until SetUp fills them, so nothing may use them earlier.
    std::int64_t year = 0;
    std::int64_t otherYear = 0;
    std::int64_t classA = 0, classB = 0, emptyClass = 0, oldClass = 0;
    // Enrolment ids, not pupil ids: grades, details and requests all refer to the enrolment.
    // `other` is Aina, in 5e B.
    std::int64_t andria = 0, be = 0, rakoto = 0, other = 0;
    std::int64_t maths = 0, french = 0;


    void SetUp() override {
        registerReportsCommands(table);
        signInAs("secretaire");
        // An UPDATE, so it relies on the settings row with id 1 being there already; without it
        // the letterhead checks would fail.
        insert("UPDATE school_settings SET name='Lycée Tsara', address='Lot II A 12 Antsirabe', phone='034 00 000 00', "
               "nif='NIF-77', stat='STAT-88' WHERE id=1");
        year = school.year("2025-2026", "2025-09-01", "2026-07-15", YearState::Active);
        otherYear = school.year("2024-2025", "2024-09-01", "2025-07-15");
        classA = school.classIn(year, "6e A");
        classB = school.classIn(year, "5e B");
        emptyClass = school.classIn(year, "CM1");
        oldClass = school.classIn(otherYear, "CM2");
        // Rakoto is enrolled before Andria and Be, so enrolment order differs from name order. A
        // print that followed ids would put the pages in the wrong order.
        rakoto = enrol(classA, "M-3", "Rakoto", "Zo", "2014-03-09", "Antsirabe");
        // An empty birth place here and an empty birth date for Be cover the shorter forms of the
        // birth line.
        andria = enrol(classA, "M-1", "Andria", "Hery", "2014-05-01", "");
        be = enrol(classA, "M-2", "Be", "Lova", "", "");
        other = enrol(classB, "M-4", "Aina", "Tiana", "", "");
        maths = school.subject(year, "Mathématiques");
        french = school.subject(year, "Français");
        addGrade(andria, maths, 12, 1);
        addGrade(be, maths, 15, 1);
        // The only coefficient of 2 and the only appreciation in the seed, which the table checks
        // on Rakoto's page depend on.
        addGrade(rakoto, maths, 14, 2, "Très bien");
        addGrade(rakoto, french, 8, 1);
        addGrade(other, maths, 20, 1);               // another class
        // If this second-term 20 leaked into the first term, Andria's average would be (12 + 20) /
        // 2 = 16, ahead of Be's 15.
        addGrade(andria, french, 20, 1, "", "2e trimestre");  // another period
    }

    // An `inYear` of 0 means the fixture's active year; a class of another year needs that year
    // passed as well.
    std::int64_t enrol(std::int64_t classId, const std::string& number, const std::string& last, const std::string& first,
                       const std::string& born, const std::string& place, std::int64_t inYear = 0) {
        return school.enrol(inYear ? inYear : year, classId,
                            school.pupil(number, last, first, {{"birth_date", born}, {"birth_place", place}}));
    }
    void addGrade(std::int64_t enrollment, std::int64_t subjectId, double score, double coefficient,
                  const std::string& appreciation = "", const std::string& period = kPeriod) {
        // The year is copied from the enrolment, so the two cannot disagree. An unknown enrolment
        // id would insert nothing.
        insert("INSERT INTO grades (academic_year_id, enrollment_id, subject_id, period, score, coefficient, appreciation) "
               "SELECT academic_year_id, $1, $2, $3, $4, $5, $6 FROM enrollments WHERE id=$1",
               Json::array({enrollment, subjectId, period, score, coefficient, appreciation}));
    }
    // Counts default to text, as a form field sends them; keys in `changes` replace the defaults.
    static Json entry(std::int64_t enrollment, Json changes = Json::object()) {
        Json e = {{"enrollmentId", enrollment}, {"conduct", "Bonne"}, {"absences", "0"}, {"tardiness", "0"},
                  {"decision", "Admis(e)"}, {"generalAppreciation", ""}};
        e.update(changes);
        return e;
    }
    // A class print by default. The update replaces whole top-level keys, so a `details` array
    // given in `changes` takes the place of the empty one.
    Json request(Json changes = Json::object()) {
        Json args = {{"yearId", year}, {"classId", classA}, {"period", kPeriod}, {"individual", false},
                     {"enrollmentId", nullptr}, {"details", Json::array()}};
        args.update(changes);
        return args;
    }
    shell::Outcome generate(const Json& args) { return callDocument("reports.generate", args); }
    // For runs that must produce a file; tests expecting a refusal or a cancelled dialog call
    // generate directly.
    std::unique_ptr<PdfFile> printed(const Json& args) {
        return savedPdf("bulletins.pdf", [&] { return generate(args); });
    }
    // Ordered by enrolment id, so Rakoto's row comes first, not Andria's. `updated_at` is left out
    // because it changes from run to run.
    Json storedDetails() {
        return rows("SELECT enrollment_id, period, conduct, absences, tardiness, decision, general_appreciation "
                    "FROM report_card_details ORDER BY enrollment_id, period");
    }
};

// The three read commands must stay within the year, class and period they are given.
TEST_F(ReportsCommands, ListsClassesPupilsAndStoredDetailsOfTheYear) {
    const Json classes = ok("reports.classes", {{"yearId", year}});
    // 5e B, 6e A and CM1; CM2 belongs to the other year.
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0]["name"], "5e B");
    EXPECT_EQ(classes[0]["count"], 1);
    EXPECT_EQ(classes[1]["name"], "6e A");
    EXPECT_EQ(classes[1]["count"], 3);
    // CM1 has no enrolments but must still be listed, with a count of 0.
    EXPECT_EQ(classes[2]["count"], 0);

    const Json pupils = ok("reports.pupils", {{"yearId", year}});
    std::vector<std::string> names;
    for (const Json& p : pupils) names.push_back(p["last_name"].get<std::string>());
    // Aina is in 5e B: the list covers every class of the year, sorted by last name.
    EXPECT_EQ(names, (std::vector<std::string>{"Aina", "Andria", "Be", "Rakoto"}));
    EXPECT_EQ(pupils[1]["enrollment_id"], andria);
    EXPECT_EQ(pupils[1]["class_id"], classA);
    EXPECT_EQ(pupils[1]["registration_number"], "M-1");
    // The other year has a class but nobody enrolled yet, so the list is empty and not an error.
    EXPECT_TRUE(ok("reports.pupils", {{"yearId", otherYear}}).empty());

    // Of the three rows inserted here only this one fits the class and the period asked for; the
    // next differs in period, the last in class.
    insert("INSERT INTO report_card_details (academic_year_id, enrollment_id, period, absences) VALUES ($1,$2,$3,4)",
           Json::array({year, andria, kPeriod}));
    insert("INSERT INTO report_card_details (academic_year_id, enrollment_id, period) VALUES ($1,$2,'2e trimestre')",
           Json::array({year, andria}));
    insert("INSERT INTO report_card_details (academic_year_id, enrollment_id, period) VALUES ($1,$2,$3)",
           Json::array({year, other, kPeriod}));
    const Json details = ok("reports.details", {{"yearId", year}, {"classId", classA}, {"period", kPeriod}});
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0]["enrollment_id"], andria);
    EXPECT_EQ(details[0]["absences"], 4);
    // The insert named no conduct, so the value comes from the column's default.
    EXPECT_EQ(details[0]["conduct"], "Bonne");
}

// The page sends an entry for Rakoto only, with one count as text and one as a number; both must
// be stored as numbers.
TEST_F(ReportsCommands, ClassReportCardsCarryAveragesRanksAndPageNumbers) {
    const auto pdf = printed(request({{"details", Json::array({entry(rakoto, {{"absences", "2"}, {"tardiness", 1}})})}}));
    // Spaces in the class and period become underscores, and a class print of several pupils
    // carries no pupil name.
    EXPECT_EQ(saveDialog.defaultName, "Bulletins_6e_A_1er_trimestre_2025-2026.pdf");
    EXPECT_THAT(pdf->info(), HasSubstr("Pages:           3"));
    EXPECT_THAT(pdf->info(), HasSubstr("Bulletins 6e A - 1er trimestre - 2025-2026"));
    EXPECT_THAT(pdf->info(), HasSubstr("Bulletins scolaires de la classe"));
    EXPECT_THAT(pdf->info(), HasSubstr("Lycée Tsara"));

    struct Page {
        // Rakoto ties with Andria at (28 + 8) / 3 = 12 and ranks after by name, so the last page
        // shows rank 3.
        std::string name, average, rank;
    } pages[] = {{"Andria Hery", "12", "2"}, {"Be Lova", "15", "1"}, {"Rakoto Zo", "12", "3"}};
    for (int n = 1; n <= 3; ++n) {
        const std::string text = pdf->pageText(n);
        // Pages are numbered from 1, the expected values from 0.
        const Page& page = pages[n - 1];
        EXPECT_THAT(text, HasSubstr("Lycée Tsara")) << n;
        EXPECT_THAT(text, HasSubstr("Lot II A 12 Antsirabe")) << n;
        EXPECT_THAT(text, HasSubstr("BULLETIN DE NOTES")) << n;
        EXPECT_THAT(text, HasSubstr("1er trimestre · Année scolaire 2025-2026")) << n;
        EXPECT_THAT(text, HasSubstr(page.name)) << n;
        EXPECT_THAT(text, HasSubstr("Classe : 6e A")) << n;
        // The closing " / 20" pins the end of the number, so an average of 12,5 would not pass for
        // 12.
        EXPECT_THAT(text, HasSubstr("Moyenne générale : " + page.average + " / 20")) << n;
        EXPECT_THAT(text, HasSubstr("Rang : " + page.rank + " / 3")) << n;
        EXPECT_THAT(text, HasSubstr("AUCUN DUPLICATA NE SERA DÉLIVRÉ")) << n;
        EXPECT_THAT(text, HasSubstr("Le Directeur / La Directrice")) << n;
        EXPECT_THAT(text, HasSubstr("NIF : NIF-77 · STAT : STAT-88")) << n;
        EXPECT_THAT(text, HasSubstr("Page " + std::to_string(n) + " / 3")) << n;
        // Aina has a 20 in 5e B; neither the name nor the grade may affect this class.
        EXPECT_THAT(text, Not(HasSubstr("Aina"))) << n;
    }
    const std::string andriaPage = pdf->pageText(1);
    EXPECT_THAT(andriaPage, HasSubstr("Matricule : M-1"));
    EXPECT_THAT(andriaPage, HasSubstr("Né(e) le : 2014-05-01"));
    EXPECT_THAT(andriaPage, Not(HasSubstr("Français")));  // only a second-term grade
    // Be was enrolled without a birth date or place, which prints as a dash.
    EXPECT_THAT(pdf->pageText(2), HasSubstr("Né(e) le : -"));

    // The layout option keeps the cells of a table row on one line, which the row patterns below
    // need.
    const std::string rakotoPage = pdf->pageText(3, "-layout");
    EXPECT_THAT(rakotoPage, HasSubstr("Né(e) le : 2014-03-09 à Antsirabe"));
    EXPECT_THAT(rakotoPage, HasSubstr("Matière"));
    EXPECT_THAT(rakotoPage, HasSubstr("Note avec Coeff"));
    EXPECT_THAT(rakotoPage, ::testing::ContainsRegex("Français +8 +1 +8 / 20"));
    // 14 with coefficient 2 gives 28, out of 20 × 2 = 40.
    EXPECT_THAT(rakotoPage, ::testing::ContainsRegex("Mathématiques +14 +2 +28 / 40 +Très bien"));
    // Plain scores: 14 + 8 = 22 out of 2 × 20 = 40. Weighted: 28 + 8 = 36 out of 3 × 20 = 60.
    EXPECT_THAT(rakotoPage, ::testing::ContainsRegex("TOTAL GÉNÉRAL +22 / 40 +3 +36 / 60"));
    EXPECT_THAT(rakotoPage, HasSubstr("Décision : Admis(e)"));
    EXPECT_THAT(rakotoPage, HasSubstr("Assiduité : 2 absence(s) · 1 retard(s)"));

    // Every pupil of the class got his entries, the defaults for those the page sent nothing for.
    const Json stored = storedDetails();
    ASSERT_EQ(stored.size(), 3u);
    // The text "2" came back as the number 2, and the fields left alone hold their defaults.
    EXPECT_EQ(stored[0], (Json{{"enrollment_id", rakoto}, {"period", kPeriod}, {"conduct", "Bonne"}, {"absences", 2},
                               {"tardiness", 1}, {"decision", "Admis(e)"}, {"general_appreciation", ""}}));
    EXPECT_EQ(stored[1]["enrollment_id"], andria);
    EXPECT_EQ(stored[1]["absences"], 0);
}

// Printing one pupil must narrow what is printed and stored, but not the class used for ranking.
TEST_F(ReportsCommands, OnePupilIsRankedAmongTheWholeClassAndNamedInTheFile) {
    // Stored beforehand so that the 9 absences sent for Andria below would be noticed if they were
    // written.
    insert("INSERT INTO report_card_details (academic_year_id, enrollment_id, period, absences) VALUES ($1,$2,$3,5)",
           Json::array({year, andria, kPeriod}));
    const auto pdf = printed(request({{"individual", true}, {"enrollmentId", be},
                                      {"details", Json::array({entry(be, {{"decision", "Doit faire un test"}}),
                                                               entry(andria, {{"absences", 9}})})}}));
    EXPECT_EQ(saveDialog.defaultName, "Bulletins_6e_A_Be_Lova_1er_trimestre_2025-2026.pdf");
    EXPECT_THAT(pdf->info(), HasSubstr("Pages:           1"));
    const std::string text = pdf->text();
    EXPECT_THAT(text, HasSubstr("Be Lova"));
    // Be's 15 is the best of three, although only one page is printed.
    EXPECT_THAT(text, HasSubstr("Rang : 1 / 3"));
    EXPECT_THAT(text, HasSubstr("Décision : Doit faire un test"));
    EXPECT_THAT(text, HasSubstr("Page 1 / 1"));
    EXPECT_THAT(text, Not(HasSubstr("Andria")));

    // Only the pupil printed is written; the others keep what is stored.
    const Json stored = storedDetails();
    // Andria's earlier row and Be's new one; Rakoto, neither printed nor stored before, gets none.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["enrollment_id"], andria);
    EXPECT_EQ(stored[0]["absences"], 5);
    EXPECT_EQ(stored[1]["enrollment_id"], be);
    EXPECT_EQ(stored[1]["decision"], "Doit faire un test");
}

// Averages equal by different grades: 13.7 and 11.1 against 12.4 and 12.4 are both 12.4, so the
// pupils keep their name order, whichever of them has the noisy binary sum.
TEST_F(ReportsCommands, EqualAveragesReachedByDifferentGradesKeepTheNameOrder) {
    // A class of its own keeps these pupils out of the ranks of 6e A.
    const std::int64_t classC = school.classIn(year, "4e C");
    const std::int64_t abel = enrol(classC, "C-1", "Abel", "Tiana", "", "");
    const std::int64_t bako = enrol(classC, "C-2", "Bako", "Fara", "", "");
    addGrade(abel, maths, 13.7, 1);
    addGrade(abel, french, 11.1, 1);
    addGrade(bako, maths, 12.4, 1);
    addGrade(bako, french, 12.4, 1);

    const auto pdf = printed(request({{"classId", classC}}));
    EXPECT_THAT(pdf->pageText(1), HasSubstr("Abel Tiana"));
    // The average prints with a decimal comma and without the noise of a binary sum.
    EXPECT_THAT(pdf->pageText(1), HasSubstr("Moyenne générale : 12,4 / 20"));
    EXPECT_THAT(pdf->pageText(1), HasSubstr("Rang : 1 / 2"));
    // 13.7 + 11.1 = 24.8 out of two grades × 20 = 40.
    EXPECT_THAT(pdf->pageText(1, "-layout"), ::testing::ContainsRegex("TOTAL GÉNÉRAL +24,8 / 40"));
    EXPECT_THAT(pdf->pageText(2), HasSubstr("Bako Fara"));
    EXPECT_THAT(pdf->pageText(2), HasSubstr("Moyenne générale : 12,4 / 20"));
    EXPECT_THAT(pdf->pageText(2), HasSubstr("Rang : 2 / 2"));
}

// A missing grade counts as an average of 0 for ranking, and the table shows a placeholder row in
// place of the totals.
TEST_F(ReportsCommands, APupilWithoutGradesPrintsNoGradeAndIsRankedLast) {
    const std::int64_t zafy = enrol(classA, "M-5", "Zafy", "", "", "");
    const std::int64_t alone = enrol(emptyClass, "M-6", "Ravo", "Nirina", "", "");
    auto pdf = printed(request({{"individual", true}, {"enrollmentId", zafy}}));
    std::string text = pdf->text("-layout");
    EXPECT_THAT(text, ::testing::ContainsRegex("Aucune note saisie +- +- +-"));
    EXPECT_THAT(text, Not(HasSubstr("TOTAL GÉNÉRAL")));
    EXPECT_THAT(text, HasSubstr("Moyenne générale : 0 / 20"));
    // Zafy joins the three seeded pupils, so the rank is out of 4, behind averages of 12, 15 and
    // 12.
    EXPECT_THAT(text, HasSubstr("Rang : 4 / 4"));
    // Zafy has no first name; its place stays empty but keeps the separator, hence the double
    // underscore.
    EXPECT_EQ(saveDialog.defaultName, "Bulletins_6e_A_Zafy__1er_trimestre_2025-2026.pdf");

    // A class of one pupil printed as a class is named after the pupil too.
    pdf = printed(request({{"classId", emptyClass}}));
    EXPECT_EQ(saveDialog.defaultName, "Bulletins_CM1_Ravo_Nirina_1er_trimestre_2025-2026.pdf");
    EXPECT_THAT(pdf->text(), HasSubstr("Rang : 1 / 1"));
    (void)alone;
}

// Each field is sent in a form that detailsFromForm has to correct. The argument rules must let
// these values through, or the command would refuse them before the save.
TEST_F(ReportsCommands, EntriesAreCleanedBeforeTheyAreStoredAndPrinted) {
    const std::string appreciation = "  Élève sérieuse et appliquée.  ";
    const auto pdf = printed(request({{"individual", true}, {"enrollmentId", andria},
                                      {"details", Json::array({entry(andria, {{"conduct", ""}, {"absences", "-3"},
                                                                              {"tardiness", "abc"}, {"decision", ""},
                                                                              {"generalAppreciation", appreciation}})})}}));
    const Json stored = storedDetails();
    ASSERT_EQ(stored.size(), 1u);
    // "-3" is raised to 0, "abc" reads as 0, the empty choices take their defaults, and the outer
    // spaces are gone.
    EXPECT_EQ(stored[0], (Json{{"enrollment_id", andria}, {"period", kPeriod}, {"conduct", "Bonne"}, {"absences", 0},
                               {"tardiness", 0}, {"decision", "Admis(e)"},
                               {"general_appreciation", "Élève sérieuse et appliquée."}}));
    const std::string text = pdf->text();
    EXPECT_THAT(text, HasSubstr("Assiduité : 0 absence(s) · 0 retard(s)"));
    EXPECT_THAT(text, HasSubstr("Élève sérieuse et appliquée."));
    EXPECT_THAT(text, HasSubstr("Appréciation générale"));
}

// Underlining is not visible in extracted text, so the page is rendered and its pixels are
// examined under each word.
TEST_F(ReportsCommands, TheChosenConductIsUnderlined) {
    const auto pdf = printed(request({{"individual", true}, {"enrollmentId", andria},
                                      {"details", Json::array({entry(andria, {{"conduct", "Moyenne"}})})}}));
    const auto raster = pdf->render(1, 200);
    // The height of the "Conduite" label fixes which line the three choices stand on.
    const double line = pdf->word("Conduite", 1).top;
    // Dark pixels in a thin band just under a word of the conduct line.
    auto underlined = [&](const std::string& word) {
        // "Moyenne" also occurs in "Moyenne générale", so only a word on the label's line is
        // accepted.
        PdfFile::Word box{};
        for (const auto& w : pdf->words())
            if (w.text == word && std::abs(w.top - line) < 0.5) box = w;
        // Without a match the box keeps an empty text and this fails, instead of sampling pixels
        // at a meaningless place.
        EXPECT_EQ(box.text, word);
        // Scans in small steps from just above the bottom of the word to a little below it, so the
        // exact height of the line does not matter.
        for (double y = box.bottom - 0.3; y < box.bottom + 1.2; y += 0.1) {
            const auto c = raster.colour(box.left + 2, y);
            const auto cRight = raster.colour(box.right - 2, y);
            // Both ends must be dark at the same height, which a single letter reaching below the
            // line would not achieve.
            if (c[0] < 120 && cRight[0] < 120) return true;
        }
        return false;
    };
    EXPECT_TRUE(underlined("Moyenne"));
    EXPECT_FALSE(underlined("Mauvaise"));
    EXPECT_FALSE(underlined("Bonne"));
}

// The four-line limit counts lines after wrapping, not the line breaks typed by the user.
TEST_F(ReportsCommands, ALongAppreciationPrintsItsFirstFourLines) {
    // Two lines that wrap at the width, then four lines of their own.
    std::string appreciation = "Ligne1";
    // 246 characters in one paragraph, which must take exactly two printed lines for Ligne4 to be
    // the fourth line and Ligne5 the first one dropped.
    for (int word = 0; word < 30; ++word) appreciation += " travail";
    for (int line = 3; line <= 6; ++line) appreciation += "\nLigne" + std::to_string(line);
    const auto pdf = printed(request({{"individual", true}, {"enrollmentId", andria},
                                      {"details", Json::array({entry(andria, {{"generalAppreciation", appreciation}})})}}));
    const std::string text = pdf->text();
    EXPECT_THAT(text, HasSubstr("Ligne1"));
    EXPECT_THAT(text, HasSubstr("Ligne4"));
    EXPECT_THAT(text, Not(HasSubstr("Ligne5")));
    EXPECT_THAT(text, Not(HasSubstr("Ligne6")));
}

// When the grades fill the first page, the result box must move as a whole and not be split or
// cut.
TEST_F(ReportsCommands, ALongGradeTableMovesTheResultBoxToANewPage) {
    // Together with the seeded mathematics grade this makes 17 rows for Andria.
    for (int n = 1; n <= 16; ++n) addGrade(andria, school.subject(year, "Matière " + std::string(n < 10 ? "0" : "") + std::to_string(n)), 10, 1);
    const auto pdf = printed(request({{"individual", true}, {"enrollmentId", andria}}));
    EXPECT_THAT(pdf->info(), HasSubstr("Pages:           2"));
    const std::string second = pdf->pageText(2);
    // The continuation page repeats the title with the pupil's name, so a loose sheet can still be
    // matched.
    EXPECT_THAT(second, HasSubstr("BULLETIN DE NOTES - Andria Hery"));
    // 172 / 17 = 10.1176…, shown with two decimals.
    EXPECT_THAT(second, HasSubstr("Moyenne générale : 10,12 / 20"));  // (16 × 10 + 12) / 17
    EXPECT_THAT(second, HasSubstr("Page 2 / 2"));
    // The box must not be drawn on both pages.
    EXPECT_THAT(pdf->pageText(1), Not(HasSubstr("Moyenne générale")));
    EXPECT_THAT(pdf->pageText(1), HasSubstr("Page 1 / 2"));
    const auto heading = pdf->word("BULLETIN", 2);
    // The continuation heading starts at the left margin.
    EXPECT_NEAR(heading.left, 14, 0.5);
}

// On a closed year the stored entries win over whatever the page sends.
TEST_F(ReportsCommands, AClosedYearPrintsItsStoredEntriesAndWritesNothing) {
    // The fixed old `updated_at` makes any rewrite visible, even one that stores the same values.
    insert("INSERT INTO report_card_details (academic_year_id, enrollment_id, period, conduct, absences, decision, "
           "general_appreciation, updated_at) VALUES ($1,$2,$3,'Mauvaise',7,'Non admis(e)','Peut mieux faire','2025-01-01 00:00:00')",
           Json::array({year, be, kPeriod}));
    // Closed only after the year's rows are in place.
    school.closeYear(year);
    const Json before = rows("SELECT * FROM report_card_details");
    // The page claims 1 absence for Be; the report card must still show the stored 7.
    const auto pdf = printed(request({{"details", Json::array({entry(be, {{"absences", 1}}), entry(andria)})}}));
    EXPECT_EQ(rows("SELECT * FROM report_card_details"), before);
    // Be is second in name order, hence page 2.
    const std::string bePage = pdf->pageText(2);
    EXPECT_THAT(bePage, HasSubstr("Décision : Non admis(e)"));
    EXPECT_THAT(bePage, HasSubstr("Assiduité : 7 absence(s) · 0 retard(s)"));
    EXPECT_THAT(bePage, HasSubstr("Peut mieux faire"));
    EXPECT_THAT(pdf->pageText(1), HasSubstr("Décision : Admis(e)"));  // no row: the defaults
}

// Saving the entries comes before the dialog, so cancelling gives up the file but not what was
// typed.
TEST_F(ReportsCommands, ACancelledDialogWritesNoFileButKeepsTheEntries) {
    // An empty answer stands for a cancelled dialog.
    saveDialog.answer.reset();
    const shell::Outcome outcome = generate(request({{"details", Json::array({entry(andria, {{"absences", 3}})})}}));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // Cancelling is a successful outcome with the value false, not an error.
    EXPECT_EQ(outcome.value, false);
    EXPECT_EQ(saveDialog.calls, 1);
    // One entry was sent, but the whole class was to be printed, so all three pupils have a row.
    EXPECT_EQ(storedDetails().size(), 3u);
    EXPECT_EQ(count("SELECT absences FROM report_card_details WHERE enrollment_id=$1", Json::array({andria})), 3);
}

// Each case changes a valid request just enough to meet one refusal; the first two also lack a
// year, which shows which message takes precedence.
TEST_F(ReportsCommands, RefusalsComeBeforeAnyDocument) {
    // Gives the old class a pupil, so its refusal cannot come from the class being empty.
    enrol(oldClass, "M-9", "Vola", "", "", "", otherYear);
    struct Case {
        Json changes;
        std::string error;
    } cases[] = {
        {{{"classId", nullptr}, {"yearId", nullptr}}, "Sélectionnez une classe."},
        {{{"individual", true}, {"yearId", nullptr}}, "Sélectionnez un élève."},
        {{{"yearId", nullptr}}, "Activez d’abord une année scolaire."},
        {{{"yearId", 999}}, "Activez d’abord une année scolaire."},
        {{{"classId", oldClass}}, "Classe introuvable pour l’année scolaire sélectionnée."},
        {{{"classId", 999}}, "Classe introuvable pour l’année scolaire sélectionnée."},
        {{{"classId", classB}, {"yearId", otherYear}}, "Classe introuvable pour l’année scolaire sélectionnée."},
        {{{"classId", emptyClass}}, "Cette classe ne contient aucun élève inscrit."},
        {{{"individual", true}, {"enrollmentId", other}}, "Aucun élève ne correspond à la sélection."},
    };
    // The dialog would accept a file, so a document produced by mistake would leave a trace on
    // disk.
    saveDialog.answer = dir / "never.pdf";
    for (const Case& c : cases) {
        const shell::Outcome outcome = generate(request(c.changes));
        EXPECT_FALSE(outcome.ok) << c.changes.dump();
        EXPECT_EQ(outcome.error, c.error) << c.changes.dump();
    }
    // The refusals must come before the user is asked where to save.
    EXPECT_EQ(saveDialog.calls, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "never.pdf"));
    // Nothing was written for a pupil of another class or year.
    EXPECT_EQ(count("SELECT COUNT(*) FROM report_card_details"), 0);
}

// Without a settings row the document falls back to a generic school name, both on the page and as
// the PDF's author, and leaves out the NIF line.
TEST_F(ReportsCommands, ASchoolWithoutSettingsRowIsCalledMonEtablissement) {
    insert("DELETE FROM school_settings");
    const auto pdf = printed(request({{"individual", true}, {"enrollmentId", andria}}));
    EXPECT_THAT(pdf->text(), HasSubstr("Mon établissement"));
    EXPECT_THAT(pdf->info(), ::testing::ContainsRegex("Author: +Mon établissement"));
    EXPECT_THAT(pdf->text(), Not(HasSubstr("NIF")));
}

}  // namespace
}  // namespace tavelune::school
