/*
 * Turns the texts typed in the rates form into JSON numbers, or stops at the first bad one with a
 * French message. readRatesForm checks the date, then sends every number through checkedNumber,
 * which trims it, parses it with numberOf, applies the limits of its Kind and lets stored() choose
 * between integer and floating value. Nothing is written to the database here, so a refusal leaves
 * the caller with no form to save.
 */
#include "school/screens/rates/rates_form.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include "school/shared/exact_decimal.hpp"
#include "school/shared/iso_date.hpp"
#include "school/shared/blank_text.hpp"
#include "shell/arg_rules.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using nlohmann::json;

// Percent allows up to 100 with one decimal. Ariary and Whole go through the same checks.
enum class Kind { Percent, Ariary, Whole };

// A decimal number as a number input writes it (sign, digits, point, exponent); nothing otherwise.
std::optional<double> numberOf(const std::string& text) {
    std::string_view rest = text;
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    const std::string_view unsigned_ = !rest.empty() && rest.front() == '-' ? rest.substr(1) : rest;
    // from_chars would also read "inf" and "nan"; asking for a digit or a point after the sign
    // turns them away.
    if (unsigned_.empty() || !(unsigned_.front() == '.' || (unsigned_.front() >= '0' && unsigned_.front() <= '9'))) {
        return std::nullopt;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // The whole text must be used up: "1,5" stops at the comma and is refused, and "1e400" fails
    // as out of range.
    if (error != std::errc() || stop != rest.data() + rest.size() || !std::isfinite(value)) return std::nullopt;
    return value == 0 ? 0.0 : value;  // no negative zero
}

// Decided on the decimal that was typed: 2.3 has one decimal, 2.30000000001 has eleven.
bool hasAtMostOneDecimal(double value) { return (ExactDecimal::fromDouble(value) * 10).isWhole(); }

// Whole values go to the database as integers.
json stored(double value) {
    // The bound stays under 2^53, so the cast is exact: 13.0 becomes 13, while 1.5 stays floating.
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15) return static_cast<std::int64_t>(value);
    return value;
}

// The key must be present and hold a string. The order of the checks decides the message: "100.1"
// meets the 100 % limit before its decimals are looked at.
json checkedNumber(const json& args, const char* key, const std::string& label, Kind kind) {
    const std::string typed = trimBlanks(args[key].get<std::string>());
    if (typed.empty()) return 0;
    const auto value = numberOf(typed);
    if (!value) throw AppError("« " + label + " » doit être un nombre.");
    // A negative minimum or reduction would turn the tax into a payment to the employee.
    if (*value < 0) throw AppError("« " + label + " » ne peut pas être négatif.");
    if (kind != Kind::Percent && *value != std::trunc(*value)) throw AppError("« " + label + " » doit être un nombre entier.");
    if (kind == Kind::Percent && *value > 100) throw AppError("« " + label + " » ne peut pas dépasser 100 %.");
    if (kind != Kind::Percent && *value > static_cast<double>(shell::rule::kMaxAriary)) {
        throw AppError("« " + label + " » ne peut pas dépasser 999 999 999 999.");
    }
    // 1.25 × 10 is 12.5, not whole, hence refused; 1.5 × 10 is 15 and passes.
    if (kind == Kind::Percent && !hasAtMostOneDecimal(*value)) {
        throw AppError("« " + label + " » s’écrit avec une décimale au plus.");
    }
    return stored(*value);
}

}  // namespace

RatesForm readRatesForm(const json& args) {
    RatesForm form;
    form.effective_date = args["effective_date"].get<std::string>();
    if (!form.effective_date.empty() && !isIsoDate(form.effective_date)) throw AppError("Saisissez une date d’effet valide.");
    // These calls follow the form's order, not the struct's: moving one changes which field is
    // named when several are wrong.
    form.contribution_ceiling = checkedNumber(args, "contribution_ceiling", "Plafond de cotisation (Ar)", Kind::Ariary);
    form.cnaps_employee = checkedNumber(args, "cnaps_employee", "CNaPS salarié (%)", Kind::Percent);
    form.cnaps_employer = checkedNumber(args, "cnaps_employer", "CNaPS employeur (%)", Kind::Percent);
    form.ostie_employee = checkedNumber(args, "ostie_employee", "OSTIE salarié (%)", Kind::Percent);
    form.ostie_employer = checkedNumber(args, "ostie_employer", "OSTIE employeur (%)", Kind::Percent);
    form.family_reduction = checkedNumber(args, "family_reduction", "Réduction par personne à charge", Kind::Whole);
    form.family_reduction_limit = checkedNumber(args, "family_reduction_limit", "Nombre maximal de charges", Kind::Whole);
    form.irsa_minimum = checkedNumber(args, "irsa_minimum", "Minimum IRSA", Kind::Whole);
    return form;
}

}  // namespace tavelune::school
