#include "school/screens/payments/tracking/finance_figures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "school/documents/french_texts.hpp"
#include "school/shared/exact_decimal.hpp"
#include "school/shared/formatting.hpp"
#include "shell/json_text.hpp"
#include "shell/text/french_order.hpp"

namespace tavelune::school {
namespace {

using Json = FiguresJson;

std::string textOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    return found != row.end() && found->is_string() ? found->get<std::string>() : std::string();
}

ExactDecimal amountOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    return ExactDecimal::fromDouble(found != row.end() ? numberOrZero(*found) : 0.0);
}

// Each line's amount as an exact decimal, each distinct amount read once: a year's tens of
// thousands of lines share a few amounts, and reading a double's decimal is the costly part.
std::vector<ExactDecimal> exactAmounts(const std::vector<FinanceLine>& lines) {
    std::vector<ExactDecimal> amounts;
    amounts.reserve(lines.size());
    std::unordered_map<std::uint64_t, ExactDecimal> read;  // by the double's bits
    std::optional<std::uint64_t> lastBits;
    const ExactDecimal* last = nullptr;
    for (const FinanceLine& line : lines) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &line.amount, sizeof bits);
        if (bits != lastBits) {
            auto found = read.find(bits);
            if (found == read.end()) found = read.emplace(bits, ExactDecimal::fromDouble(line.amount)).first;
            last = &found->second;
            lastBits = bits;
        }
        amounts.push_back(*last);
    }
    return amounts;
}

// A figure as the page receives it. A whole number below 2^53 is that double exactly, as
// toDouble() would find it from its digits.
double number(const ExactDecimal& value) {
    constexpr ExactDecimal::Whole kExactDoubles = ExactDecimal::Whole{1} << 53;
    if (value.isWhole() && value.numerator() < kExactDoubles && value.numerator() > -kExactDoubles) {
        return static_cast<double>(static_cast<std::int64_t>(value.numerator()));
    }
    return value.toDouble();
}

// A sum of exact amounts made for tens of thousands of lines: the whole ones (nearly all, in
// ariary) added as whole numbers, the others as exact decimals; value() is the exact sum either way.
class ExactSum {
public:
    ExactSum& operator+=(const ExactDecimal& amount) {
        ExactDecimal::Whole sum = 0;
        if (amount.isWhole() && !__builtin_add_overflow(whole_, amount.numerator(), &sum)) whole_ = sum;
        else fraction_ += amount;
        return *this;
    }
    ExactDecimal value() const { return ExactDecimal::ratio(whole_, 1) + fraction_; }

private:
    ExactDecimal::Whole whole_ = 0;
    ExactDecimal fraction_;
};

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
    ExactSum income;
    ExactDecimal expenses;
    ExactDecimal payroll;
};

using Id = std::int64_t;

// The year's rows gathered by id, each list read once.
struct YearIndex {
    std::unordered_map<Id, ExactDecimal> feeTermsOfClass;        // sum of amount × dues factor
    std::unordered_map<Id, ExactDecimal> memberFeesOfEnrolment;  // sum of the membership fees
    std::unordered_map<Id, ExactSum> paidByEnrolment;
    std::unordered_map<Id, ExactSum> collectedByFeeType;
    std::unordered_map<Id, ExactSum> collectedByActivity;
    std::unordered_map<Id, std::int64_t> pupilsOfClass;
    std::unordered_map<Id, std::int64_t> membersOfActivity;
};

YearIndex indexYear(const FinanceRows& rows, const std::vector<ExactDecimal>& amounts, int months) {
    YearIndex index;
    index.paidByEnrolment.reserve(rows.pupils.size());
    for (const Json& fee : listOf(rows.categories)) {
        if (const auto classId = idOf(fee, "class_id")) {
            index.feeTermsOfClass[*classId] += amountOf(fee, "amount") * duesFactor(textOf(fee, "frequency"), months);
        }
    }
    for (const Json& member : listOf(rows.activityMembers)) {
        if (const auto id = idOf(member, "enrollment_id")) index.memberFeesOfEnrolment[*id] += amountOf(member, "fee");
        if (const auto id = idOf(member, "activity_id")) ++index.membersOfActivity[*id];
    }
    for (std::size_t i = 0; i < rows.payments.size(); ++i) {
        const FinanceLine& line = rows.payments[i];
        if (line.enrollmentId) index.paidByEnrolment[*line.enrollmentId] += amounts[i];
        if (line.feeTypeId) index.collectedByFeeType[*line.feeTypeId] += amounts[i];
        if (line.activityId) index.collectedByActivity[*line.activityId] += amounts[i];
    }
    for (const FinancePupil& pupil : rows.pupils) {
        if (pupil.classId) ++index.pupilsOfClass[*pupil.classId];
    }
    return index;
}

template <class Value>
Value valueOf(const std::unordered_map<Id, Value>& values, const std::optional<Id>& id) {
    if (!id) return Value{};
    const auto found = values.find(*id);
    return found == values.end() ? Value{} : found->second;
}
ExactDecimal sumOf(const std::unordered_map<Id, ExactDecimal>& sums, const std::optional<Id>& id) {
    return valueOf(sums, id);
}
ExactDecimal sumOf(const std::unordered_map<Id, ExactSum>& sums, const std::optional<Id>& id) {
    return valueOf(sums, id).value();
}
std::int64_t countOf(const std::unordered_map<Id, std::int64_t>& counts, const std::optional<Id>& id) {
    return valueOf(counts, id);
}

// What a pupil owes for the year: the pupil, what is expected and paid, what remains, and the key
// its name sorts by.
struct Due {
    const FinancePupil* pupil;
    ExactDecimal expected;
    ExactDecimal paid;
    ExactDecimal remaining;
    std::string_view nameKey;
};

// A due's keys: the pupil's columns and the three figures, in the order of a JSON object's.
enum DueKey { ClassIdKey, ClassNameKey, ExpectedKey, IdKey, NameKey, PaidKey, RemainingKey };
const std::vector<std::string_view> kDueKeys = {"class_id", "class_name", "expected", "id", "name", "paid", "remaining"};

// The dues as a list of the pupils' rows, written straight as text rather than made into thousands
// of objects first. A long list travels packed as the bridge packs its long lists, column by column.
void writeDues(shell::JsonText& out, const std::vector<Due>& dues) {
    if (dues.size() < shell::kPackedRowsFrom) {
        out.beginArray();
        for (const Due& due : dues) {
            out.beginObject();
            out.key(kDueKeys[ClassIdKey]).written(due.pupil->classIdJson);
            out.key(kDueKeys[ClassNameKey]).written(due.pupil->classNameJson);
            out.key(kDueKeys[ExpectedKey]).real(number(due.expected));
            out.key(kDueKeys[IdKey]).written(due.pupil->idJson);
            out.key(kDueKeys[NameKey]).written(due.pupil->nameJson);
            out.key(kDueKeys[PaidKey]).real(number(due.paid));
            out.key(kDueKeys[RemainingKey]).real(number(due.remaining));
            out.endObject();
        }
        out.endArray();
        return;
    }
    // The class names, and the figures (a class's pupils mostly owe and pay the same amounts),
    // repeat from pupil to pupil: each value is written once.
    enum Shared { SharedClassName, SharedExpected, SharedPaid, SharedRemaining };
    shell::PackedRows rows(kDueKeys, {"class_name", "expected", "paid", "remaining"});
    shell::JsonText scratch;
    const auto figure = [&](std::size_t shared, const ExactDecimal& value) {
        scratch.clear();
        return rows.share(shared, scratch.real(number(value)).text());
    };
    for (const Due& due : dues) {
        rows.row()
            .written(due.pupil->classIdJson)
            .integer(rows.share(SharedClassName, due.pupil->classNameJson))
            .integer(figure(SharedExpected, due.expected))
            .written(due.pupil->idJson)
            .written(due.pupil->nameJson)
            .integer(figure(SharedPaid, due.paid))
            .integer(figure(SharedRemaining, due.remaining));
        rows.endRow();
    }
    out.written(rows.take());
}

}  // namespace

std::vector<std::string> pupilNameKeys(const std::vector<FinancePupil>& pupils) {
    std::vector<std::string> keys;
    keys.reserve(pupils.size());
    for (const FinancePupil& pupil : pupils) keys.push_back(shell::frenchSortKey(pupil.name));
    return keys;
}

Json pupilRows(const std::vector<FinancePupil>& pupils) {
    Json rows = Json::array();
    for (const FinancePupil& pupil : pupils) {
        rows.push_back({{"class_id", Json::parse(pupil.classIdJson)},
                        {"class_name", Json::parse(pupil.classNameJson)},
                        {"id", Json::parse(pupil.idJson)},
                        {"name", Json::parse(pupil.nameJson)}});
    }
    return rows;
}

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
    const ExactDecimal exactTarget = ExactDecimal::fromDouble(target);
    if (exactTarget.isZero()) return "0 %";
    // The exact ratio, so that 49 of 400 (12.25 %) is the tie it is and rounds up to 12.3.
    const ExactDecimal rate = std::min(ExactDecimal(100), ExactDecimal::fromDouble(paid) / exactTarget * 100);
    return rate.fixedText(1) + " %";
}

std::string financeFiguresText(const FinanceRows& rows, const FinancePeriod& period, bool director, const std::string& today) {
    const std::vector<FinancePupil>& pupils = rows.pupils;
    const int months = monthsOfYear(rows.year, today);

    // The period's income and, for the director, spending; the monthly movements with them.
    std::map<std::string, Movement> movements;
    ExactSum income;
    const std::vector<ExactDecimal> amounts = exactAmounts(rows.payments);
    // Lines in date order come month after month: the month of the line before first.
    std::string_view lastMonth;
    Movement* lastMovement = nullptr;
    for (std::size_t i = 0; i < rows.payments.size(); ++i) {
        const FinanceLine& line = rows.payments[i];
        if (!inPeriod(line.paymentDate, period)) continue;
        income += amounts[i];
        const std::string_view month = std::string_view(line.paymentDate).substr(0, 7);
        if (!lastMovement || month != lastMonth) {
            lastMovement = &movements[std::string(month)];
            lastMonth = month;
        }
        lastMovement->income += amounts[i];
    }
    ExactDecimal expenses;
    ExactDecimal salaries;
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

    // One pass over each list gathers, per id, what the pupils and fee rows need; the sums are exact,
    // so the order in which they are added changes nothing.
    const YearIndex index = indexYear(rows, amounts, months);

    // What each pupil owes for the whole year and what the year's lines paid, whatever the period.
    std::vector<Due> dues;
    dues.reserve(pupils.size());
    const std::vector<std::string> nameKeys = rows.pupilNameKeys.size() == pupils.size() ? std::vector<std::string>() : pupilNameKeys(pupils);
    const std::vector<std::string>& keys = nameKeys.empty() ? rows.pupilNameKeys : nameKeys;
    ExactDecimal target;
    ExactDecimal paidTotal;
    for (std::size_t i = 0; i < pupils.size(); ++i) {
        const FinancePupil& pupil = pupils[i];
        const auto& id = pupil.id;
        const auto& classId = pupil.classId;
        const ExactDecimal expected = sumOf(index.feeTermsOfClass, classId) + sumOf(index.memberFeesOfEnrolment, id);
        const ExactDecimal paid = sumOf(index.paidByEnrolment, id);
        target += expected;
        paidTotal += paid;
        dues.push_back({&pupil, expected, paid, std::max(ExactDecimal(0), expected - paid), keys[i]});
    }
    std::stable_sort(dues.begin(), dues.end(), [](const Due& a, const Due& b) {
        if (a.remaining != b.remaining) return a.remaining > b.remaining;
        return a.nameKey < b.nameKey;
    });

    // Expected and collected per fee type, then per activity.
    Json fees = Json::array();
    const auto feeRow = [](const char* kind, const Json& id, std::string label, std::string type,
                           const ExactDecimal& expected, const ExactDecimal& collected) {
        return Json{{"kind", kind},
                    {"id", id},
                    {"label", std::move(label)},
                    {"type", std::move(type)},
                    {"expected", number(expected)},
                    {"collected", number(collected)},
                    {"remaining", number(std::max(ExactDecimal(0), expected - collected))}};
    };
    for (const Json& fee : listOf(rows.categories)) {
        const auto enrolled = countOf(index.pupilsOfClass, idOf(fee, "class_id"));
        const ExactDecimal collected = sumOf(index.collectedByFeeType, idOf(fee, "id"));
        const ExactDecimal expected = amountOf(fee, "amount") * duesFactor(textOf(fee, "frequency"), months) * enrolled;
        fees.push_back(feeRow("fee", fee.value("id", Json()), textOf(fee, "name"),
                              "Frais scolaire · " + textOf(fee, "class_name"), expected, collected));
    }
    for (const Json& activity : listOf(rows.activities)) {
        const auto id = idOf(activity, "id");
        fees.push_back(feeRow("activity", activity.value("id", Json()), textOf(activity, "name"), "Activité",
                              amountOf(activity, "fee") * countOf(index.membersOfActivity, id),
                              sumOf(index.collectedByActivity, id)));
    }

    Json monthly = Json::array();
    for (const auto& [month, movement] : movements) {
        Json row = {{"month", month}, {"label", monthLabel(month)}, {"income", number(movement.income.value())}};
        if (director) {
            row["expenses"] = number(movement.expenses);
            row["payroll"] = number(movement.payroll);
            row["outgoing"] = number(movement.expenses + movement.payroll);
            row["balance"] = number(movement.income.value() - movement.expenses - movement.payroll);
        }
        monthly.push_back(std::move(row));
    }

    Json answer = {
        {"director", director},
        {"from", period.from},
        {"to", period.to},
        {"reversedPeriod", !period.from.empty() && !period.to.empty() && period.from > period.to},
        {"monthsOfYear", months},
        {"income", number(income.value())},
        {"target", number(target)},
        {"paid", number(paidTotal)},
        {"remaining", number(std::max(ExactDecimal(0), target - paidTotal))},
        {"recovery", recoveryText(number(paidTotal), number(target))},
        {"pupilCount", dues.size()},
        {"fees", std::move(fees)},
        {"months", std::move(monthly)},
        {"pupils", nullptr},  // written from `dues` below
    };
    if (director) {
        // The director's figures never leave C++ for a secretary.
        answer["expenses"] = number(expenses);
        answer["salaries"] = number(salaries);
        answer["spending"] = number(expenses + salaries);
        answer["balance"] = number(income.value() - expenses - salaries);
    }
    shell::JsonText out;
    out.beginObject();
    for (auto item = answer.begin(); item != answer.end(); ++item) {
        out.key(item.key());
        if (item.key() == "pupils") writeDues(out, dues);
        else out.value(item.value());
    }
    return out.endObject().take();
}

Json financeFigures(const FinanceRows& rows, const FinancePeriod& period, bool director, const std::string& today) {
    Json figures = Json::parse(financeFiguresText(rows, period, director, today));
    figures["pupils"] = shell::unpackAnswer(std::move(figures["pupils"]));
    return figures;
}

}  // namespace tavelune::school
