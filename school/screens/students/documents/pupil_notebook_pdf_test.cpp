/*
 * Prints notebooks through the `pupilDocuments.notebook` command and checks the text read back
 * from the PDF, page by page. The fixture enrols one pupil, builds the command's arguments and
 * reduces the pages after the cover to a list of template titles, so the order of templates can be
 * compared in one assertion. The tests go through template rotation, the fallback template, the
 * rules on the cover, the limits of the page count and the refused requests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "school/screens/students/documents/pupil_documents_test_support.hpp"

namespace tavelune::school::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using pdf::testing::countOf;

// The printed titles are written out again here, so changing one in the generator makes these
// tests fail.
constexpr const char* kMessages = "CORRESPONDANCE ÉCOLE - FAMILLE";
constexpr const char* kAbsences = "ABSENCES ET RETARDS";
constexpr const char* kHomework = "TRAVAIL ET COMPORTEMENT";
constexpr const char* kMeetings = "RENDEZ-VOUS ET SUIVI";
constexpr const char* kRulesHead = "Discipline et règlement de l'école";

struct Notebook : PupilDocuments {
    std::int64_t pupil = 0;

    void SetUp() override {
        // Runs first because the enrolment below uses the class it prepares.
        PupilDocuments::SetUp();
        pupil = enrol(classA, "ELV-0001", "Rakoto", "Hery", {{"guardian_name", "Rabe Paul"}});
    }
    // Both values are Json rather than typed, so a test can send null, text or a fraction as the
    // page count.
    Json notebook(Json pageCount, Json sections) const {
        return {{"yearId", year}, {"enrollmentId", pupil}, {"pageCount", std::move(pageCount)}, {"sections", std::move(sections)}};
    }
    // The template title of each ruled page, page 2 onwards ("" for a page with none).
    static std::vector<std::string> ruledTitles(const PdfFile& pdf) {
        std::vector<std::string> titles;
        for (int k = 2; k <= pageCount(pdf); ++k) {
            const std::string page = pdf.pageText(k);
            // Starts empty for each page, so a page without a title leaves "" in the list instead
            // of shifting the later entries.
            std::string found;
            for (const char* title : {kMessages, kAbsences, kHomework, kMeetings})
                if (page.find(title) != std::string::npos) found = title;
            titles.push_back(found);
        }
        return titles;
    }
};

TEST_F(Notebook, TwelvePagesOfTwoTemplatesFollowOneAnotherAfterTheCover) {
    // The sections are sent in the opposite order to the templates, so the result shows that the
    // request's order is ignored.
    const auto pdf = printed("pupilDocuments.notebook", notebook(12, {"homework", "messages"}));
    EXPECT_EQ(saveDialog.defaultName, "Carnet_correspondance_Rakoto_Hery_12_pages.pdf");
    ASSERT_EQ(pageCount(*pdf), 12);
    expectA4Pages(*pdf);
    expectPageNumbers(*pdf);

    const std::string cover = pdf->pageText(1, "-layout");
    EXPECT_THAT(cover, HasSubstr("CARNET DE CORRESPONDANCE"));
    EXPECT_THAT(cover, HasSubstr("Rakoto Hery · 6e A · 2025-2026"));
    EXPECT_THAT(cover, HasSubstr("ELV-0001"));
    EXPECT_THAT(cover, HasSubstr("Rabe Paul"));
    EXPECT_THAT(cover, Not(HasSubstr(kRulesHead)));

    std::vector<std::string> expected;
    // Page 2 has index 0 and page 3 index 1, so with two templates the even pages are messages and
    // the odd ones homework.
    for (int page = 2; page <= 12; ++page) expected.push_back(page % 2 == 0 ? kMessages : kHomework);
    EXPECT_EQ(ruledTitles(*pdf), expected);
    const std::string ruled = pdf->pageText(3);
    EXPECT_THAT(ruled, HasSubstr("Rakoto Hery · 6e A"));
    for (const char* column : {"Date", "Travail / observation", "Suite donnée", "Signature"})
        EXPECT_THAT(ruled, HasSubstr(column));
}

TEST_F(Notebook, TheChosenTemplatesKeepTheirOwnOrder) {
    const auto pdf = printed("pupilDocuments.notebook", notebook(6, {"meetings", "absences", "messages", "homework"}));
    // Five ruled pages share four templates: page 6 has index 4, and 4 % 4 = 0 brings back the
    // first one.
    EXPECT_EQ(ruledTitles(*pdf), (std::vector<std::string>{kMessages, kAbsences, kHomework, kMeetings, kMessages}));
    const std::string absences = pdf->pageText(3);
    for (const char* column : {"Motif / justification", "Durée", "Visa"}) EXPECT_THAT(absences, HasSubstr(column));
}

TEST_F(Notebook, NothingTickedGivesSchoolFamilyPagesAndOnlyRulesPutsTheRulesOnTheCover) {
    // The rule exists before the first print, so its absence from that cover comes from the choice
    // of sections and not from an empty table.
    addRule("Tenue", "Uniforme obligatoire.", 1);
    const auto plain = printed("pupilDocuments.notebook", notebook(3, Json::array()));
    EXPECT_THAT(plain->pageText(1), Not(HasSubstr(kRulesHead)));
    EXPECT_EQ(ruledTitles(*plain), (std::vector<std::string>{kMessages, kMessages}));

    // "rules" affects the cover and matches no template, so the ruled pages fall back to the
    // school-family one.
    const auto ruled = printed("pupilDocuments.notebook", notebook(3, {"rules"}));
    const std::string cover = ruled->pageText(1);
    EXPECT_THAT(cover, HasSubstr("Discipline et règlement de"));  // the head cell wraps
    EXPECT_THAT(cover, HasSubstr("Uniforme obligatoire."));
    EXPECT_EQ(ruledTitles(*ruled), (std::vector<std::string>{kMessages, kMessages}));

    // Leaves the school without rules, so the one-page notebook below must print the replacement
    // row.
    insert("DELETE FROM school_discipline_sections");
    const std::string empty = printed("pupilDocuments.notebook", notebook(1, {"rules"}))->text();
    EXPECT_THAT(empty, HasSubstr("Aucune règle enregistrée dans les paramètres de l'école."));
}

TEST_F(Notebook, ThePageCountIsAWholeNumberFrom1To100) {
    // Covers values above and below the range, text with and without a number in it, null, and a
    // fraction, which is rounded down.
    const std::vector<std::pair<Json, int>> cases = {
        {1, 1}, {500, 100}, {0, 1}, {-4, 1}, {"", 1}, {"pas un nombre", 1}, {nullptr, 1}, {"7", 7}, {2.7, 2}, {100, 100}};
    for (const auto& [asked, pages] : cases) {
        const auto pdf = printed("pupilDocuments.notebook", notebook(asked, {"messages"}));
        EXPECT_EQ(pageCount(*pdf), pages) << asked.dump();
        // The name must show the clamped count: 500 gives "100_pages", not "500_pages".
        EXPECT_EQ(saveDialog.defaultName, "Carnet_correspondance_Rakoto_Hery_" + std::to_string(pages) + "_pages.pdf")
            << asked.dump();
    }
    const auto hundred = printed("pupilDocuments.notebook", notebook(500, {"messages"}));
    EXPECT_THAT(hundred->pageText(100), HasSubstr("Page 100 / 100"));
}

TEST_F(Notebook, LongRulesRunOverTheCoverAndTheRuledPagesFollowThem) {
    std::string longText;
    // About 55 characters repeated 60 times, then used in six sections, makes nearly 20,000
    // characters, far more than the cover can hold.
    for (int i = 0; i < 60; ++i) longText += "Règle numéro " + std::to_string(i) + " à respecter en classe et dans la cour. ";
    for (int i = 0; i < 6; ++i) addRule("Section " + std::to_string(i), longText, i);
    const auto pdf = printed("pupilDocuments.notebook", notebook(4, {"rules", "messages"}));
    // The name keeps the 4 that was asked for, although the file has more pages.
    EXPECT_EQ(saveDialog.defaultName, "Carnet_correspondance_Rakoto_Hery_4_pages.pdf");
    const int pages = pageCount(*pdf);
    // Without a real overflow, the check that the extra pages hold no messages title would have
    // nothing to look at.
    ASSERT_GT(pages, 4);
    // Four pages asked for means three ruled ones, so what remains is the cover and its overflow.
    // With 9 pages in all, 1 to 6 would belong to the rules and 7 to 9 would be ruled.
    const int rulePages = pages - 3;
    for (int k = 2; k <= rulePages; ++k) EXPECT_THAT(pdf->pageText(k), Not(HasSubstr(kMessages))) << k;
    for (int k = rulePages + 1; k <= pages; ++k) EXPECT_THAT(pdf->pageText(k), HasSubstr(kMessages)) << k;
    expectPageNumbers(*pdf);
}

TEST_F(Notebook, NoPupilOrAPupilOfAnotherYearIsRefused) {
    // This enrolment does exist, but in another year, so it reaches the lookup and fails there.
    const std::int64_t elsewhere = enrol(oldClass, "ELV-0009", "Ancien", "Élève", {}, otherYear);
    EXPECT_EQ(refused("pupilDocuments.notebook", {{"yearId", year}, {"enrollmentId", nullptr}}), kChoosePupil);
    EXPECT_EQ(refused("pupilDocuments.notebook", {{"yearId", nullptr}, {"enrollmentId", pupil}}), kChoosePupil);
    EXPECT_EQ(refused("pupilDocuments.notebook", {{"yearId", year}, {"enrollmentId", elsewhere}}), kPupilNotInYear);
    // A plain string in place of the list is rejected with a message naming the argument. The
    // calls above leave out both `sections` and `pageCount` and still get as far as the pupil
    // check, so neither has to be sent.
    EXPECT_THAT(refused("pupilDocuments.notebook", {{"yearId", year}, {"enrollmentId", pupil}, {"sections", "rules"}}),
                HasSubstr("invalid args `sections`"));
}

}  // namespace
}  // namespace tavelune::school::testing
