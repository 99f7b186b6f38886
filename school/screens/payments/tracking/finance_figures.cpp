#include "school/screens/payments/tracking/finance_figures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "school/documents/french_texts.hpp"
#include "school/shared/formatting.hpp"
#include "shell/text/french_order.hpp"

namespace tavelune::school {
namespace {

using Json = FiguresJson;

std::string textOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    return found != row.end() && found->is_string() ? found->get<std::string>() : std::string();
}

double amountOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    return found != row.end() ? numberOrZero(*found) : 0.0;
}

std::optional<std::int64_t> idOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || !found->is_number()) return std::nullopt;
    return found->is_number_float() ? static_cast<std::int64_t>(found->get<double>()) : found->get<std::int64_t>();
}

const Json& listOf(const Json& rows) {
    static const Json empty = Json::array();
    return rows.is_array() ? rows : empty;
}

// A date is in the period when it is set and within the bounds that are set; texts compare as text.
bool inPeriod(const std::string& date, const FinancePeriod& period) {
    return !date.empty() && (period.from.empty() || date >= period.from) && (period.to.empty() || date <= period.to);
}

// Year and month of a date's leading "YYYY-MM", when it has one.
std::optional<std::pair<int, int>> yearMonth(const std::string& date) {
    if (date.size() < 7 || date[4] != '-') return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6}) {
        if (date[i] < '0' || date[i] > '9') return std::nullopt;
    }
    return std::pair{std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2))};
}

struct Movement {
    double income = 0;
    double expenses = 0;
    double payroll = 0;
};

using Id = std::int64_t;

// The year's rows gathered by id, each list read once.
struct YearIndex {
    std::unordered_map<Id, std::vector<double>> feeTermsOfClass;        // amount × dues factor, fee-type order
    std::unordered_map<Id, std::vector<double>> memberFeesOfEnrolment;  // membership fees, membership order
    std::unordered_map<Id, double> paidByEnrolment;                     // lines added in their order
    std::unordered_map<Id, double> collectedByFeeType;
    std::unordered_map<Id, double> collectedByActivity;
    std::unordered_map<Id, std::int64_t> pupilsOfClass;
    std::unordered_map<Id, std::int64_t> membersOfActivity;
};

YearIndex indexYear(const FinanceRows& rows, int months) {
    YearIndex index;
    for (const Json& fee : listOf(rows.categories)) {
        if (const auto classId = idOf(fee, "class_id")) {
            index.feeTermsOfClass[*classId].push_back(amountOf(fee, "amount") *
                                                      duesFactor(textOf(fee, "frequency"), months));
        }
    }
    for (const Json& member : listOf(rows.activityMembers)) {
        if (const auto id = idOf(member, "enrollment_id")) index.memberFeesOfEnrolment[*id].push_back(amountOf(member, "fee"));
        if (const auto id = idOf(member, "activity_id")) ++index.membersOfActivity[*id];
    }
    for (const FinanceLine& line : rows.payments) {
        if (line.enrollmentId) index.paidByEnrolment[*line.enrollmentId] += line.amount;
        if (line.feeTypeId) index.collectedByFeeType[*line.feeTypeId] += line.amount;
        if (line.activityId) index.collectedByActivity[*line.activityId] += line.amount;
    }
    for (const Json& pupil : listOf(rows.pupils)) {
        if (const auto classId = idOf(pupil, "class_id")) ++index.pupilsOfClass[*classId];
    }
    return index;
}

const std::vector<double>& termsOf(const std::unordered_map<Id, std::vector<double>>& terms, const std::optional<Id>& id) {
    static const std::vector<double> none;
    if (!id) return none;
    const auto found = terms.find(*id);
    return found == terms.end() ? none : found->second;
}

template <class Value>
Value valueOf(const std::unordered_map<Id, Value>& values, const std::optional<Id>& id) {
    if (!id) return Value{};
    const auto found = values.find(*id);
    return found == values.end() ? Value{} : found->second;
}
double sumOf(const std::unordered_map<Id, double>& sums, const std::optional<Id>& id) { return valueOf(sums, id); }
std::int64_t countOf(const std::unordered_map<Id, std::int64_t>& counts, const std::optional<Id>& id) {
    return valueOf(counts, id);
}

}  // namespace

int monthsOfYear(const Json& year, const std::string& today) {
    const auto dateOr = [&](const char* key) {
        const std::string date = year.is_object() ? textOf(year, key) : std::string();
        return date.empty() ? today : date;
    };
    const auto start = yearMonth(dateOr("start_date"));
    const auto end = yearMonth(dateOr("end_date"));
    if (!start || !end) return 1;
    const int months = (end->first - start->first) * 12 + end->second - start->second + 1;
    return std::clamp(months, 1, 12);
}

int duesFactor(const std::string& frequency, int months) {
    if (frequency == "mensuel") return months;
    if (frequency == "trimestriel") return (months + 2) / 3;
    return 1;
}

std::string recoveryText(double paid, double target) {
    if (target == 0) return "0 %";
    const double rate = std::min(100.0, paid / target * 100);
    if (!std::isfinite(rate)) return "0 %";
    // One decimal, a tie rounded up as the page's number-to-text rule does: the long double
    // product of a double and 10 is exact, so the tie test sees the true value.
    const long double scaled = std::fabs(static_cast<long double>(rate)) * 10;
    long double tenths = std::floor(scaled);
    if (scaled - tenths >= 0.5L) tenths += 1;
    const auto whole = static_cast<long long>(tenths);
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%lld %%", rate < 0 && whole != 0 ? "-" : "", whole / 10, whole % 10);
    return text;
}

Json financeFigures(const FinanceRows& rows, const FinancePeriod& period, bool director, const std::string& today) {
    const Json& pupils = listOf(rows.pupils);
    const int months = monthsOfYear(rows.year, today);

    // The period's income and, for the director, spending; the monthly movements with them.
    std::map<std::string, Movement> movements;
    double income = 0;
    for (const FinanceLine& line : rows.payments) {
        if (!inPeriod(line.paymentDate, period)) continue;
        income += line.amount;
        movements[line.paymentDate.substr(0, 7)].income += line.amount;
    }
    double expenses = 0;
    double salaries = 0;
    if (director) {
        for (const Json& expense : listOf(rows.expenses)) {
            const std::string date = textOf(expense, "expense_date");
            if (!inPeriod(date, period)) continue;
            expenses += amountOf(expense, "amount");
            movements[date.substr(0, 7)].expenses += amountOf(expense, "amount");
        }
        for (const Json& payroll : listOf(rows.payrolls)) {
            const std::string paidAt = textOf(payroll, "paid_at");
            if (!inPeriod(paidAt.substr(0, 10), period)) continue;
            salaries += amountOf(payroll, "net_salary");
            movements[paidAt.substr(0, 7)].payroll += amountOf(payroll, "net_salary");
        }
    }

    // One pass over each list gathers, per id, what the pupils and fee rows need. Each figure then
    // adds up the same terms in the same order as a walk of the whole list for every pupil and
    // every fee would, so the sums come out bit for bit the same.
    const YearIndex index = indexYear(rows, months);

    // What each pupil owes for the whole year and what the year's lines paid, whatever the period.
    std::vector<Json> dues;
    double target = 0;
    double paidTotal = 0;
    for (const Json& pupil : pupils) {
        const auto id = idOf(pupil, "id");
        const auto classId = idOf(pupil, "class_id");
        double expected = 0;
        for (double term : termsOf(index.feeTermsOfClass, classId)) expected += term;
        for (double fee : termsOf(index.memberFeesOfEnrolment, id)) expected += fee;
        const double paid = sumOf(index.paidByEnrolment, id);
        target += expected;
        paidTotal += paid;
        Json due = pupil;
        due["expected"] = expected;
        due["paid"] = paid;
        due["remaining"] = std::max(0.0, expected - paid);
        dues.push_back(std::move(due));
    }
    std::stable_sort(dues.begin(), dues.end(), [](const Json& a, const Json& b) {
        const double left = a["remaining"].get<double>();
        const double right = b["remaining"].get<double>();
        if (left != right) return left > right;
        return shell::compareFrench(textOf(a, "name"), textOf(b, "name")) < 0;
    });

    // Expected and collected per fee type, then per activity.
    Json fees = Json::array();
    const auto feeRow = [](const char* kind, const Json& id, std::string label, std::string type, double expected,
                           double collected) {
        return Json{{"kind", kind},         {"id", id},
                    {"label", std::move(label)}, {"type", std::move(type)},
                    {"expected", expected}, {"collected", collected},
                    {"remaining", std::max(0.0, expected - collected)}};
    };
    for (const Json& fee : listOf(rows.categories)) {
        const auto enrolled = countOf(index.pupilsOfClass, idOf(fee, "class_id"));
        const double collected = sumOf(index.collectedByFeeType, idOf(fee, "id"));
        const double expected =
            amountOf(fee, "amount") * duesFactor(textOf(fee, "frequency"), months) * static_cast<double>(enrolled);
        fees.push_back(feeRow("fee", fee.value("id", Json()), textOf(fee, "name"),
                              "Frais scolaire · " + textOf(fee, "class_name"), expected, collected));
    }
    for (const Json& activity : listOf(rows.activities)) {
        const auto id = idOf(activity, "id");
        fees.push_back(feeRow("activity", activity.value("id", Json()), textOf(activity, "name"), "Activité",
                              amountOf(activity, "fee") * static_cast<double>(countOf(index.membersOfActivity, id)),
                              sumOf(index.collectedByActivity, id)));
    }

    Json monthly = Json::array();
    for (const auto& [month, movement] : movements) {
        Json row = {{"month", month}, {"label", monthLabel(month)}, {"income", movement.income}};
        if (director) {
            row["expenses"] = movement.expenses;
            row["payroll"] = movement.payroll;
            row["outgoing"] = movement.expenses + movement.payroll;
            row["balance"] = movement.income - movement.expenses - movement.payroll;
        }
        monthly.push_back(std::move(row));
    }

    Json answer = {
        {"director", director},
        {"from", period.from},
        {"to", period.to},
        {"reversedPeriod", !period.from.empty() && !period.to.empty() && period.from > period.to},
        {"monthsOfYear", months},
        {"income", income},
        {"target", target},
        {"paid", paidTotal},
        {"remaining", std::max(0.0, target - paidTotal)},
        {"recovery", recoveryText(paidTotal, target)},
        {"pupilCount", dues.size()},
        {"fees", std::move(fees)},
        {"months", std::move(monthly)},
        {"pupils", std::move(dues)},
    };
    if (director) {
        // The director's figures never leave C++ for a secretary.
        answer["expenses"] = expenses;
        answer["salaries"] = salaries;
        answer["spending"] = expenses + salaries;
        answer["balance"] = income - expenses - salaries;
    }
    return answer;
}

}  // namespace tavelune::school
