/*
 * Runs the payroll commands against a school database and checks their answers, the stored rows
 * and the text of the printed payslips. The fixture prepares an open year, a closed year and three
 * teachers, then signs in as director, since the commands refuse the secretary. Most tests build a
 * page-like form, change a few fields, send it through the command table and read the row back
 * with SQL. Direct SQL also sets up states such as unreadable rates or an archived teacher. The
 * expected amounts depend on the rates already in the database, except where a test changes them.
 */
#include "school/screens/payroll/payroll.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "school/documents/french_texts.hpp"
#include "school/documents/pdf_probe_test_support.hpp"
#include "school/screens/payroll/payroll_save.hpp"
#include "school/screens/payroll/payslip_document.hpp"
#include "school/screens/rates/rates.hpp"
#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::school {
namespace {

using shell::Json;
using ::testing::HasSubstr;
using ::testing::Not;
using pdf::testing::PdfFile;

// Refusals raised outside the payroll form's own messages, spelled out here so that a change of
// wording fails the tests.
constexpr const char* kClosed = "Cette année est clôturée et ne peut plus être modifiée.";
constexpr const char* kNoYear = "Année scolaire introuvable.";
constexpr const char* kDirectorOnly = "Action réservée au directeur.";

// Shared ground for the tests: the ids below are filled by SetUp for each test, so no test sees
// another's rows.
struct PayrollCommands : ::testing::Test, tavelune::testing::DocumentCommands {
    std::int64_t year = 0;        // 2025–2026, open and active
    std::int64_t closedYear = 0;  // 2024–2025, closed
    std::int64_t rakoto = 0;      // 1 000 000 Ar, two dependants
    std::int64_t andry = 0;       // 300 000 Ar, no dependant
    std::int64_t archived = 0;    // archived teacher


    void SetUp() override {
        registerPayrollCommands(table);
        signInAs("directeur");
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
        closedYear = school.year("2024–2025", "2024-09-01", "2025-07-15", YearState::Closed);
        rakoto = addTeacher("PROF-001", "Rakoto", "Hery", 1000000, 2, "Mathématiques");
        andry = addTeacher("PROF-002", "Andry", "Tiana", 300000, 0, "");
        archived = addTeacher("PROF-003", "Zafy", "Noro", 500000, 0, "");
        // Archiving is a flag on the row, so this teacher still exists but must stay out of the
        // list offered for the form.
        insert("UPDATE teachers SET active=0 WHERE id=$1", Json::array({archived}));
    }
    std::int64_t addTeacher(const std::string& number, const std::string& last, const std::string& first,
                            double salary, int dependents, const std::string& specialty) {
        return school.teacher(number, last, first,
                              {{"base_salary", salary}, {"dependents", dependents}, {"specialty", specialty}});
    }
    // The form as the page sends it.
    Json form(std::int64_t teacher, const std::string& month, Json changes = Json::object()) const {
        // The amounts come in the three shapes the page may send: numeric text, empty text and a
        // number. The base salary here is not read from the teacher, so a form for Andry also says
        // 1 000 000 unless changes gives another value.
        Json f = {{"yearId", year},         {"teacherId", teacher},      {"payMonth", month},
                  {"baseSalary", "1000000"}, {"bonuses", ""},            {"allowances", 0},
                  {"otherEarnings", Json::array()}, {"otherDeductions", Json::array()},
                  {"useCnaps", true},       {"useOstie", true},          {"useIrsa", true}};
        // update() replaces whole top-level keys: an otherEarnings given in changes takes the
        // place of the empty list, and a key not named keeps its default.
        f.update(changes);
        return f;
    }
    // Goes through the command rather than savePayroll, so the parsing of the arguments is tested
    // along with the write.
    std::int64_t save(const Json& f) { return ok("payroll.save", f)["id"].get<std::int64_t>(); }
    Json pay(std::int64_t id) { return rows("SELECT * FROM payrolls WHERE id=$1", Json::array({id})).front(); }

    shell::Outcome payslip(std::int64_t inYear, std::int64_t payrollId) {
        // The payslip runs through the document dispatcher instead of the plain call used for the
        // other commands, and the whole outcome is returned so that tests can look at a refusal or
        // a cancelled save.
        return documentDispatcher.runNow(*table.find("payroll.payslip"), {{"yearId", inYear}, {"payrollId", payrollId}});
    }
    std::unique_ptr<PdfFile> printed(std::int64_t payrollId) {
        return savedPdf("bulletin.pdf", [&] { return payslip(year, payrollId); });
    }
};

TEST_F(PayrollCommands, EveryCommandIsTheDirectorsOnly) {
    signInAs("secretaire");
    // The arguments are plausible ones, so that the role is what gets refused. Payroll 1 does not
    // exist, yet the payslip must answer with the role message and not with a missing pay.
    for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
             {"payroll.rates", Json::object()},
             {"payroll.teachers", Json::object()},
             {"payroll.list", {{"yearId", year}}},
             {"payroll.preview", {{"teacherId", rakoto}}},
             {"payroll.save", form(rakoto, "2026-03")},
             {"payroll.payslip", {{"yearId", year}, {"payrollId", 1}}},
         }) {
        EXPECT_EQ(refusal(name, args), kDirectorOnly) << name;
    }
    // The refused save must have left no row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM payrolls"), 0);
}

TEST_F(PayrollCommands, RatesAndActiveTeachersForTheForm) {
    const Json answer = ok("payroll.rates");
    EXPECT_EQ(answer["month"], currentMonth());
    EXPECT_EQ(answer["rates"]["contribution_ceiling"], 2400000);
    EXPECT_EQ(answer["rates"]["irsa_brackets"].size(), 6u);

    const Json teachers = ok("payroll.teachers");
    // Two of the three teachers: the archived one is left out, and the others come in order of
    // last name although Rakoto was created first.
    ASSERT_EQ(teachers.size(), 2u);
    EXPECT_EQ(teachers[0]["last_name"], "Andry");
    EXPECT_EQ(teachers[1]["last_name"], "Rakoto");

    // Brackets that cannot be read: no rates, so the page computes nothing.
    insert("UPDATE payroll_rates SET irsa_brackets='not json' WHERE id=1");
    EXPECT_FALSE(call("payroll.rates").ok);
}

TEST_F(PayrollCommands, PreviewUsesTheTeachersStoredDependantsAndTheStoredRates) {
    Json args = form(rakoto, "2026-03");
    // A preview needs neither a year nor a month, unlike a save.
    args.erase("yearId");
    args.erase("payMonth");
    Json preview = ok("payroll.preview", args);
    EXPECT_EQ(preview["gross"], 1000000);
    // CNaPS and OSTIE take 10 000 each, leaving 980 000 taxable: 27 500 + 380 000 × 20 % = 103
    // 500, less 4 000 for the dependants. The net is then 1 000 000 - 20 000 - 99 500 = 880 500.
    EXPECT_EQ(preview["irsa"], 99500);  // two dependants
    EXPECT_EQ(preview["net"], 880500);

    // No teacher: no dependant; lines as typed count through their clean totals.
    preview = ok("payroll.preview", {{"baseSalary", "200000"},
                                     {"otherEarnings", {{{"label", "Transport"}, {"amount", "50000"}}}},
                                     {"otherDeductions", {{{"label", "Avance"}, {"amount", "300000"}}}}});
    EXPECT_EQ(preview["gross"], 250000);
    EXPECT_EQ(preview["otherEarnings"], 50000);
    EXPECT_EQ(preview["otherDeductions"], 300000);
    // The advance of 300 000 is more than the gross of 250 000, and the net stops at zero instead
    // of going negative.
    EXPECT_EQ(preview["net"], 0);

    // A changed rate must show in the very next preview: 2 % of 1 000 000 is 20 000.
    insert("UPDATE payroll_rates SET cnaps_employee=2 WHERE id=1");
    EXPECT_EQ(ok("payroll.preview", args)["cnapsEmployee"], 20000);
}

TEST_F(PayrollCommands, SaveStoresThePayComputedInCppAndListsIt) {
    // The extra lines test the cleaning: the label has spaces to trim, one amount is text and the
    // other a number, and the fully blank line must disappear from the stored JSON.
    const std::int64_t id = save(form(rakoto, "2026-03",
                                      {{"bonuses", "50000"},
                                       {"otherEarnings", {{{"label", " Transport "}, {"amount", "20000"}},
                                                          {{"label", ""}, {"amount", ""}}}},
                                       {"otherDeductions", {{{"label", "Avance"}, {"amount", 30000}}}}}));
    const Json row = pay(id);
    EXPECT_EQ(row["academic_year_id"], year);
    EXPECT_EQ(row["teacher_id"], rakoto);
    EXPECT_EQ(row["pay_month"], "2026-03");
    EXPECT_EQ(row["base_salary"], 1000000.0);
    EXPECT_EQ(row["bonuses"], 50000.0);
    EXPECT_EQ(row["allowances"], 0.0);
    EXPECT_EQ(row["use_cnaps"], 1);
    // 1 000 000 base + 50 000 bonuses + 20 000 transport; the advance is a deduction and does not
    // lower the gross. The shares below are 1 % and 13 % for CNaPS, 1 % and 5 % for OSTIE.
    EXPECT_EQ(row["gross_salary"], 1070000.0);
    EXPECT_EQ(row["cnaps_employee"], 10700.0);
    EXPECT_EQ(row["cnaps_employer"], 139100.0);
    EXPECT_EQ(row["ostie_employee"], 10700.0);
    EXPECT_EQ(row["ostie_employer"], 53500.0);
    // taxable 1 048 600: 27 500 + 448 600 × 20 % = 117 220, less 4 000 for two dependants.
    EXPECT_EQ(row["irsa"], 113220.0);
    // Comes to 905 380, the net that the payslip test expects in figures and in words for the same
    // amounts.
    EXPECT_EQ(row["net_salary"], 1070000.0 - 10700 - 10700 - 113220 - 30000);
    // The employer's cost adds only the employer's shares to the gross: 1 262 600.
    EXPECT_EQ(row["employer_cost"], 1070000.0 + 139100 + 53500);
    EXPECT_EQ(row["other_earnings_json"], R"([{"label":"Transport","amount":20000}])");
    EXPECT_EQ(row["other_earnings_total"], 20000.0);
    EXPECT_EQ(row["other_deductions_json"], R"([{"label":"Avance","amount":30000}])");
    EXPECT_EQ(row["other_deductions_total"], 30000.0);
    // This is the form SQLite gives CURRENT_TIMESTAMP; the moment itself cannot be fixed, so only
    // its shape is checked.
    EXPECT_TRUE(std::regex_match(row["paid_at"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << row["paid_at"];

    // Saved out of list order on purpose: the list must put the latest month first and, within a
    // month, sort by teacher, giving Andry for March, Rakoto for March, then Andry for February.
    save(form(andry, "2026-03", {{"baseSalary", 300000}}));
    save(form(andry, "2026-02", {{"baseSalary", 300000}}));
    const Json list = ok("payroll.list", {{"yearId", year}});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["teacher"], "Andry Tiana");
    EXPECT_EQ(list[0]["month_label"], "mars 2026");
    EXPECT_EQ(list[1]["teacher"], "Rakoto Hery");
    EXPECT_EQ(list[2]["pay_month"], "2026-02");
    EXPECT_EQ(list[2]["month_label"], "février 2026");
    EXPECT_TRUE(ok("payroll.list", {{"yearId", closedYear}}).empty());
}

TEST_F(PayrollCommands, ASecondSaveOfOneTeacherAndMonthReplacesTheFirst) {
    const std::int64_t first = save(form(rakoto, "2026-03"));
    // The date is moved back by hand because CURRENT_TIMESTAMP counts whole seconds: two saves
    // within one second would otherwise carry equal dates and the last check would prove nothing.
    insert("UPDATE payrolls SET paid_at='2026-03-01 08:00:00' WHERE id=$1", Json::array({first}));
    const std::int64_t second = save(form(rakoto, "2026-03", {{"baseSalary", 400000}, {"useIrsa", false}}));
    // The same id shows that the row was updated in place, so whatever refers to the pay by its id
    // still finds it.
    EXPECT_EQ(second, first);
    EXPECT_EQ(count("SELECT COUNT(*) FROM payrolls"), 1);
    const Json row = pay(first);
    EXPECT_EQ(row["base_salary"], 400000.0);
    EXPECT_EQ(row["use_irsa"], 0);
    EXPECT_EQ(row["irsa"], 0.0);
    EXPECT_NE(row["paid_at"], "2026-03-01 08:00:00");
}

TEST_F(PayrollCommands, SaveChecksInOrderAndWritesNothingOnRefusal) {
    struct Case {
        const char* name;
        Json form;
        std::string message;
    };
    // Each of these forms carries several mistakes at once, and the message that comes back tells
    // which check ran first. The copies build on one another: noYear also lacks a teacher and a
    // month, and so does closed.
    Json noTeacher = form(rakoto, "");
    noTeacher["teacherId"] = nullptr;
    Json noYear = noTeacher;
    noYear["yearId"] = nullptr;
    Json closed = noTeacher;
    closed["yearId"] = closedYear;
    const std::vector<Case> cases = {
        {"no year", noYear, kNoYear},
        {"closed year before anything else", closed, kClosed},
        {"no teacher before the month", noTeacher, kChooseTeacher},
        {"unknown teacher", form(9999, "2026-03"), kChooseTeacher},
        {"no month", form(rakoto, ""), kChoosePayMonth},
        {"not a month", form(rakoto, "2026-13"), kChoosePayMonth},
        {"a date is not a month", form(rakoto, "2026-03-01"), kChoosePayMonth},
        {"negative base salary", form(rakoto, "2026-03", {{"baseSalary", -1}}), kNegativeAmount},
        {"negative bonuses", form(rakoto, "2026-03", {{"bonuses", "-5"}}), kNegativeAmount},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal("payroll.save", c.form), c.message) << c.name;

    // Broken only after the loop, with a form that is otherwise valid, so the rates are the one
    // thing left to refuse.
    insert("UPDATE payroll_rates SET irsa_brackets='[{' WHERE id=1");
    EXPECT_EQ(refusal("payroll.save", form(rakoto, "2026-03")), kComputationNotReady);
    // Covers the cases of the loop as well as the one just above: none may have written a row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM payrolls"), 0);
}

TEST_F(PayrollCommands, ArchivedTeachersKeepTheirPaysListedAndPrintable) {
    // The pay has to be saved before the teacher is archived, since savePayroll refuses an
    // archived teacher.
    const std::int64_t id = save(form(rakoto, "2026-01"));
    insert("UPDATE teachers SET active=0 WHERE id=$1", Json::array({rakoto}));
    const Json list = ok("payroll.list", {{"yearId", year}});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["teacher"], "Rakoto Hery");
    // Only Andry is left for new pays, while Rakoto's saved pay stays in the list.
    EXPECT_EQ(ok("payroll.teachers").size(), 1u);
    EXPECT_THAT(printed(id)->text(), HasSubstr("Rakoto Hery"));
}

TEST_F(PayrollCommands, PayslipPrintsTheEarningsDeductionsTotalsAndNetInWords) {
    insert("UPDATE school_settings SET name='Lycée Tsara', nif='NIF-42' WHERE id=1");
    const std::int64_t id = save(form(rakoto, "2026-03",
                                      {{"bonuses", 50000},
                                       {"otherEarnings", {{{"label", "Transport"}, {"amount", 20000}},
                                                          {{"label", "Prime zéro"}, {"amount", 0}}}},
                                       {"otherDeductions", {{{"label", "Avance sur salaire"}, {"amount", 30000}}}}}));
    // Fixes the payment date so that the printed text is predictable; the payslip shows the day
    // without the time.
    insert("UPDATE payrolls SET paid_at='2026-03-28 09:15:00' WHERE id=$1", Json::array({id}));
    const auto pdf = printed(id);
    EXPECT_EQ(saveDialog.defaultName, "Bulletin_paie_Rakoto_Hery_2026-03.pdf");
    EXPECT_THAT(pdf->info(), HasSubstr("Pages:           1"));

    // The layout mode keeps the columns of a table row on one line, apart by a varying number of
    // spaces, which is why the patterns below use " +" between a label and its amount.
    const std::string text = pdf->text("-layout");
    EXPECT_THAT(text, HasSubstr("Lycée Tsara"));
    EXPECT_THAT(text, HasSubstr("BULLETIN DE PAIE"));
    EXPECT_THAT(text, HasSubstr("Mois mars 2026 · Année scolaire 2025–2026"));
    EXPECT_THAT(text, HasSubstr("Rakoto Hery"));
    EXPECT_THAT(text, HasSubstr("Matricule : PROF-001 · Fonction : Mathématiques · Paiement : 2026-03-28"));
    EXPECT_THAT(text, ::testing::ContainsRegex("Salaire de base +1\\.000\\.000 Ar"));
    EXPECT_THAT(text, ::testing::ContainsRegex("Primes +50\\.000 Ar"));
    // Allowances of zero leave no line, whereas a named extra line is printed even at zero, as
    // "Prime zéro" shows.
    EXPECT_THAT(text, Not(HasSubstr("Indemnités")));
    EXPECT_THAT(text, ::testing::ContainsRegex("Transport +20\\.000 Ar"));
    EXPECT_THAT(text, ::testing::ContainsRegex("Prime zéro +0 Ar"));
    EXPECT_THAT(text, ::testing::ContainsRegex("CNaPS salarié +10\\.700 Ar"));
    EXPECT_THAT(text, ::testing::ContainsRegex("OSTIE salarié +10\\.700 Ar"));
    EXPECT_THAT(text, ::testing::ContainsRegex("IRSA +113\\.220 Ar"));
    EXPECT_THAT(text, ::testing::ContainsRegex("Avance sur salaire +30\\.000 Ar"));
    // gross 1 070 000, net 905 380, deductions 164 620
    EXPECT_THAT(text, ::testing::ContainsRegex("TOTAUX +1\\.070\\.000 Ar +164\\.620 Ar +905\\.380 Ar"));
    EXPECT_THAT(text, HasSubstr("Arrêté le présent bulletin à la somme de :"));
    EXPECT_THAT(text, HasSubstr("neuf cent cinq mille trois cent quatre-vingts Ariary"));
    EXPECT_THAT(text, HasSubstr("Signature du personnel"));
    EXPECT_THAT(text, HasSubstr("Direction"));
    EXPECT_THAT(text, HasSubstr("NIF : NIF-42"));
    EXPECT_THAT(text, HasSubstr("Page 1 / 1"));
    // The employer's shares never show.
    EXPECT_THAT(text, Not(HasSubstr("139.100")));
    EXPECT_THAT(text, Not(HasSubstr("53.500")));
    EXPECT_THAT(text, Not(HasSubstr("employeur")));
}

// Rates of one decimal typed on the rates screen, whose shares of 44,500 Ar come out at exactly
// half an ariary: the saved pay, the register and the payslip all carry them rounded up.
TEST_F(PayrollCommands, OneDecimalRatesRoundTheirExactHalvesUpInTheSavedPayAndThePayslip) {
    // The fixture registers only the payroll commands, and this test types its rates through the
    // rates screen's own command.
    registerRatesCommands(table);
    ok("rates.save", {{"effective_date", "2026-03-01"}, {"cnaps_employee", "2.3"}, {"cnaps_employer", "16.9"},
                      {"ostie_employee", "0.7"}, {"ostie_employer", "5.1"}, {"contribution_ceiling", "2400000"},
                      {"family_reduction", "2000"}, {"family_reduction_limit", "6"}, {"irsa_minimum", "3000"}});
    // The amount and rates are chosen so that four shares fall on a half: 44 500 × 2.3 % = 1 023.5
    // and 44 500 × 0.7 % = 311.5, for example. Rounding down, or to the even neighbour, would fail
    // on at least one of them.
    const std::int64_t id = save(form(andry, "2026-03", {{"baseSalary", "44500"}}));
    const Json row = pay(id);
    EXPECT_EQ(row["cnaps_employee"], 1024.0);  // 1,023.5
    EXPECT_EQ(row["cnaps_employer"], 7521.0);  // 7,520.5
    EXPECT_EQ(row["ostie_employee"], 312.0);   // 311.5
    EXPECT_EQ(row["ostie_employer"], 2270.0);  // 2,269.5
    EXPECT_EQ(row["irsa"], 0.0);
    // The net subtracts the rounded shares, not the exact ones: 44 500 - 1 024 - 312 = 43 164, the
    // figure the payslip's totals must repeat.
    EXPECT_EQ(row["net_salary"], 44500.0 - 1024 - 312);
    EXPECT_EQ(row["employer_cost"], 44500.0 + 7521 + 2270);

    Json args = form(andry, "2026-03", {{"baseSalary", "44500"}});
    args.erase("yearId");
    args.erase("payMonth");
    // The preview must round the same way as the save, or the page would show one amount and store
    // another.
    EXPECT_EQ(ok("payroll.preview", args)["cnapsEmployee"], 1024);

    const std::string text = printed(id)->text("-layout");
    EXPECT_THAT(text, ::testing::ContainsRegex("CNaPS salarié +1\\.024 Ar"));
    EXPECT_THAT(text, ::testing::ContainsRegex("OSTIE salarié +312 Ar"));
    EXPECT_THAT(text, ::testing::ContainsRegex("TOTAUX +44\\.500 Ar +1\\.336 Ar +43\\.164 Ar"));
}

TEST_F(PayrollCommands, PayslipOfABarePayAndOfAnOverdrawnOne) {
    // Everything that can be empty is empty: no salary, two switches off and one extra line of
    // zero that is kept for its label. IRSA stays switched on, so its absence from the payslip
    // comes from an amount of zero.
    const std::int64_t bare = save(form(andry, "2026-02",
                                        {{"baseSalary", 0}, {"useCnaps", false}, {"useOstie", false},
                                         {"otherEarnings", {{{"label", "Vacation"}, {"amount", 0}}}}}));
    insert("UPDATE payrolls SET paid_at=NULL WHERE id=$1", Json::array({bare}));
    // Blank and NULL both need a fallback on paper: the number becomes a dash and the specialty
    // the general "Personnel enseignant".
    insert("UPDATE teachers SET employee_number='',specialty=NULL WHERE id=$1", Json::array({andry}));
    std::string text = printed(bare)->text("-layout");
    EXPECT_THAT(text, HasSubstr("Matricule : - · Fonction : Personnel enseignant · Paiement : -"));
    EXPECT_THAT(text, ::testing::ContainsRegex("Salaire de base +0 Ar"));
    EXPECT_THAT(text, ::testing::ContainsRegex("Vacation +0 Ar"));
    EXPECT_THAT(text, Not(HasSubstr("CNaPS")));
    EXPECT_THAT(text, Not(HasSubstr("IRSA")));
    EXPECT_THAT(text, HasSubstr("zéro Ariary"));

    const std::int64_t overdrawn = save(form(andry, "2026-03",
                                             {{"baseSalary", 200000},
                                              {"otherDeductions", {{{"label", "Avance"}, {"amount", 250000}}}}}));
    text = printed(overdrawn)->text("-layout");
    // The deductions total stops at the gross, so that gross less deductions still equals the
    // printed net: 200 000 - 200 000 = 0. The advance itself keeps its full 250 000 on its own
    // line.
    EXPECT_THAT(text, ::testing::ContainsRegex("TOTAUX +200\\.000 Ar +200\\.000 Ar +0 Ar"));
    EXPECT_THAT(text, ::testing::ContainsRegex("Avance +250\\.000 Ar"));
    EXPECT_THAT(text, HasSubstr("zéro Ariary"));
}

TEST_F(PayrollCommands, PayslipRefusalsAndCancel) {
    const std::int64_t id = save(form(rakoto, "2026-03"));
    // No answer from the dialog means the user cancelled. That is a success with the value false,
    // not an error, and no file may appear.
    saveDialog.answer = std::nullopt;
    shell::Outcome outcome = payslip(year, id);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.value, false);
    EXPECT_FALSE(std::filesystem::exists(dir / "bulletin.pdf"));

    saveDialog.answer = dir / "bulletin.pdf";
    // With a file name ready again, the refusals below come from the lookup and not from the
    // dialog.
    EXPECT_EQ(payslip(closedYear, id).error, kPayslipNotFound);  // a pay of another year is not found
    EXPECT_EQ(payslip(year, id + 100).error, kPayslipNotFound);
    EXPECT_EQ(payslip(9999, id).error, kPayslipNotFound);
    EXPECT_FALSE(std::filesystem::exists(dir / "bulletin.pdf"));

    // Spoils the stored lines after a valid save; the payslip must fail with a message instead of
    // printing a pay with its deductions missing.
    insert("UPDATE payrolls SET other_deductions_json='[{' WHERE id=$1", Json::array({id}));
    outcome = payslip(year, id);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "Lignes de paie enregistrées illisibles : le texte n’est pas du JSON valide.");

    // A closed year still prints.
    const std::int64_t old = insert(
        "INSERT INTO payrolls (academic_year_id,teacher_id,pay_month,base_salary,gross_salary,net_salary,employer_cost) "
        "VALUES ($1,$2,'2025-06',300000,300000,294000,354000)",
        Json::array({closedYear, andry}));
    // The row above went in by SQL because payroll.save refuses a closed year; printing only
    // reads, so it stays allowed.
    outcome = payslip(closedYear, old);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.value, true);
}

// The months of a pay: from the year's first month to its last, each side of both bounds; the
// twelfth month is a month, the thirteenth is not.
TEST_F(PayrollCommands, APayMonthRunsFromTheYearsFirstMonthToItsLast) {
    struct Case {
        const char* month;
        std::string refusal;  // empty: saved
    };
    // The fixture's year runs from 2025-09-01 to 2026-07-15, so July counts as a whole month.
    // 2025-13 and 2026-00 would pass a plain text comparison with both bounds, and only the check
    // of the month's form stops them.
    const std::vector<Case> cases = {
        {"2025-08", kMonthOutsideYear}, {"2025-09", ""}, {"2025-12", ""}, {"2026-01", ""},
        {"2026-07", ""},                {"2026-08", kMonthOutsideYear},   {"2025-13", kChoosePayMonth},
        {"2026-00", kChoosePayMonth},   {"2026-7", kChoosePayMonth},
    };
    for (const Case& c : cases) {
        if (c.refusal.empty()) {
            EXPECT_GT(save(form(rakoto, c.month)), 0) << c.month;
        } else {
            EXPECT_EQ(refusal("payroll.save", form(rakoto, c.month)), c.refusal) << c.month;
        }
    }
    // One row for each month accepted above: 2025-09, 2025-12, 2026-01 and 2026-07.
    EXPECT_EQ(count("SELECT COUNT(*) FROM payrolls"), 4);
    EXPECT_EQ(refusal("payroll.save", form(rakoto, "2026-03", {{"allowances", -1}})), kNegativeAmount);
    // Zero is the limit that is still accepted, as a number or as text, for each of the three
    // amounts that may not be negative.
    EXPECT_GT(save(form(rakoto, "2026-03", {{"baseSalary", 0}, {"bonuses", "0"}, {"allowances", 0}})), 0);
}

}  // namespace
}  // namespace tavelune::school
