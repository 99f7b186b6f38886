/*
 * Prints record sheets through the `pupilDocuments.record` command and checks the text, positions
 * and page breaks of the resulting PDF. The fixture enrols a pupil with a full identity and offers
 * short helpers that insert grades and attendance straight into the database. Expected rows are
 * compared as whole lines with their blanks squeezed, which ties each value to its row without
 * depending on column widths. One large test covers the content; the others cover empty sections,
 * the page break rule, refusals and a cancelled save.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "school/documents/sample_images_test_support.hpp"
#include "school/screens/students/documents/pupil_documents_test_support.hpp"

namespace tavelune::school::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using pdf::testing::countOf;

struct PupilRecord : PupilDocuments {
    std::int64_t pupil = 0;

    void SetUp() override {
        PupilDocuments::SetUp();
        // Every identity field the sheet prints from these is filled, and a photo is stored too,
        // so a test can prove that it stays off the sheet.
        pupil = enrol(classA, "ELV-0001", "Rakoto", "Hery",
                      {{"gender", "Masculin"}, {"birth_date", "2014-03-09"}, {"birth_place", "Antsirabe"},
                       {"address", "Lot II A 12"}, {"guardian_name", "Rabe Paul"}, {"guardian_phone", "034 11 222 33"},
                       {"photo_data", pdf::testing::kRedJpeg}});
    }
    std::int64_t subject(const std::string& name) {
        return school.subject(year, name);
    }
    // The grade goes to the fixture's pupil and year; leaving out the appreciation stores an empty
    // text, not null.
    void grade(std::int64_t subjectId, const std::string& period, double score, double coefficient,
               const std::string& appreciation = "") {
        insert("INSERT INTO grades (academic_year_id,enrollment_id,subject_id,period,score,coefficient,appreciation) "
               "VALUES ($1,$2,$3,$4,$5,$6,$7)",
               Json::array({year, pupil, subjectId, period, score, coefficient, appreciation}));
    }
    void attendance(const std::string& date, const std::string& status) {
        insert("INSERT INTO student_attendance (academic_year_id,enrollment_id,attendance_date,status) VALUES ($1,$2,$3,$4)",
               Json::array({year, pupil, date, status}));
    }
    // Takes Json so that the refusal tests can pass null for either id.
    static Json record(Json yearId, Json enrollmentId) {
        return {{"yearId", std::move(yearId)}, {"enrollmentId", std::move(enrollmentId)}};
    }
    // The lines of the text that hold `needle`, blanks squeezed.
    static std::vector<std::string> linesWith(const std::string& text, const std::string& needle) {
        std::vector<std::string> found;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.find(needle) == std::string::npos) continue;
            std::string squeezed;
            // A blank is kept only after a non-blank character, which drops leading blanks and
            // shortens runs; the loop below removes the one that may remain at the end. "  Sexe
            // -  " becomes "Sexe -".
            for (char c : line)
                if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
            while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
            found.push_back(squeezed);
        }
        return found;
    }
};

TEST_F(PupilRecord, HoldsTheIdentityGradesAttendanceActivitiesPaymentsAndRules) {
    const std::int64_t maths = subject("Mathématiques"), french = subject("Français");
    // The grades go in out of order, by period and by subject, so the sorted output must come from
    // the query.
    grade(maths, "2e trimestre", 14, 3, "Bien");
    grade(french, "1er trimestre", 12.5, 2, "Peut mieux faire");
    grade(maths, "1er trimestre", 9, 3);
    // Two of the four days share a status, so a correct count differs from a mere list of the
    // days.
    for (const auto& [date, status] : std::vector<std::pair<std::string, std::string>>{
             {"2025-10-01", "present"}, {"2025-10-02", "present"}, {"2025-10-03", "absent"}, {"2025-10-04", "late"}})
        attendance(date, status);
    const std::int64_t choir = insert(
        "INSERT INTO activities (academic_year_id,name,category,start_date,end_date) VALUES ($1,'Chorale','Culture','2025-10-01','2026-06-30')",
        Json::array({year}));
    // Has neither category nor end date, so its row should shrink to the name and the start date.
    const std::int64_t chess = insert(
        "INSERT INTO activities (academic_year_id,name,start_date) VALUES ($1,'Échecs','2025-11-05')", Json::array({year}));
    for (std::int64_t activity : {choir, chess})
        insert("INSERT INTO activity_enrollments (activity_id,enrollment_id) VALUES ($1,$2)", Json::array({activity, pupil}));
    const std::int64_t fee = insert(
        "INSERT INTO payment_fee_types (academic_year_id,class_id,name,amount,frequency) VALUES ($1,$2,'Écolage',25000,'mensuel')",
        Json::array({year, classA}));
    // Used by one payment below that has no fee type and no activity, to show that this name does
    // not reach the sheet.
    const std::int64_t legacy = insert(
        "INSERT INTO payment_categories (academic_year_id,name) VALUES ($1,'Ancienne cotisation')", Json::array({year}));
    // The receipt comes before the method in the parameters but after it in the column list, and
    // the array below follows the columns.
    auto pay = [&](const std::string& date, Json feeType, Json activity, Json category, const std::string& month,
                   double amount, const std::string& receipt, const std::string& method) {
        insert("INSERT INTO payments (academic_year_id,enrollment_id,class_id,fee_type_id,activity_id,category_id,"
               "payment_date,period_month,amount,method,receipt_number) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11)",
               Json::array({year, pupil, classA, feeType, activity, category, date, month, amount, method, receipt}));
    };
    // REC-1 and REC-3 share a date, so their order on the sheet depends on the id alone.
    pay("2025-10-05", fee, nullptr, nullptr, "2025-10", 25000, "REC-1", "Espèces");
    // Paid for an activity and without a month, so the label is the bare activity name. The amount
    // checks both the thousands separators and the decimal comma.
    pay("2025-11-02", nullptr, choir, nullptr, "", 1234567.5, "REC-2", "Mobile Money");
    pay("2025-10-05", fee, nullptr, nullptr, "2025-11", 25000, "REC-3", "Chèque");
    pay("2025-09-20", nullptr, nullptr, legacy, "", 5000, "REC-0", "Virement");
    // The rules are inserted against their position numbers, so "Horaires" with 1 has to be
    // printed before "Tenue" with 2. The empty text of "Horaires" should come out as a dash.
    addRule("Tenue", "Uniforme obligatoire.", 2);
    addRule("Horaires", "", 1);

    const auto pdf = printed("pupilDocuments.record", record(year, pupil));
    EXPECT_EQ(saveDialog.defaultName, "Fiche_eleve_Rakoto_Hery_2025-2026.pdf");
    expectA4Pages(*pdf);
    expectPageNumbers(*pdf);
    EXPECT_EQ(imageLines(*pdf), 0) << "the pupil's photo is not part of the sheet";
    const std::string text = pdf->text("-layout");
    EXPECT_THAT(text, HasSubstr("FICHE COMPLÈTE DE L'ÉLÈVE"));
    EXPECT_THAT(text, HasSubstr("6e A · Année scolaire 2025-2026"));

    EXPECT_THAT(linesWith(text, "Matricule"), ElementsAre("Matricule ELV-0001"));
    EXPECT_THAT(linesWith(text, "Nom et prénom(s)"), ElementsAre("Nom et prénom(s) Rakoto Hery"));
    EXPECT_THAT(linesWith(text, "Naissance"), ElementsAre("Naissance 2014-03-09 à Antsirabe"));
    EXPECT_THAT(linesWith(text, "Adresse"), ElementsAre("Adresse Lot II A 12"));
    EXPECT_THAT(linesWith(text, "Téléphone"), ElementsAre("Téléphone 034 11 222 33"));
    EXPECT_THAT(linesWith(text, "Inscription"), ElementsAre("Inscription 2025-09-02"));
    EXPECT_THAT(linesWith(text, "Classe / salle"), ElementsAre("Classe / salle 6e A / Salle 3"));

    // Grades by period as text, then subject; attendance statuses in ascending order of the stored value.
    EXPECT_THAT(linesWith(text, "trimestre"),
                ElementsAre("1er trimestre Français 12,5/20 2 Peut mieux faire", "1er trimestre Mathématiques 9/20 3",
                            "2e trimestre Mathématiques 14/20 3 Bien"));
    // The section title holds "absences" and not "absent", so the status row is the one line that
    // matches.
    EXPECT_THAT(linesWith(text, "absent"), ElementsAre("absent 1"));
    // Gives the first occurrence in the whole text, which is enough to compare the order of the
    // rows.
    const auto statusAt = [&](const char* status) { return text.find(status); };
    EXPECT_LT(statusAt("absent"), statusAt("late"));
    EXPECT_LT(statusAt("late"), statusAt("present"));
    EXPECT_THAT(linesWith(text, "present"), ElementsAre("present 2"));
    // The name appears twice: in the activities table and as the label of the payment made for
    // that activity.
    EXPECT_THAT(linesWith(text, "Chorale"), ElementsAre("Chorale Culture 2025-10-01 - 2026-06-30",
                                                        "2025-11-02 REC-2 Chorale Mobile Money 1.234.567,5 Ar"));
    EXPECT_THAT(linesWith(text, "Échecs"), ElementsAre("Échecs 2025-11-05"));
    // Payments newest first, then the latest line first; the legacy category is not read.
    EXPECT_THAT(linesWith(text, "REC-"),
                ElementsAre("2025-11-02 REC-2 Chorale Mobile Money 1.234.567,5 Ar",
                            "2025-10-05 REC-3 Écolage - novembre 2025 Chèque 25.000 Ar",
                            "2025-10-05 REC-1 Écolage - octobre 2025 Espèces 25.000 Ar",
                            "2025-09-20 REC-0 Paiement Virement 5.000 Ar"));
    EXPECT_THAT(text, HasSubstr("Discipline et règlement de l'école"));
    EXPECT_LT(text.find("Horaires"), text.find("Tenue"));
    EXPECT_THAT(linesWith(text, "Horaires"), ElementsAre("Horaires -"));
    EXPECT_THAT(linesWith(text, "Tenue"), ElementsAre("Tenue Uniforme obligatoire."));
    // With data in all five sections, the placeholder row must not show up anywhere.
    EXPECT_THAT(text, Not(HasSubstr("Aucune donnée")));
}

TEST_F(PupilRecord, SectionsWithoutRowsSayAucuneDonnee) {
    // An empty first name, no guardian and no optional details, to exercise the dashes and the
    // missing parts.
    const std::int64_t bare = enrol(classB, "ELV-0002", "Zo", "", {});
    const auto pdf = printed("pupilDocuments.record", record(year, bare));
    // One of the two underscores separates the name from the year; the other is what the empty
    // first name leaves behind.
    EXPECT_EQ(saveDialog.defaultName, "Fiche_eleve_Zo__2025-2026.pdf");
    const std::string text = pdf->text("-layout");
    EXPECT_EQ(countOf(text, "Aucune donnée"), 5);  // grades, attendance, activities, payments, rules
    for (const char* title : {"Notes déjà saisies", "Présences et absences", "Activités parascolaires", "Paiements",
                              "Discipline et règlement de l'école"})
        EXPECT_THAT(text, HasSubstr(title));
    EXPECT_THAT(linesWith(text, "Sexe"), ElementsAre("Sexe -"));
    EXPECT_THAT(linesWith(text, "Naissance"), ElementsAre("Naissance -"));
    EXPECT_THAT(linesWith(text, "Responsable"), ElementsAre("Responsable -"));
    // This class has no room, so the slash must be missing too.
    EXPECT_THAT(linesWith(text, "Classe / salle"), ElementsAre("Classe / salle 5e A"));
    // The four empty sections fill the first page; the rules would start below y 235.
    EXPECT_EQ(pageCount(*pdf), 2);
    // The position of a title's first word tells on which page its section begins.
    EXPECT_EQ(pdf->word("Paiements").page, 1);
    EXPECT_EQ(pdf->word("Discipline").page, 2);
    expectPageNumbers(*pdf);
}

TEST_F(PupilRecord, ASectionThatWouldStartBelow235StartsAtTheTopOfANewPage) {
    // Numbering from 10 to 21 keeps the names at two digits, so sorting them as text matches their
    // number. Twelve rows are enough to push the next section past the limit.
    for (int i = 0; i < 12; ++i) grade(subject("Matière " + std::to_string(10 + i)), "1er trimestre", 10, 1);
    const auto pdf = printed("pupilDocuments.record", record(year, pupil));
    ASSERT_GE(pageCount(*pdf), 2);
    const auto gradesTitle = pdf->word("Notes");
    EXPECT_EQ(gradesTitle.page, 1);
    const auto attendanceTitle = pdf->word("Présences");
    EXPECT_EQ(attendanceTitle.page, 2);
    // The bottom of the word is checked within a range around 20, because the letters' box does
    // not end exactly on the baseline.
    EXPECT_GT(attendanceTitle.bottom, 17.0);
    EXPECT_LT(attendanceTitle.bottom, 21.0);  // baseline at y 20
    // The sheet's header band belongs to the first page and is not repeated on the pages that
    // follow.
    EXPECT_EQ(countOf(pdf->pageText(2), "FICHE COMPLÈTE"), 0);
    expectPageNumbers(*pdf);
}

TEST_F(PupilRecord, NoPupilOrAPupilOfAnotherYearIsRefused) {
    const std::int64_t elsewhere = enrol(oldClass, "ELV-0009", "Ancien", "Élève", {}, otherYear);
    EXPECT_EQ(refused("pupilDocuments.record", record(year, nullptr)), kChoosePupil);
    EXPECT_EQ(refused("pupilDocuments.record", record(nullptr, pupil)), kChoosePupil);
    // Missing keys must give the same answer as keys set to null.
    EXPECT_EQ(refused("pupilDocuments.record", Json::object()), kChoosePupil);
    EXPECT_EQ(refused("pupilDocuments.record", record(year, elsewhere)), kPupilNotInYear);
    // Ids that are present but match nothing count as a pupil outside the year, not as a missing
    // choice.
    EXPECT_EQ(refused("pupilDocuments.record", record(year, 9999)), kPupilNotInYear);
    EXPECT_EQ(refused("pupilDocuments.record", record(9999, pupil)), kPupilNotInYear);
}

TEST_F(PupilRecord, ACancelledDialogAnswersFalse) {
    // An empty answer plays the part of a user who closes the dialog without choosing a file.
    saveDialog.answer.reset();
    const shell::Outcome outcome = run("pupilDocuments.record", record(year, pupil));
    // Cancelling is a normal outcome with the value false, not an error, so both are checked.
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.value, false);
    // The dialog was still offered the usual name, so the cancellation happened at the save step
    // and not earlier.
    EXPECT_EQ(saveDialog.defaultName, "Fiche_eleve_Rakoto_Hery_2025-2026.pdf");
}

}  // namespace
}  // namespace tavelune::school::testing
