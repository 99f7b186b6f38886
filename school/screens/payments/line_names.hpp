#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/connection.hpp"

namespace tavelune::school {

using storage::Json;

// The names a year's payment lines point to by id (the pupil and class of the line's enrolment, the
// name of its fee type, legacy category or activity), each read once per id instead of joined again
// on each of thousands of lines. The values are those of the joins of paymentLines: read on one
// connection that stays inside one read transaction while this is in use.
class LineNames {
public:
    // An enrolment's pupil (last name, a space, first name) and class name, each as JSON text.
    struct Enrolment {
        std::string student;
        std::string className;
        std::size_t number = 0;  // 0, 1, 2… in the order the enrolments were read
    };

    // Reads every enrolment of the year at once when `wholeYear` (and those of other years that the
    // year's lines point to at the first such line), else each enrolment when first asked.
    LineNames(storage::Connection& connection, const Json& yearId, bool wholeYear);

    // The enrolment the column points to; none when it or its pupil is missing (such a line is left
    // out, as by the inner joins).
    const Enrolment* enrolment(const storage::RowView& row, int column);

    // The line's category: its fee type's name, else its legacy category's, else its activity's,
    // else "Paiement".
    const Json& category(const storage::RowView& row, int feeType, int legacyCategory, int activity);

private:
    using Names = std::unordered_map<std::int64_t, Json>;  // null when the row is missing
    void keepEnrolment(const storage::RowView& row);
    const Json& nameIn(Names& names, const char* table, const storage::RowView& row, int column);

    // The year's enrolments by id less the lowest, when their ids are close together (they mostly
    // are): one read of memory per line rather than a hash look-up. Null for any other id.
    std::vector<const Enrolment*> byIdFromLowest_;
    std::int64_t lowestId_ = 0;
    std::size_t read_ = 0;

    storage::Connection& connection_;
    Json yearId_;
    bool wholeYear_;
    bool otherYearsRead_ = false;
    std::unordered_map<std::int64_t, std::optional<Enrolment>> enrolments_;
    Names feeTypes_, legacyCategories_, activities_;
};

// A line's amount as numberOrZero reads it, without making a JSON value of a number first.
double lineAmount(const storage::RowView& row, int column);

}  // namespace tavelune::school
