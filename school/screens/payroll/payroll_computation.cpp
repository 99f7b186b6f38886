/*
 * Cleans, stores and reads back the extra pay lines, and computes a month's pay from its inputs
 * and rates. The totals of the lines enter computePayroll as plain numbers beside the salary.
 * There the contributions come first, since the taxable amount depends on them, then the income
 * tax, then the extra deductions. The sums run on ExactDecimal and turn back into doubles at the
 * end, so binary rounding doesn't build up between steps. The functions share no state.
 */
#include "school/screens/payroll/payroll_computation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "school/shared/exact_decimal.hpp"
#include "school/shared/formatting.hpp"
#include "school/shared/blank_text.hpp"
#include "storage/errors.hpp"
#include "storage/failure_texts.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;

// Whole amounts are stored as integers, as the page's JSON writes them: 5000, not 5000.0.
nlohmann::ordered_json jsonAmount(double value) {
    // The limit of 9.0e15 lies just under 2^53, where doubles still hold every whole number, so
    // the cast is exact and can't overflow. 1500.5 stays a double.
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
        // The amount is raised to 0 before the test below, so an unlabelled line of -300 becomes 0
        // and is dropped, while a labelled one stays with 0.
        PayLine clean{trimBlanks(labelOf(line)), std::max(0.0, amountOf(line))};
        if (!clean.label.empty() || clean.amount != 0) lines.push_back(std::move(clean));
    }
    return lines;
}

double payLinesTotal(const std::vector<PayLine>& lines) {
    ExactDecimal total;
    for (const PayLine& line : lines) total += ExactDecimal::fromDouble(line.amount);
    return total.toDouble();
}

std::string payLinesJson(const std::vector<PayLine>& lines) {
    nlohmann::ordered_json stored = nlohmann::ordered_json::array();
    // ordered_json keeps "label" before "amount"; the default json type would sort the keys and
    // change the stored text.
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
        // Stored lines are taken as they are: labels aren't trimmed and negative amounts aren't
        // raised here, unlike in cleanPayLines.
        if (line.is_object()) lines.push_back({labelOf(line), amountOf(line)});
    }
    return lines;
}

ExactDecimal bracketTax(const ExactDecimal& amount, const std::vector<IrsaBracket>& brackets) {
    ExactDecimal total;
    for (const IrsaBracket& step : brackets) {
        const ExactDecimal upper = step.to ? ExactDecimal::fromDouble(*step.to) : amount;
        // A bracket that starts above the amount gives a negative difference, which counts as 0.
        // For 360000 with a 5 % step from 350000, the part is 10000 and adds 500.
        const ExactDecimal part = std::max(ExactDecimal(0), std::min(amount, upper) - ExactDecimal::fromDouble(step.from));
        total += percentOf(part, ExactDecimal::fromDouble(step.rate));
    }
    return total.roundedHalfUp();
}

double bracketTax(double amount, const std::vector<IrsaBracket>& brackets) {
    return bracketTax(ExactDecimal::fromDouble(amount), brackets).toDouble();
}

PayrollComputation computePayroll(const PayrollInputs& in) {
    using D = ExactDecimal;
    const PayrollRates& rates = in.rates;
    const D zero;
    const D otherEarnings = std::max(zero, D::fromDouble(in.otherEarnings));
    const D otherDeductions = std::max(zero, D::fromDouble(in.otherDeductions));
    const D gross = std::max(zero, D::fromDouble(in.baseSalary) + D::fromDouble(in.bonuses) +
                                       D::fromDouble(in.allowances) + otherEarnings);

    // Both contributions use this capped base, but the tax further down starts from the full
    // gross. With a ceiling of 2400000, a gross of 5000000 at 1 % gives a share of 24000.
    const D base = std::min(gross, D::fromDouble(rates.contribution_ceiling));
    const auto share = [&base](double percent) { return percentOf(base, D::fromDouble(percent)).roundedHalfUp(); };
    const D cnapsEmployee = in.useCnaps ? share(rates.cnaps_employee) : zero;
    const D cnapsEmployer = in.useCnaps ? share(rates.cnaps_employer) : zero;
    const D ostieEmployee = in.useOstie ? share(rates.ostie_employee) : zero;
    const D ostieEmployer = in.useOstie ? share(rates.ostie_employer) : zero;

    const D taxable = std::max(zero, gross - cnapsEmployee - ostieEmployee);
    const D tax = bracketTax(taxable, rates.irsa_brackets);
    // Dependants beyond the limit bring nothing: with a limit of 6 and 2000 each, 8 dependants
    // reduce the tax by 12000, not 16000.
    const D counted = std::min(D::fromDouble(in.dependents), D::fromDouble(rates.family_reduction_limit));
    const D reduction = counted * D::fromDouble(rates.family_reduction);
    // The threshold is tested on the taxable pay, strictly above. The minimum is applied after the
    // family reduction, so a reduction larger than the tax yields the minimum and not a negative
    // tax. With a bracket tax of 1120 and a minimum of 3000, the result is 3000.
    const D irsa = in.useIrsa && taxable > D(kIrsaExemptionThreshold)
                       ? std::max(D::fromDouble(rates.irsa_minimum), tax - reduction)
                       : zero;

    const D netBeforeOtherDeductions = gross - cnapsEmployee - ostieEmployee - irsa;
    // Only the net is held at 0. The deduction itself is reported in full, so 196000 less 250000
    // gives a net of 0 beside otherDeductions of 250000.
    const D net = std::max(zero, netBeforeOtherDeductions - otherDeductions);
    // Employee shares and tax are already inside the gross, so the employer's cost adds just the
    // employer shares.
    const D employerCost = gross + cnapsEmployer + ostieEmployer;
    return {.gross = gross.toDouble(),
            .taxable = taxable.toDouble(),
            .cnapsEmployee = cnapsEmployee.toDouble(),
            .cnapsEmployer = cnapsEmployer.toDouble(),
            .ostieEmployee = ostieEmployee.toDouble(),
            .ostieEmployer = ostieEmployer.toDouble(),
            .irsa = irsa.toDouble(),
            .otherEarnings = otherEarnings.toDouble(),
            .otherDeductions = otherDeductions.toDouble(),
            .netBeforeOtherDeductions = netBeforeOtherDeductions.toDouble(),
            .net = net.toDouble(),
            .employerCost = employerCost.toDouble()};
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
