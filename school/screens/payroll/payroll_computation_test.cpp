/*
 * Checks the pay computation against worked figures, most of them under the built-in rates. Tables
 * of named cases feed bracketTax and computePayroll, and a sweep over one-decimal rates checks the
 * rounding of exact halves. The last test takes the extra lines from form input to stored text and
 * back. Expected values are written out or worked out in integers, so they don't lean on the
 * decimal code under test. A change to the default rates means new figures in the tables.
 */
#include "school/screens/payroll/payroll_computation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;

// Each case carries its own brackets, so built-in and made-up scales run through the same loop.
struct BracketCase {
    const char* name;
    double amount;
    std::vector<IrsaBracket> brackets;
    double tax;
};

// For 350001 the tax is 5 % of 1, or 0.05, which rounds to 0. In the case rounded once, two steps
// of 10 at 5 % give 0.5 + 0.5 = 1, where rounding each step would give 2. In the gap case, 100 and
// 100 are taxed at 10 %, and the 100 between them is not.
TEST(PayrollComputation, BracketTaxOfKnownAmounts) {
    const auto& scale = defaultPayrollRates.irsa_brackets;
    const std::vector<BracketCase> cases = {
        {"nothing", 0, scale, 0},
        {"top of the free step", 350000, scale, 0},
        {"one ariary into the 5 % step rounds to 0", 350001, scale, 0},
        {"inside the 5 % step", 360000, scale, 500},
        {"top of the 20 % step", 4000000, scale, 707500},
        {"into the open step", 4952000, scale, 945500},
        {"empty scale", 1000000, {}, 0},
        {"a gap is untaxed", 300, {{0, 100, 10}, {200, std::nullopt, 10}}, 20},
        {"list order does not matter", 300, {{200, std::nullopt, 10}, {0, 100, 10}}, 20},
        {"rounded once, not per step", 20, {{0, 10, 5}, {10, 20, 5}}, 1},
        {"a half rounds up", 10, {{0, 10, 5}}, 1},
        {"below the half rounds down", 9, {{0, 10, 5}}, 0},
    };
    // Exact equality on doubles works here because the results are whole numbers. The name tells
    // which row failed.
    for (const BracketCase& c : cases) EXPECT_EQ(bracketTax(c.amount, c.brackets), c.tax) << c.name;
}

// The expected figures are positional, so a row must list all nine in the declared order. The net
// before other deductions has no column because the loop derives it.
struct PayCase {
    const char* name;
    PayrollInputs in;
    // gross, taxable, cnaps employee/employer, ostie employee/employer, irsa, net, employer cost
    double gross, taxable, cnapsEmployee, cnapsEmployer, ostieEmployee, ostieEmployer, irsa, net, employerCost;
};

// Inputs left out of a row keep their defaults: all three switches on, no dependants and the
// built-in rates. The designators must follow the field order of PayrollInputs, or the row won't
// compile.
TEST(PayrollComputation, PaysOfKnownResultsWithTheBuiltInRates) {
    // For 380000, two employee shares of 3800 leave 372400 taxable; 22400 of it at 5 % is 1120, so
    // the minimum of 3000 applies. For 1000000, the bracket tax of 103500 falls to 99500 with two
    // dependants and to 91500 with eight, counted as six. For 150050, the shares of 1500.5,
    // 19506.5 and 7502.5 each round up on their own, to 1501, 19507 and 7503.
    const std::vector<PayCase> cases = {
        {"under the tax threshold", {.baseSalary = 300000},
         300000, 294000, 3000, 39000, 3000, 15000, 0, 294000, 354000},
        {"taxable exactly 350000 pays no IRSA", {.baseSalary = 350000, .useCnaps = false, .useOstie = false},
         350000, 350000, 0, 0, 0, 0, 0, 350000, 350000},
        {"one ariary more pays the minimum", {.baseSalary = 350001, .useCnaps = false, .useOstie = false},
         350001, 350001, 0, 0, 0, 0, 3000, 347001, 350001},
        {"the minimum over a small bracket tax", {.baseSalary = 380000},
         380000, 372400, 3800, 49400, 3800, 19000, 3000, 369400, 448400},
        {"several brackets", {.baseSalary = 1000000},
         1000000, 980000, 10000, 130000, 10000, 50000, 103500, 876500, 1180000},
        {"two dependants", {.baseSalary = 1000000, .dependents = 2},
         1000000, 980000, 10000, 130000, 10000, 50000, 99500, 880500, 1180000},
        {"eight dependants count as six", {.baseSalary = 1000000, .dependents = 8},
         1000000, 980000, 10000, 130000, 10000, 50000, 91500, 888500, 1180000},
        {"contributions on the ceiling, tax on the full gross", {.baseSalary = 5000000},
         5000000, 4952000, 24000, 312000, 24000, 120000, 945500, 4006500, 5432000},
        {"contribution halves round up", {.baseSalary = 150050},
         150050, 147048, 1501, 19507, 1501, 7503, 0, 147048, 177060},
        {"IRSA switched off", {.baseSalary = 1000000, .useIrsa = false},
         1000000, 980000, 10000, 130000, 10000, 50000, 0, 980000, 1180000},
        {"CNaPS switched off raises the taxable amount", {.baseSalary = 1000000, .useCnaps = false},
         1000000, 990000, 0, 0, 10000, 50000, 105500, 884500, 1050000},
        {"extra earnings, bonuses and allowances bear contributions and tax",
         {.baseSalary = 300000, .bonuses = 50000, .allowances = 50000, .otherEarnings = 100000},
         500000, 490000, 5000, 65000, 5000, 25000, 11500, 478500, 590000},
        {"extra deductions never make the net negative", {.baseSalary = 200000, .otherDeductions = 250000},
         200000, 196000, 2000, 26000, 2000, 10000, 0, 0, 236000},
        {"negative totals count as 0", {.baseSalary = 300000, .otherEarnings = -5000, .otherDeductions = -100},
         300000, 294000, 3000, 39000, 3000, 15000, 0, 294000, 354000},
    };
    for (const PayCase& c : cases) {
        const PayrollComputation pay = computePayroll(c.in);
        EXPECT_EQ(pay.gross, c.gross) << c.name;
        EXPECT_EQ(pay.taxable, c.taxable) << c.name;
        EXPECT_EQ(pay.cnapsEmployee, c.cnapsEmployee) << c.name;
        EXPECT_EQ(pay.cnapsEmployer, c.cnapsEmployer) << c.name;
        EXPECT_EQ(pay.ostieEmployee, c.ostieEmployee) << c.name;
        EXPECT_EQ(pay.ostieEmployer, c.ostieEmployer) << c.name;
        EXPECT_EQ(pay.irsa, c.irsa) << c.name;
        EXPECT_EQ(pay.net, c.net) << c.name;
        EXPECT_EQ(pay.employerCost, c.employerCost) << c.name;
        // Derived from the row's own figures, this shows that the extra deductions don't touch the
        // amount before them, even where the net is held at 0.
        EXPECT_EQ(pay.netBeforeOtherDeductions, c.gross - c.cnapsEmployee - c.ostieEmployee - c.irsa) << c.name;
    }
}

TEST(PayrollComputation, ExtraTotalsAreKeptAndTheThresholdIgnoresTheStoredScale) {
    // The deduction exceeds the pay: 200000 less two shares of 2000 leaves 196000, and both
    // figures must survive although the net is 0.
    const PayrollComputation overdrawn = computePayroll({.baseSalary = 200000, .otherDeductions = 250000});
    EXPECT_EQ(overdrawn.otherDeductions, 250000);
    EXPECT_EQ(overdrawn.netBeforeOtherDeductions, 196000);

    // With an empty scale the bracket tax is 0, yet the minimum applies above the fixed 350000.
    PayrollRates noScale = defaultPayrollRates;
    noScale.irsa_brackets.clear();
    EXPECT_EQ(computePayroll({.baseSalary = 1000000, .rates = noScale}).irsa, 3000);
    // A scale that taxes from the first ariary still leaves 350000 untaxed.
    PayrollRates early = defaultPayrollRates;
    early.irsa_brackets = {{0, std::nullopt, 10}};
    // At 10 % from the first ariary the bracket tax would be 35000, yet the fixed threshold wins.
    EXPECT_EQ(computePayroll({.baseSalary = 350000, .useCnaps = false, .useOstie = false, .rates = early}).irsa, 0);
    // The threshold is not an allowance: once it is passed, the scale applies to the whole amount,
    // so the tax is 36000 and not 1000.
    EXPECT_EQ(computePayroll({.baseSalary = 360000, .useCnaps = false, .useOstie = false, .rates = early}).irsa, 36000);
}

// Every rate of one decimal that the rates screen allows, from 0.1 % to 30 %, on a base where its
// share comes out at exactly half an ariary: all four shares round up. Binary arithmetic lands just
// under the half for rates such as 2.3 % and 0.7 % of 44,500 (1,023.5 and 311.5).
TEST(PayrollComputation, EveryOneDecimalRateRoundsItsExactHalvesUp) {
    // Counts the rates really tested, so that the loop can't pass by skipping them.
    int halves = 0;
    for (int tenths = 1; tenths <= 300; ++tenths) {
        // base × tenths / 1000 ends in exactly .5 when base × tenths ≡ 500 (mod 1000); the solutions
        // repeat within every 1000 bases, and a multiple of 0.8 % has none.
        std::optional<std::int64_t> base;
        // A window of 1000 bases in a row covers every remainder, so finding none proves there is
        // none. Starting at 44500 makes that base the one used for 2.3 % and 0.7 %, and keeps the
        // bases far below the contribution ceiling.
        for (std::int64_t b = 44500; b < 45500 && !base; ++b) {
            if (b * tenths % 1000 == 500) base = b;
        }
        // 1000 is 8 × 125 and 500 is 4 × 125, so a product can leave 500 unless the tenths bring a
        // factor of 8 themselves.
        EXPECT_EQ(!base.has_value(), tenths % 8 == 0) << tenths;
        if (!base) continue;
        ++halves;
        PayrollRates rates = defaultPayrollRates;
        const double percent = tenths / 10.0;  // the double that the typed rate is stored as
        rates.cnaps_employee = rates.cnaps_employer = rates.ostie_employee = rates.ostie_employer = percent;
        // Rounds half up in integers alone: 44500 × 23 + 500 = 1024000, and a division by 1000
        // gives 1024.
        const double share = static_cast<double>((*base * tenths + 500) / 1000);
        const PayrollComputation pay =
            computePayroll({.baseSalary = static_cast<double>(*base), .useIrsa = false, .rates = rates});
        EXPECT_EQ(pay.cnapsEmployee, share) << percent << " % of " << *base;
        EXPECT_EQ(pay.cnapsEmployer, share) << percent << " % of " << *base;
        EXPECT_EQ(pay.ostieEmployee, share) << percent << " % of " << *base;
        EXPECT_EQ(pay.ostieEmployer, share) << percent << " % of " << *base;
        // Two shares of at most 30 % leave a positive rest, so the floor at 0 plays no part in
        // this figure.
        EXPECT_EQ(pay.taxable, static_cast<double>(*base) - 2 * share) << percent;
        EXPECT_EQ(pay.employerCost, static_cast<double>(*base) + 2 * share) << percent;
    }
    // Integer division gives 37 multiples of 8 up to 300, so 263 rates must have been tested.
    EXPECT_EQ(halves, 300 - 300 / 8);

    PayrollRates measured = defaultPayrollRates;
    measured.cnaps_employee = 2.3;
    measured.ostie_employee = 0.7;
    const PayrollComputation pay = computePayroll({.baseSalary = 44500, .rates = measured});
    EXPECT_EQ(pay.cnapsEmployee, 1024);
    EXPECT_EQ(pay.ostieEmployee, 312);
    // The tax is switched on here but stays 0, because the 43164 left is far below the threshold.
    EXPECT_EQ(pay.net, 44500 - 1024 - 312);
}

TEST(PayrollComputation, BracketTaxAddsTheExactStepsBeforeItsOneRounding) {
    const std::vector<BracketCase> cases = {
        {"a one-decimal rate's exact half", 44500, {{0, std::nullopt, 2.3}}, 1024},
        {"another", 44500, {{0, std::nullopt, 0.7}}, 312},
        // 0.07 + 0.43 is exactly one half across two steps
        {"parts of two steps make a half", 20, {{0, 10, 0.7}, {10, 20, 4.3}}, 1},
        {"just under the half", 44499, {{0, std::nullopt, 2.3}}, 1023},
    };
    for (const BracketCase& c : cases) EXPECT_EQ(bracketTax(c.amount, c.brackets), c.tax) << c.name;
}

// Seven lines go in and six come out: the one with a blank label and an empty amount is dropped.
// The others stay, with "abc", the empty text and -300 all read as 0.
TEST(PayrollComputation, LinesAreCleanedAsTheFormKeepsThem) {
    const Json edited = Json::parse(R"([
        {"label": " Transport ", "amount": "5000"},
        {"label": "Prime d’examen", "amount": ""},
        {"label": "", "amount": "2000"},
        {"label": "  ", "amount": ""},
        {"label": "Avance", "amount": -300},
        {"label": "Texte", "amount": "abc"},
        {"label": "Demi", "amount": 1500.5}
    ])");
    const std::vector<PayLine> lines = cleanPayLines(edited);
    const std::vector<PayLine> expected = {
        {"Transport", 5000}, {"Prime d’examen", 0}, {"", 2000}, {"Avance", 0}, {"Texte", 0}, {"Demi", 1500.5}};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(payLinesTotal(lines), 8500.5);
    // Whole amounts must appear without a decimal part and 1500.5 with one, and each label comes
    // before its amount.
    EXPECT_EQ(payLinesJson(lines),
              R"([{"label":"Transport","amount":5000},{"label":"Prime d’examen","amount":0},{"label":"","amount":2000},)"
              R"({"label":"Avance","amount":0},{"label":"Texte","amount":0},{"label":"Demi","amount":1500.5}])");
    // Reading the stored text back must give equal lines, so nothing is lost between saving and
    // loading.
    EXPECT_EQ(parsePayLines(payLinesJson(lines)), expected);

    EXPECT_EQ(payLinesJson({}), "[]");
    EXPECT_TRUE(cleanPayLines(Json(nullptr)).empty());
    EXPECT_TRUE(parsePayLines("").empty());
    // The first text breaks off in the middle; the second is well formed, but its number doesn't
    // fit a double. Both must end in the same message.
    for (const char* corrupt : {"[{\"label\":", "[{\"amount\":1e999}]"}) {
        try {
            parsePayLines(corrupt);
            // Reached only when no exception was thrown. ADD_FAILURE records the failure and lets
            // the loop go on, so the other text is still tried.
            ADD_FAILURE() << corrupt << " was read";
        } catch (const AppError& e) {
            EXPECT_STREQ(e.what(), "Lignes de paie enregistrées illisibles : le texte n’est pas du JSON valide.") << corrupt;
        }
    }
}

}  // namespace
}  // namespace tavelune::school
