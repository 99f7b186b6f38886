#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelune::school {

using FiguresJson = nlohmann::json;

// A payment line as the figures read it: the ids it points to (none when missing or not a number),
// its date (empty when it is not a text) and its amount (as numberOrZero reads it).
struct FinanceLine {
    std::optional<std::int64_t> enrollmentId;
    std::optional<std::int64_t> feeTypeId;
    std::optional<std::int64_t> activityId;
    std::string paymentDate;
    double amount = 0;

    bool operator==(const FinanceLine&) const = default;
};

// An enrolment of the year as the figures read it (its id and class as numbers, none when missing
// or not a number; its pupil's name, empty when it is not a text) and as the dues carry it: each
// of its columns written as JSON text, as the database answers it.
struct FinancePupil {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> classId;
    std::string name;
    std::string idJson;
    std::string classIdJson;
    std::string nameJson;
    std::string classNameJson;
};

// The pupils as rows {class_id, class_name, id, name}, as the database answers them.
nlohmann::json pupilRows(const std::vector<FinancePupil>& pupils);

// The rows of one viewed year that the finance figures are made from: the payment lines and the
// pupils, the longest lists, as lines and pupils; the others as the database answers them
// (arrays of row objects).
struct FinanceRows {
    FiguresJson year;                   // {start_date, end_date}, or null when the year is unknown
    std::vector<FinanceLine> payments;  // the lines the payments screen lists, in its order
    std::vector<FinancePupil> pupils;   // enrolments: id, class_id, name, class_name
    // Each pupil's name as it sorts in French (pupilNameKeys), in the pupils' order; made when
    // absent.
    std::vector<std::string> pupilNameKeys;
    FiguresJson categories;       // fee types: id, class_id, name, amount, frequency, class_name
    FiguresJson activities;       // id, name, fee
    FiguresJson activityMembers;  // activity_id, enrollment_id, fee
    FiguresJson expenses;         // expense_date, amount (the director's only)
    FiguresJson payrolls;         // paid_at, net_salary (the director's only)
};

// The sort key of each pupil's name, in the order of `pupils`.
std::vector<std::string> pupilNameKeys(const std::vector<FinancePupil>& pupils);

struct FinancePeriod {
    std::string from;  // "" = no lower bound
    std::string to;    // "" = no upper bound
};

// Months the year counts for dues: from its start month to its end month inclusive, kept
// between 1 and 12; `today` (YYYY-MM-DD) stands in for a missing date.
int monthsOfYear(const FiguresJson& year, const std::string& today);

// How many times a fee type of this frequency falls due in a year of `months` months.
int duesFactor(const std::string& frequency, int months);

// The recovery rate as shown: "0 %" for a zero target, else min(100, paid / target × 100) with
// one decimal after a point, then " %" ("87.5 %").
std::string recoveryText(double paid, double target);

// Every figure of the finance tracking panel. Dues, paid amounts and recovery cover the whole
// year; income, spending and the monthly table only the period. The expenses, salaries and
// balances are part of the answer only when `director` is true; without it the expense and
// payroll rows are not read at all.
FiguresJson financeFigures(const FinanceRows& rows, const FinancePeriod& period, bool director,
                           const std::string& today);
// The same written as JSON text, as the page receives it: the pupils' dues, the longest part,
// written straight from the figures, and packed as the bridge packs a long list (financeFigures
// gives them unpacked).
std::string financeFiguresText(const FinanceRows& rows, const FinancePeriod& period, bool director,
                               const std::string& today);

}  // namespace tavelune::school
