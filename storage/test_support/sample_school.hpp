#pragma once
#include <cstdint>
#include <vector>

#include "storage/connection.hpp"

namespace tavelune::testing {

// How big a generated school is. Each year enrols `enrolledPerYear` pupils taken from a window that
// slides over the `pupils` records, so that neighbouring years share pupils and the first and last
// years have pupils of their own.
struct SampleSchoolSize {
    int years = 2;
    int pupils = 30;
    int enrolledPerYear = 20;
    int classesPerYear = 3;
    int subjectsPerYear = 4;
    int teachers = 4;
    int periods = 3;                 // grades and report-card entries per enrolment and subject
    int paymentsPerEnrollment = 3;   // the last one pays an activity, the others monthly fees
    int attendanceDaysPerYear = 2;
};

struct SampleSchool {
    std::vector<std::int64_t> yearIds;  // oldest first; all closed but the last, which is active
};

// Fills every table of a database that already went through the open sequence with rows of a
// school in its current shape (nothing for the fix-ups to repair), as one transaction.
SampleSchool fillSampleSchool(storage::Connection& c, const SampleSchoolSize& size);

}  // namespace tavelune::testing
