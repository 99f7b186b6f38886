#pragma once
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "storage/connection.hpp"

namespace tavelune::school {

using storage::Json;

// A pupil's latest enrolment, latest year start first, then latest enrolment: the label of its
// year, and the name of the class of the latest enrolment whose class still exists.
struct LatestEnrolment {
    std::optional<Json> yearLabel;
    std::optional<Json> className;
};

// Every pupil's latest enrolment, by pupil id, from one pass over the enrolments (rather than two
// sorted look-ups per pupil, or a sort of every enrolment); a pupil never enrolled has none.
std::unordered_map<std::int64_t, LatestEnrolment> latestEnrolments(storage::Connection& connection);

}  // namespace tavelune::school
