/*
 * Resolves the ids on payment lines to names, remembering each answer so that a repeated id costs
 * no further query. Enrolments live in a hash map, filled at once for a whole year or one by one
 * on demand, with an optional table of pointers into it for ids that lie close together. Category
 * names are looked up one at a time in three separate maps. Missing rows are remembered too, so
 * they are not asked for again.
 */
#include "school/screens/payments/line_names.hpp"

#include <algorithm>
#include <tuple>

#include "school/shared/formatting.hpp"
#include "school/shared/pupils_without_photo.hpp"
#include "shell/json_text.hpp"

namespace tavelune::school {
namespace {

std::string enrolmentsSql(const char* which) {
    return std::string("SELECT e.id, s.last_name || ' ' || COALESCE(s.first_name,'') AS student, c.name AS class_name "
                       "FROM enrollments e JOIN ") +
           kPupilsWithoutPhoto + " ON s.id=e.student_id LEFT JOIN classes c ON c.id=e.class_id WHERE " + which;
}

std::string columnJson(const storage::RowView& row, int column) {
    shell::JsonText text;
    text.column(row, column);
    return text.take();
}

// The id a column holds, when it can match an integer primary key.
std::optional<std::int64_t> idIn(const storage::RowView& row, int column) {
    // Null, text and real values give no id, so the callers answer for them without a query.
    if (row.type(column) != storage::RowView::Type::Integer) return std::nullopt;
    return row.integer(column);
}

}  // namespace

LineNames::LineNames(storage::Connection& connection, const Json& yearId, bool wholeYear)
    : connection_(connection), yearId_(yearId), wholeYear_(wholeYear) {
    // Outside whole-year use the map starts empty and enrolment() fills it one id at a time.
    if (!wholeYear_) return;
    connection_.eachRow(enrolmentsSql("e.academic_year_id=$1"), Json::array({yearId_}),
                        [&](const storage::RowView& row) { keepEnrolment(row); });
    if (enrolments_.empty()) return;
    const auto [lowest, highest] = std::minmax_element(enrolments_.begin(), enrolments_.end(),
                                                       [](const auto& a, const auto& b) { return a.first < b.first; });
    // At most four slots per enrolment: ids far apart keep to the hash look-up.
    const auto span = static_cast<std::uint64_t>(highest->first) - static_cast<std::uint64_t>(lowest->first);
    // With 100 enrolments the limit is 464: ids 1 to 400 span 399 and get a table, while a span of
    // 464 or more does not. Subtracting as unsigned keeps ids at opposite ends of the range from
    // overflowing.
    if (span >= 4 * enrolments_.size() + 64) return;
    lowestId_ = lowest->first;
    // Both ends have a slot, hence the one added: ids 10 to 14 span 4 and take five slots.
    byIdFromLowest_.assign(span + 1, nullptr);
    // The map's entries stay where they are as it grows, so these stay valid.
    for (const auto& [id, enrolment] : enrolments_) {
        byIdFromLowest_[static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(lowestId_)] = enrolment ? &*enrolment : nullptr;
    }
}

void LineNames::keepEnrolment(const storage::RowView& row) {
    enrolments_[row.integer(0)] = Enrolment{columnJson(row, 1), columnJson(row, 2), read_++};
}

const LineNames::Enrolment* LineNames::enrolment(const storage::RowView& row, int column) {
    const std::optional<std::int64_t> id = idIn(row, column);
    if (!id) return nullptr;
    if (*id >= lowestId_) {
        const std::uint64_t slot = static_cast<std::uint64_t>(*id) - static_cast<std::uint64_t>(lowestId_);
        // An empty slot does not prove the enrolment missing, since one of another year may have
        // an id inside this range. The search then goes on to the map, as it does when no table
        // was built.
        if (slot < byIdFromLowest_.size() && byIdFromLowest_[slot]) return byIdFromLowest_[slot];
    }
    auto found = enrolments_.find(*id);
    if (found == enrolments_.end() && wholeYear_ && !otherYearsRead_) {
        // A line of the year on an enrolment of another year: those of every such line, at once
        // (an old file may hold thousands).
        otherYearsRead_ = true;
        // IS NOT also takes in enrolments whose year is null, which a plain <> would leave out.
        connection_.eachRow(enrolmentsSql("e.academic_year_id IS NOT $1 AND e.id IN "
                                          "(SELECT p.enrollment_id FROM payments p WHERE p.academic_year_id=$1)"),
                            Json::array({yearId_}), [&](const storage::RowView& row) { keepEnrolment(row); });
        found = enrolments_.find(*id);
    }
    if (found == enrolments_.end()) {
        // The empty entry goes in before the query, so an id without a row is asked for once. When
        // the row exists, keepEnrolment fills this same entry, and `found` still points to it
        // because no new key is added.
        found = enrolments_.emplace(*id, std::nullopt).first;
        if (!wholeYear_) {
            connection_.eachRow(enrolmentsSql("e.id=$1"), Json::array({*id}), [&](const storage::RowView& match) { keepEnrolment(match); });
        }
    }
    return found->second ? &*found->second : nullptr;
}

// The reference returned points into the map, whose entries do not move as it grows, or to the
// static null. It therefore outlives later look-ups.
const Json& LineNames::nameIn(Names& names, const char* table, const storage::RowView& row, int column) {
    static const Json missing;
    const std::optional<std::int64_t> id = idIn(row, column);
    if (!id) return missing;
    auto found = names.find(*id);
    if (found == names.end()) {
        const Json rows = connection_.select(std::string("SELECT name FROM ") + table + " WHERE id=$1", Json::array({*id}));
        found = names.emplace(*id, rows.empty() ? Json() : rows[0]["name"]).first;
    }
    return found->second;
}

const Json& LineNames::category(const storage::RowView& row, int feeType, int legacyCategory, int activity) {
    static const Json payment = "Paiement";
    for (const auto& [names, table, column] : {std::tuple{&feeTypes_, "payment_fee_types", feeType},
                                               std::tuple{&legacyCategories_, "payment_categories", legacyCategory},
                                               std::tuple{&activities_, "activities", activity}}) {
        // The first name that is not null ends the search, and the later tables are not queried. A
        // line whose fee type row is gone thus falls back to its legacy category, then to its
        // activity.
        if (const Json& name = nameIn(*names, table, row, column); !name.is_null()) return name;
    }
    return payment;
}

double lineAmount(const storage::RowView& row, int column) {
    switch (row.type(column)) {
        case storage::RowView::Type::Integer: return static_cast<double>(row.integer(column));
        case storage::RowView::Type::Real: return numberOrZero(Json(row.real(column)));
        default: return numberOrZero(row.value(column));
    }
}

}  // namespace tavelune::school
