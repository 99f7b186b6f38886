#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/connection.hpp"
#include "storage/database.hpp"

namespace tavelune::school {

// One step of the progressive income-tax scale, in ariary and percent.
struct IrsaBracket {
    double from = 0;
    std::optional<double> to;  // none: no upper bound
    double rate = 0;

    bool operator==(const IrsaBracket&) const = default;
};

// The columns of the stored row that payroll does not compute with, kept as read.
struct StoredRatesInfo {
    std::int64_t id = 1;
    std::optional<std::string> remote_url;
    std::optional<std::int64_t> auto_update;
    std::optional<std::string> last_checked_at;
    std::optional<std::string> source_note;

    bool operator==(const StoredRatesInfo&) const = default;
};

// The rates payroll computes with: row 1 of payroll_rates, or the built-in values when it is missing.
struct PayrollRates {
    std::string effective_date;
    double cnaps_employee = 0;        // percent
    double cnaps_employer = 0;        // percent
    double ostie_employee = 0;        // percent
    double ostie_employer = 0;        // percent
    double contribution_ceiling = 0;  // ariary, monthly cap of the contribution base
    double family_reduction = 0;      // ariary per dependant
    double family_reduction_limit = 0;  // whole number of dependants; kept as stored
    double irsa_minimum = 0;          // ariary
    std::vector<IrsaBracket> irsa_brackets;
    std::optional<StoredRatesInfo> stored;  // only on a row read from the database

    bool operator==(const PayrollRates&) const = default;
};

// The built-in rates: the seed of the stored row, the fallback when it is missing and the default
// rates of the pay computation.
inline const PayrollRates defaultPayrollRates{
    .effective_date = "2026-03-01",
    .cnaps_employee = 1,
    .cnaps_employer = 13,
    .ostie_employee = 1,
    .ostie_employer = 5,
    .contribution_ceiling = 2400000,
    .family_reduction = 2000,
    .family_reduction_limit = 6,
    .irsa_minimum = 3000,
    .irsa_brackets =
        {
            {0, 350000, 0},
            {350000, 400000, 5},
            {400000, 500000, 10},
            {500000, 600000, 15},
            {600000, 4000000, 20},
            {4000000, std::nullopt, 25},
        },
    .stored = std::nullopt,
};

// The brackets as stored: compact JSON, keys "from", "to", "rate" in this order, whole numbers
// without a decimal point, null for the open upper bound.
std::string irsaBracketsJson(const std::vector<IrsaBracket>& brackets);

// Reads a stored bracket list; a text that is not such a list fails with a French message naming
// what is wrong.
std::vector<IrsaBracket> parseIrsaBrackets(const std::string& text);

// The stored rates, or defaultPayrollRates when row 1 is missing.
PayrollRates getPayrollRates(storage::Database& db);
PayrollRates getPayrollRates(storage::Connection& c);

// The record as the page receives it: the columns by name, the brackets as a list.
storage::Json toJson(const PayrollRates& rates);

}  // namespace tavelune::school
