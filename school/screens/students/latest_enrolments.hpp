#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/connection.hpp"

namespace tavelune::school {

// Every pupil's latest enrolment (latest year start first, then latest enrolment) as the
// re-enrolment choice shows it, and whether the pupil is enrolled in the viewed year.
struct LatestEnrolments {
    // The labels of the years and the names of the classes met, each written once as JSON text;
    // a pupil refers to them by their place.
    std::vector<std::string> yearLabels;
    std::vector<std::string> classNames;
    struct Pupil {
        std::int32_t year = -1;   // the label of the year of its latest enrolment, or none
        std::int32_t klass = -1;  // the class of its latest enrolment whose class exists, or none
        bool enrolledInViewedYear = false;
    };
    std::unordered_map<std::int64_t, Pupil> pupils;  // by pupil id; a pupil never enrolled has none
};

// From one pass over the enrolments (rather than two sorted look-ups and a test of the viewed
// year per pupil, or a sort of every enrolment).
LatestEnrolments latestEnrolments(storage::Connection& connection, std::int64_t viewedYear);

}  // namespace tavelune::school
