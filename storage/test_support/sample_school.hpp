#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/connection.hpp"
#include "storage/database.hpp"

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

enum class YearState { Active, Open, Closed };

// The rows of a small school written by hand, one step a row, for the tests that build their own
// case: each step answers the new row's id, and leaves every column it is not given to its default.
class SchoolRows {
public:
    explicit SchoolRows(storage::Database& db);
    explicit SchoolRows(storage::Connection& c);

    // A closed year is closed the way the years screen closes it (status, active flag, time).
    std::int64_t year(const std::string& label, const std::string& start, const std::string& end,
                      YearState state = YearState::Open);
    void closeYear(std::int64_t yearId);
    std::int64_t classIn(std::int64_t yearId, const std::string& name, const std::string& room = "");
    // `more` gives further columns of the row by name (birth_date, gender…).
    std::int64_t pupil(const std::string& number, const std::string& last, const std::string& first,
                       const storage::Json& more = storage::Json::object());
    // Answers the enrolment's id.
    std::int64_t enrol(std::int64_t yearId, std::int64_t classId, std::int64_t studentId,
                       const std::string& date = "2025-09-02");
    std::int64_t enrolNewPupil(std::int64_t yearId, std::int64_t classId, const std::string& number,
                               const std::string& last, const std::string& first,
                               const std::string& date = "2025-09-02");
    // `more` gives further columns of the row by name (active, base_salary…).
    std::int64_t teacher(const std::string& number, const std::string& last, const std::string& first = "",
                         const storage::Json& more = storage::Json::object());
    // A subject taught in the given classes of its year.
    std::int64_t subject(std::int64_t yearId, const std::string& name, double coefficient = 1,
                         const std::vector<std::int64_t>& classIds = {});

private:
    std::int64_t insert(const std::string& table, const storage::Json& columns);
    std::function<storage::ExecuteResult(const std::string&, const storage::Json&)> execute_;
};

}  // namespace tavelune::testing
