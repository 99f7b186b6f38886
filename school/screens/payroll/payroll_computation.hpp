#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "school/shared/exact_decimal.hpp"
#include "school/shared/payroll_rates.hpp"

namespace tavelune::school {

// One extra earning or extra deduction of a pay: its label (trimmed) and its amount (never negative).
struct PayLine {
    std::string label;
    double amount = 0;

    bool operator==(const PayLine&) const = default;
};

// The lines as the form sends them ({label, amount as typed}), cleaned: labels trimmed, amounts
// read as numbers (0 when not a number, negatives raised to 0), lines with neither a label nor an
// amount dropped. Anything that is not a list gives no line.
std::vector<PayLine> cleanPayLines(const nlohmann::json& edited);

double payLinesTotal(const std::vector<PayLine>& lines);

// The lines as stored: a compact array of {"label", "amount"} in entry order, "[]" for none.
std::string payLinesJson(const std::vector<PayLine>& lines);

// A stored list back; an empty text counts as "[]". A text that is not JSON fails with the
// parser's message.
std::vector<PayLine> parsePayLines(const std::string& stored);

// The progressive tax of the amount: each bracket taxes the part of the amount inside it (an open
// upper bound reaching the amount), in list order; the exact total is rounded once, to the
// nearest whole ariary, halves upward.
ExactDecimal bracketTax(const ExactDecimal& amount, const std::vector<IrsaBracket>& brackets);
double bracketTax(double amount, const std::vector<IrsaBracket>& brackets);

// Taxable pay at or below this amount bears no income tax, whatever the stored brackets say.
inline constexpr std::int64_t kIrsaExemptionThreshold = 350000;

struct PayrollInputs {
    double baseSalary = 0;
    double bonuses = 0;
    double allowances = 0;
    double otherEarnings = 0;    // total of the extra earning lines
    double otherDeductions = 0;  // total of the extra deduction lines
    double dependents = 0;
    bool useCnaps = true;
    bool useOstie = true;
    bool useIrsa = true;
    PayrollRates rates = defaultPayrollRates;
};

// One month's pay, in ariary.
struct PayrollComputation {
    double gross = 0;
    double taxable = 0;
    double cnapsEmployee = 0, cnapsEmployer = 0;
    double ostieEmployee = 0, ostieEmployer = 0;
    double irsa = 0;
    double otherEarnings = 0;
    double otherDeductions = 0;
    double netBeforeOtherDeductions = 0;
    double net = 0;
    double employerCost = 0;

    bool operator==(const PayrollComputation&) const = default;
};

// Every figure is computed on the exact decimal values of the inputs and rates (a rate of 2.3 % is
// 23/1000, not its binary neighbour), each contribution rounded on its own to the nearest whole
// ariary, halves upward. CNaPS and OSTIE on the gross capped at the ceiling, IRSA on the gross less the employee shares
// (brackets, family reduction, minimum), the extra deductions last, never below a net of 0.
PayrollComputation computePayroll(const PayrollInputs& inputs);

nlohmann::json toJson(const PayrollComputation& pay);

}  // namespace tavelune::school
