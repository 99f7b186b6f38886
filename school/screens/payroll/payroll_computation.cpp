#include "school/screens/payroll/payroll_computation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "school/shared/formatting.hpp"
#include "school/shared/blank_text.hpp"
#include "storage/errors.hpp"
#include "storage/failure_texts.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;

// Whole amounts are stored as integers, as the page's JSON writes them: 5000, not 5000.0.
nlohmann::ordered_json jsonAmount(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

std::string labelOf(const Json& line) {
    const auto found = line.find("label");
    if (found == line.end() || !found->is_string()) return "";
    return found->get<std::string>();
}

double amountOf(const Json& line) {
    const auto found = line.find("amount");
    return found == line.end() ? 0 : numberOrZero(*found);
}

}  // namespace

std::vector<PayLine> cleanPayLines(const Json& edited) {
    std::vector<PayLine> lines;
    if (!edited.is_array()) return lines;
    for (const Json& line : edited) {
        if (!line.is_object()) continue;
        PayLine clean{trimBlanks(labelOf(line)), std::max(0.0, amountOf(line))};
        if (!clean.label.empty() || clean.amount != 0) lines.push_back(std::move(clean));
    }
    return lines;
}

double payLinesTotal(const std::vector<PayLine>& lines) {
    double total = 0;
    for (const PayLine& line : lines) total += line.amount;
    return total;
}

std::string payLinesJson(const std::vector<PayLine>& lines) {
    nlohmann::ordered_json stored = nlohmann::ordered_json::array();
    for (const PayLine& line : lines) stored.push_back({{"label", line.label}, {"amount", jsonAmount(line.amount)}});
    return stored.dump();
}

std::vector<PayLine> parsePayLines(const std::string& stored) {
    Json parsed;
    try {
        parsed = Json::parse(stored.empty() ? std::string("[]") : stored);
    } catch (const Json::exception&) {
        throw AppError(std::string("Lignes de paie enregistrées illisibles : ") + storage::kInvalidJsonCause + ".");
    }
    std::vector<PayLine> lines;
    if (!parsed.is_array()) return lines;
    for (const Json& line : parsed) {
        if (line.is_object()) lines.push_back({labelOf(line), amountOf(line)});
    }
    return lines;
}

double roundAriary(double amount) {
    const double whole = std::floor(amount);
    return amount - whole >= 0.5 ? whole + 1 : whole;
}

double bracketTax(double amount, const std::vector<IrsaBracket>& brackets) {
    double total = 0;
    for (const IrsaBracket& step : brackets) {
        const double upper = step.to.value_or(amount);
        const double part = std::max(0.0, std::min(amount, upper) - step.from);
        total += part * (step.rate / 100);
    }
    return roundAriary(total);
}

PayrollComputation computePayroll(const PayrollInputs& in) {
    const PayrollRates& rates = in.rates;
    PayrollComputation pay;
    pay.otherEarnings = std::max(0.0, in.otherEarnings);
    pay.otherDeductions = std::max(0.0, in.otherDeductions);
    pay.gross = std::max(0.0, in.baseSalary + in.bonuses + in.allowances + pay.otherEarnings);

    const double base = std::min(pay.gross, rates.contribution_ceiling);
    const auto share = [base](double percent) { return roundAriary(base * percent / 100); };
    if (in.useCnaps) {
        pay.cnapsEmployee = share(rates.cnaps_employee);
        pay.cnapsEmployer = share(rates.cnaps_employer);
    }
    if (in.useOstie) {
        pay.ostieEmployee = share(rates.ostie_employee);
        pay.ostieEmployer = share(rates.ostie_employer);
    }

    pay.taxable = std::max(0.0, pay.gross - pay.cnapsEmployee - pay.ostieEmployee);
    const double tax = bracketTax(pay.taxable, rates.irsa_brackets);
    const double reduction = std::min(in.dependents, rates.family_reduction_limit) * rates.family_reduction;
    if (in.useIrsa && pay.taxable > kIrsaExemptionThreshold) pay.irsa = std::max(rates.irsa_minimum, tax - reduction);

    pay.netBeforeOtherDeductions = pay.gross - pay.cnapsEmployee - pay.ostieEmployee - pay.irsa;
    pay.net = std::max(0.0, pay.netBeforeOtherDeductions - pay.otherDeductions);
    pay.employerCost = pay.gross + pay.cnapsEmployer + pay.ostieEmployer;
    return pay;
}

Json toJson(const PayrollComputation& pay) {
    return {{"gross", pay.gross},
            {"taxable", pay.taxable},
            {"cnapsEmployee", pay.cnapsEmployee},
            {"cnapsEmployer", pay.cnapsEmployer},
            {"ostieEmployee", pay.ostieEmployee},
            {"ostieEmployer", pay.ostieEmployer},
            {"irsa", pay.irsa},
            {"otherEarnings", pay.otherEarnings},
            {"otherDeductions", pay.otherDeductions},
            {"netBeforeOtherDeductions", pay.netBeforeOtherDeductions},
            {"net", pay.net},
            {"employerCost", pay.employerCost}};
}

}  // namespace tavelune::school
