/*
 * Prints the pupil list through its command against a real database and checks the text, page
 * count and word positions of the saved PDF. PupilList adds a small school and an argument builder
 * to the shared fixture. Cases that expect a document call printed, which saves and rereads the
 * file; those that expect a refusal call refused, which also checks that no dialog opened. The
 * layout cases depend on exact row counts, so a change of font size, padding or header height can
 * upset them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "school/documents/sample_images_test_support.hpp"
#include "school/screens/students/documents/pupil_documents_test_support.hpp"

namespace tavelune::school::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using pdf::testing::countOf;

// Tests call enrolSchool themselves, so the layout and refusal cases can start with classes but no
// pupils.
struct PupilList : PupilDocuments {
    // Three girls and boys over two classes, one pupil without a gender, one of another year.
    void enrolSchool() {
        // Birthdays a day apart, on the year's closing day and the day after it, show both sides
        // of the age count.
        enrol(classA, "M-3", "Rasoa", "Lalao", {{"gender", "Féminin"}, {"birth_date", "2014-07-15"},
                                              {"guardian_name", "Rabe Paul"}, {"guardian_phone", "034 11 222 33"}});
        enrol(classA, "M-1", "Andry", "Hery", {{"gender", "Masculin"}, {"birth_date", "2014-07-16"},
                                             {"guardian_phone", "032 00 000 01"}});
        enrol(classA, "M-2", "Fara", "Nomena", {{"gender", "Féminin"}, {"birth_date", "2026-08-01"}});
        enrol(classA, "M-4", "Zo", "", {{"gender", ""}});
        enrol(classB, "M-5", "Bema", "Soa", {{"gender", "Féminin"}, {"birth_date", "2013-01-01"}});
        enrol(oldClass, "M-9", "Ancien", "Élève", {{"gender", "Féminin"}}, otherYear);
    }
    static Json list(std::int64_t yearId, Json classId, const std::string& gender) {
        return {{"yearId", yearId}, {"classId", std::move(classId)}, {"gender", gender}};
    }
};

TEST_F(PupilList, OneClassAndOneGenderKeepOnlyThoseGirls) {
    enrolSchool();
    const auto pdf = printed("pupilDocuments.list", list(year, classA, "Féminin"));
    EXPECT_EQ(saveDialog.defaultName, "Liste_eleves_6e_A_Féminin_2025-2026.pdf");
    const std::string text = pdf->text();
    EXPECT_THAT(text, HasSubstr("LISTE DES ÉLÈVES"));
    EXPECT_THAT(text, HasSubstr("6e A · Féminin · Année 2025-2026"));
    EXPECT_THAT(text, HasSubstr("Fara Nomena"));
    EXPECT_THAT(text, HasSubstr("Rasoa Lalao"));
    // Andry and Zo are left out by gender, Bema by class and Ancien by year.
    for (const char* left : {"Andry", "Zo", "Bema", "Ancien"}) EXPECT_THAT(text, Not(HasSubstr(left)));
    EXPECT_THAT(text, HasSubstr("Effectif total : 2"));
    EXPECT_EQ(pageCount(*pdf), 1);
    expectA4Pages(*pdf);
    expectPageNumbers(*pdf);
}

TEST_F(PupilList, TheWholeSchoolIsSortedByClassThenNameAndNumberedThroughout) {
    enrolSchool();
    const auto pdf = printed("pupilDocuments.list", list(year, nullptr, ""));
    EXPECT_EQ(saveDialog.defaultName, "Liste_eleves_Toutes_les_classes_Tous_sexes_2025-2026.pdf");
    // With -layout poppler keeps the cells of a table row on one text line, which rowOf relies on.
    const std::string text = pdf->text("-layout");
    EXPECT_THAT(text, HasSubstr("Toutes les classes · Tous sexes · Année 2025-2026"));
    EXPECT_THAT(text, HasSubstr("Effectif total : 5"));
    EXPECT_THAT(text, Not(HasSubstr("Ancien")));

    // Each body row: number, matricule, name, gender, age at the year's end, class, contact.
    auto rowOf = [&](const std::string& matricule) {
        const auto at = text.find(matricule);
        EXPECT_NE(at, std::string::npos) << matricule;
        // On the first line rfind finds nothing, and npos + 1 wraps to 0, the start of the text.
        const auto begin = text.rfind('\n', at) + 1;
        std::string line = text.substr(begin, text.find('\n', at) - begin);
        // Leading blanks are dropped and runs of blanks become one, so the expected rows do not
        // depend on column widths; an empty cell leaves no trace.
        std::string squeezed;
        for (char c : line)
            if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
        return squeezed;
    };
    // 5e A sorts before 6e A, which puts Bema first; inside 6e A the last names decide, not the
    // matricules.
    EXPECT_EQ(rowOf("M-5"), "1 M-5 Bema Soa Féminin 13 5e A -");
    EXPECT_EQ(rowOf("M-1"), "2 M-1 Andry Hery Masculin 11 6e A 032 00 000 01");
    EXPECT_EQ(rowOf("M-2"), "3 M-2 Fara Nomena Féminin 6e A -");  // born after the year's end: no age
    EXPECT_EQ(rowOf("M-3"), "4 M-3 Rasoa Lalao Féminin 12 6e A Rabe Paul · 034 11 222 33");
    EXPECT_EQ(rowOf("M-4"), "5 M-4 Zo - 6e A -");  // no gender, no birth date
}

TEST_F(PupilList, AGenderFilterLeavesOutPupilsWithoutAGender) {
    enrolSchool();
    // Zo is in the same class, but an empty gender is not equal to "Masculin".
    const std::string text = printed("pupilDocuments.list", list(year, classA, "Masculin"))->text();
    EXPECT_THAT(text, HasSubstr("Andry Hery"));
    EXPECT_THAT(text, Not(HasSubstr("Zo")));
    EXPECT_THAT(text, HasSubstr("Effectif total : 1"));
}

TEST_F(PupilList, ALongListRunsOverPagesWithItsHeadRepeatedAndTheTotalBelowTheLastRow) {
    for (int i = 0; i < 70; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        enrol(i % 2 ? classA : classB, "ELV-" + n, "Nom" + n, "Prénom");
    }
    const auto pdf = printed("pupilDocuments.list", list(year, nullptr, ""));
    const int pages = pageCount(*pdf);
    ASSERT_GE(pages, 2);
    expectA4Pages(*pdf);
    expectPageNumbers(*pdf);
    for (int k = 1; k <= pages; ++k) {
        const std::string page = pdf->pageText(k);
        // One head on every page, the last included, also means that the total did not land on a
        // page without rows here.
        EXPECT_EQ(countOf(page, "Responsable / Contact"), 1) << "head on page " << k;
        EXPECT_EQ(countOf(page, "LISTE DES ÉLÈVES"), k == 1 ? 1 : 0) << "band on page " << k;
    }
    const auto total = pdf->word("Effectif");
    EXPECT_EQ(total.page, pages);
    // Only rows of the last page count, as positions start again from the top on each page.
    double lastRowBottom = 0;
    for (const auto& w : pdf->words())
        if (w.page == pages && w.text.starts_with("ELV-")) lastRowBottom = std::max(lastRowBottom, w.bottom);
    EXPECT_GT(total.top, lastRowBottom);
    // The baseline is at 276 at the lowest; the extra millimetre leaves room for the part of the
    // word box below it.
    EXPECT_LE(total.bottom, 277.0);
    EXPECT_THAT(pdf->text(), HasSubstr("Effectif total : 70"));
}

TEST_F(PupilList, TheTotalStandsAtY276AtTheLowest) {
    // Enough rows to end the first page's table low: the total goes no lower than 276.
    for (int i = 0; i < 28; ++i) enrol(classA, "ELV-" + std::to_string(10 + i), "Nom", "Long");
    const auto pdf = printed("pupilDocuments.list", list(year, nullptr, ""));
    ASSERT_EQ(pageCount(*pdf), 1);
    const auto total = pdf->word("Effectif");
    // The lower bound shows that these 28 rows really push the total down near its limit.
    EXPECT_GT(total.bottom, 270.0);
    EXPECT_LE(total.bottom, 277.0);
}

TEST_F(PupilList, ATotalThatWouldCoverTheLastRowGoesToAPageOfItsOwn) {
    // 29 rows end the first page's table below y 273: at y 276 the total would overlap the last row.
    for (int i = 0; i < 29; ++i) enrol(classA, "ELV-" + std::to_string(10 + i), "Nom", "Long");
    const auto pdf = printed("pupilDocuments.list", list(year, nullptr, ""));
    ASSERT_EQ(pageCount(*pdf), 2);
    // Numbers start at 10, so the 29th row is ELV-38: it has to stay on page 1 while only the
    // total moves.
    EXPECT_THAT(pdf->pageText(1), HasSubstr("ELV-38"));
    const auto total = pdf->word("Effectif");
    EXPECT_EQ(total.page, 2);
    // The baseline is at y 20 on the new page, so the word box ends just below that.
    EXPECT_LT(total.bottom, 21.0);
    EXPECT_THAT(pdf->pageText(2), Not(HasSubstr("ELV-")));
    expectPageNumbers(*pdf);
}

TEST_F(PupilList, AnEmptySelectionIsRefusedWithoutOpeningTheDialog) {
    EXPECT_EQ(refused("pupilDocuments.list", list(year, nullptr, "")), kNoPupilMatchesFilters);
    enrolSchool();
    EXPECT_EQ(refused("pupilDocuments.list", list(year, classB, "Masculin")), kNoPupilMatchesFilters);
    // Rows are selected by year first, so a class of the other year matches none of them.
    EXPECT_EQ(refused("pupilDocuments.list", list(year, oldClass, "")), kNoPupilMatchesFilters);
    EXPECT_EQ(refused("pupilDocuments.list", {{"yearId", nullptr}}), kNoPupilMatchesFilters);
    // No year has this id, so viewedYear passes on the id alone and the query returns no rows.
    EXPECT_EQ(refused("pupilDocuments.list", list(999, nullptr, "")), kNoPupilMatchesFilters);
}

TEST_F(PupilList, ACancelledDialogWritesNothingAndAnswersFalse) {
    enrolSchool();
    // Without an answer the dialog counts as cancelled, which is a successful command with the
    // value false, not an error.
    saveDialog.answer.reset();
    const shell::Outcome outcome = run("pupilDocuments.list", list(year, nullptr, ""));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.value, false);
    EXPECT_EQ(saveDialog.calls, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "document.pdf"));
}

TEST_F(PupilList, AClosedYearGivesTheSameDocument) {
    enrolSchool();
    insert("UPDATE academic_years SET status='closed',is_active=0 WHERE id=$1", Json::array({year}));
    EXPECT_THAT(printed("pupilDocuments.list", list(year, nullptr, ""))->text(), HasSubstr("Effectif total : 5"));
}

TEST_F(PupilList, TheSchoolLogoIsDrawnAndPupilPhotosAreNot) {
    enrol(classA, "M-1", "Andry", "Hery", {{"photo_data", pdf::testing::kRedJpeg}});
    // The pupil has a stored photo, so a count of 0 shows that the list leaves it out.
    EXPECT_EQ(imageLines(*printed("pupilDocuments.list", list(year, nullptr, ""))), 0);
    insert("UPDATE school_settings SET logo_data=$1,name='EPP Ambohitra',address='Lot 4' WHERE id=1",
           Json::array({pdf::testing::kBluePng}));
    const auto pdf = printed("pupilDocuments.list", list(year, nullptr, ""));
    EXPECT_EQ(imageLines(*pdf), 1);
    EXPECT_THAT(pdf->text(), HasSubstr("EPP Ambohitra"));
}

TEST_F(PupilList, ArgumentsOfTheWrongTypeAndAMissingSessionAreRefused) {
    enrolSchool();
    // The class is given by name where an integer id is declared, so the argument check refuses it
    // and names the argument.
    EXPECT_THAT(refused("pupilDocuments.list", {{"yearId", year}, {"classId", "6e A"}}), HasSubstr("invalid args `classId`"));
    // These arguments printed a list in other tests; only the session that Access::SignedIn
    // requires is gone.
    session.signOut();
    EXPECT_THAT(refused("pupilDocuments.list", list(year, nullptr, "")), Not(HasSubstr("Effectif")));
}

}  // namespace
}  // namespace tavelune::school::testing
