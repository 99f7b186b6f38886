#include "school/screens/accounting/accounting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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

constexpr const char* kDirectorOnly = "Action réservée au directeur.";


// One year of a small school: two receipts (one of two lines), three expenses and three pays, plus
// a little of another year that must never count.
struct AccountingCommands : ::testing::Test, tavelune::testing::DocumentCommands {
    std::int64_t year = 0;       // 2025–2026, 2025-09-01 to 2026-07-31
    std::int64_t otherYear = 0;  // 2024–2025
    std::int64_t teacher = 0;    // Rasoa Lala


    void SetUp() override {
        registerAccountingCommands(table);
        signInAs("directeur");
        year = school.year("2025–2026", "2025-09-01", "2026-07-31", YearState::Active);
        otherYear = school.year("2024–2025", "2024-09-01", "2025-07-31");
        const std::int64_t classA = school.classIn(year, "6e A");
        const std::int64_t oldClass = school.classIn(otherYear, "CM2");
        const std::int64_t hery = school.enrolNewPupil(year, classA, "M001", "Rakoto", "Hery", "2025-09-01");
        const std::int64_t soa = school.enrolNewPupil(year, classA, "M002", "Rabe", "Soa", "2025-09-01");
        const std::int64_t oldHery = school.enrolNewPupil(otherYear, oldClass, "M003", "Randria", "Tiana", "2025-09-01");

        pay(year, hery, "batch-1", "REC-20250915-000001", "2025-09-15", 30000);
        pay(year, hery, "batch-1", "REC-20250915-000001", "2025-09-15", 20000);
        pay(year, soa, "", "REC-ANCIEN-3", "2026-03-02", 25000);  // a row from before batches
        pay(otherYear, oldHery, "batch-0", "REC-20250110-000002", "2025-01-10", 99000);

        spend(year, "2025-10-03", "Facture d’eau", 45000, "F-1");
        spend(year, "2024-01-05", "Report d’une facture", 10000, "");  // dated before its year
        spend(year, "2026-02-10", "Ramettes de papier", 60000, "");
        spend(otherYear, "2025-03-01", "Autre année", 77000, "");

        teacher = school.teacher("P-1", "Rasoa", "Lala");
        payroll(year, "2025-10", "'2025-10-31 09:00:00'", 300000);
        payroll(year, "2026-02", "NULL", 250000);                   // no saving time: dated 2026-02-01
        payroll(year, "2026-06", "'2026-08-02 10:00:00'", 100000);  // saved after the year's end
        payroll(otherYear, "2025-01", "'2025-01-31 09:00:00'", 88000);
    }

    void pay(std::int64_t inYear, std::int64_t enrollment, const std::string& batch, const std::string& number,
             const std::string& date, double amount) {
        insert("INSERT INTO payments (academic_year_id,enrollment_id,batch_id,receipt_number,payment_date,amount) "
               "VALUES ($1,$2,$3,$4,$5,$6)",
               Json::array({inYear, enrollment, batch, number, date, amount}));
    }
    void spend(std::int64_t inYear, const std::string& date, const std::string& description, double amount,
               const std::string& reference) {
        insert("INSERT INTO expenses (academic_year_id,expense_date,category,description,amount,reference) "
               "VALUES ($1,$2,'Fonctionnement',$3,$4,$5)",
               Json::array({inYear, date, description, amount, reference}));
    }
    void payroll(std::int64_t inYear, const std::string& month, const std::string& paidAtSql, double net) {
        insert("INSERT INTO payrolls (academic_year_id,teacher_id,pay_month,base_salary,gross_salary,net_salary,"
               "employer_cost,paid_at) VALUES ($1,$2,$3,$4,$4,$4,$4," + paidAtSql + ")",
               Json::array({inYear, teacher, month, net}));
    }

    Json totals(const std::string& from, const std::string& to) {
        const Json answer = ok("accounting.totals", {{"yearId", year}, {"from", from}, {"to", to}});
        EXPECT_EQ(answer.size(), 1u);
        return answer.at(0);
    }
    shell::Outcome report(Json args) { return documentDispatcher.runNow(*table.find("accounting.report"), args); }
    // Prints the report to a file and reads it back.
    std::unique_ptr<PdfFile> printed(const std::string& from, const std::string& to) {
        return savedPdf("comptabilite.pdf", [&] { return report({{"yearId", year}, {"from", from}, {"to", to}}); });
    }
};

TEST_F(AccountingCommands, SumsTheYearsRowsDatedWithinThePeriod) {
    const struct {
        std::string from, to;
        double receipts, expenses, salaries;
    } cases[] = {
        // The year's own bounds leave out the expense dated before it and the pay saved after it.
        {"2025-09-01", "2026-07-31", 75000, 105000, 550000},
        // Without bounds every row of the year counts, and only of the year.
        {"", "", 75000, 115000, 650000},
        {"2026-01-01", "", 25000, 60000, 350000},
        {"", "2026-01-31", 50000, 55000, 300000},
        // A pay without a saving time counts on the first day of its month.
        {"2026-02-01", "2026-02-01", 0, 0, 250000},
        // Both bounds are inclusive.
        {"2025-09-15", "2025-10-03", 50000, 45000, 0},
        // "Du" after "Au": no day lies in the period.
        {"2026-07-31", "2025-09-01", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Json t = totals(c.from, c.to);
        EXPECT_EQ(t["receipts"].get<double>(), c.receipts) << c.from << " " << c.to;
        EXPECT_EQ(t["expenses"].get<double>(), c.expenses) << c.from << " " << c.to;
        EXPECT_EQ(t["salaries"].get<double>(), c.salaries) << c.from << " " << c.to;
        EXPECT_EQ(t["balance"].get<double>(), c.receipts - c.expenses - c.salaries) << c.from << " " << c.to;
    }
    // Missing bounds are open bounds.
    EXPECT_EQ(ok("accounting.totals", {{"yearId", year}})[0]["salaries"].get<double>(), 650000);
}

TEST_F(AccountingCommands, ReportGivesTheSummaryAndTheThreeJournalsOfThePeriod) {
    const auto pdfFile = printed("2025-09-01", "2026-07-31");
    EXPECT_EQ(saveDialog.defaultName, "Comptabilite_2025-09-01_2026-07-31_2025_2026.pdf");
    const std::string text = pdfFile->text();
    EXPECT_THAT(text, HasSubstr("COMPTABILITÉ GÉNÉRALE"));
    EXPECT_THAT(text, HasSubstr("2025-09-01 au 2026-07-31 · 2025–2026"));
    for (const char* amount : {"75.000 Ar", "105.000 Ar", "550.000 Ar", "-580.000 Ar"}) EXPECT_THAT(text, HasSubstr(amount));
    for (const char* title : {"Recettes encaissées", "Dépenses diverses", "Paiements des personnels"})
        EXPECT_THAT(text, HasSubstr(title));

    // A receipt of two lines is one journal line with their sum; a row from before batches is its own receipt.
    EXPECT_THAT(text, HasSubstr("+ 50.000 Ar"));
    EXPECT_THAT(text, Not(HasSubstr("30.000 Ar")));
    EXPECT_THAT(text, HasSubstr("REC-20250915-000001"));
    EXPECT_THAT(text, HasSubstr("Rakoto Hery"));
    EXPECT_THAT(text, HasSubstr("REC-ANCIEN-3"));
    EXPECT_THAT(text, HasSubstr("+ 25.000 Ar"));
    // Expenses: an empty reference prints "-"; the one dated before the period is left out.
    EXPECT_THAT(text, HasSubstr("Facture d’eau"));
    EXPECT_THAT(text, HasSubstr("- 45.000 Ar"));
    EXPECT_THAT(text, HasSubstr("Ramettes de papier"));
    EXPECT_THAT(text, Not(HasSubstr("Report d’une facture")));
    // Salaries: the month as reference, dated by the saving day or the month's first day; a pay
    // saved after the period is left out although its month lies inside it.
    EXPECT_THAT(text, HasSubstr("2025-10-31"));
    EXPECT_THAT(text, HasSubstr("2026-02-01"));
    EXPECT_THAT(text, HasSubstr("- 250.000 Ar"));
    EXPECT_THAT(text, Not(HasSubstr("2026-06")));
    EXPECT_EQ(countOf(text, "Rasoa Lala"), 2);
    // Nothing of the other year.
    EXPECT_THAT(text, Not(HasSubstr("Randria")));
    EXPECT_THAT(text, Not(HasSubstr("Autre année")));
    EXPECT_THAT(text, HasSubstr("Page 1 / 1"));
    EXPECT_THAT(text, HasSubstr("Mon établissement"));

    // The journals follow one another down the page, in their order, each with its own head.
    const auto words = pdfFile->words();
    auto topOf = [&](const std::string& w) { return pdfFile->word(w).top; };
    EXPECT_LT(topOf("Solde"), topOf("encaissées"));
    EXPECT_LT(topOf("encaissées"), topOf("diverses"));
    EXPECT_LT(topOf("diverses"), topOf("personnels"));
    EXPECT_EQ(countOf(text, "Libellé"), 3);
}

TEST_F(AccountingCommands, ReportWithoutBoundsShowsTheYearsDatesAndEmptySectionsSayNoEntry) {
    const auto whole = printed("", "");
    EXPECT_EQ(saveDialog.defaultName, "Comptabilite_2025-09-01_2026-07-31_2025_2026.pdf");
    const std::string all = whole->text();
    EXPECT_THAT(all, HasSubstr("2025-09-01 au 2026-07-31 · 2025–2026"));
    EXPECT_THAT(all, HasSubstr("Report d’une facture"));
    EXPECT_THAT(all, HasSubstr("2026-08-02"));
    EXPECT_THAT(all, HasSubstr("650.000 Ar"));

    // Only "Du": the file name and subtitle take the year's end for the open bound.
    const auto period = printed("2026-07-01", "");
    EXPECT_EQ(saveDialog.defaultName, "Comptabilite_2026-07-01_2026-07-31_2025_2026.pdf");
    const std::string text = period->text();
    EXPECT_EQ(countOf(text, "Aucune écriture"), 2);  // no receipt and no expense from July on
    EXPECT_THAT(text, ::testing::ContainsRegex("(^|[[:space:]])0 Ar"));  // no receipt in the summary
    EXPECT_THAT(text, HasSubstr("- 100.000 Ar"));
}

TEST_F(AccountingCommands, LongJournalsRunOverPages) {
    for (int i = 0; i < 40; ++i) spend(year, "2025-11-01", "Achat " + std::to_string(i), 1000, "");
    const auto pdfFile = printed("", "");
    EXPECT_THAT(pdfFile->info(), ::testing::ContainsRegex("Pages: +2\n"));
    EXPECT_THAT(pdfFile->pageText(1), HasSubstr("Page 1 / 2"));
    const std::string second = pdfFile->pageText(2);
    EXPECT_THAT(second, HasSubstr("Page 2 / 2"));
    // The expenses' head repeats where their table goes on; that page has no band.
    EXPECT_THAT(second, HasSubstr("Libellé"));
    EXPECT_THAT(second, HasSubstr("Achat 39"));
    EXPECT_THAT(second, HasSubstr("Paiements des personnels"));
    EXPECT_THAT(second, Not(HasSubstr("COMPTABILITÉ GÉNÉRALE")));
}

TEST_F(AccountingCommands, ASectionWhoseTitleWouldFallBelow230MillimetresOpensANewPageAt20) {
    // As the expenses grow on page 1, the salaries' title moves down until it would pass 230 mm,
    // and from then on opens page 2 at 20 mm.
    bool movedOver = false;
    for (int added = 0; added < 18; ++added) {
        spend(year, "2025-11-01", "Achat-" + std::to_string(added), 1000, "");
        const auto pdfFile = printed("", "");
        if (pdfFile->word("Ramettes").page > 1) break;  // the expenses themselves run over (their last line)
        const auto title = pdfFile->word("personnels");
        const double baseline = title.bottom - 0.8;  // the word's box reaches a little below its baseline
        if (title.page == 1) {
            EXPECT_LE(baseline, 230.5) << added;
            EXPECT_FALSE(movedOver) << added;
        } else {
            EXPECT_EQ(title.page, 2) << added;
            EXPECT_NEAR(baseline, 20, 1) << added;
            movedOver = true;
        }
    }
    EXPECT_TRUE(movedOver);
}

TEST_F(AccountingCommands, ReportRefusalsComeBeforeAnyDialogAndACancelWritesNothing) {
    EXPECT_EQ(report({{"yearId", nullptr}}).error, "Sélectionnez une année scolaire.");
    EXPECT_EQ(report(Json::object()).error, "Sélectionnez une année scolaire.");
    EXPECT_EQ(report({{"yearId", 999}}).error, "Sélectionnez une année scolaire.");
    EXPECT_EQ(report({{"yearId", year}, {"from", "2026-01-02"}, {"to", "2026-01-01"}}).error,
              "La date de début doit précéder la date de fin.");
    EXPECT_EQ(saveDialog.calls, 0);

    saveDialog.answer.reset();
    const shell::Outcome cancelled = report({{"yearId", year}, {"from", ""}, {"to", ""}});
    EXPECT_TRUE(cancelled.ok) << cancelled.error;
    EXPECT_EQ(cancelled.value, false);
    EXPECT_EQ(saveDialog.calls, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "comptabilite.pdf"));
}

TEST_F(AccountingCommands, ASecretaryGetsNoFigureAndNoReport) {
    signInAs("secretaire");
    EXPECT_EQ(refusal("accounting.totals", {{"yearId", year}}), kDirectorOnly);
    EXPECT_EQ(report({{"yearId", year}}).error, kDirectorOnly);
    EXPECT_EQ(saveDialog.calls, 0);
}

}  // namespace
}  // namespace tavelune::school
