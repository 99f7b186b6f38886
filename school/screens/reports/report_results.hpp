#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelune::school {

// One grade of a pupil as the report card prints it.
struct ReportGrade {
    std::string subjectName;
    double score = 0;
    double coefficient = 1;  // as stored
    std::string appreciation;
    double weighted = 0;  // score × coefficient, computed exactly
};

// A pupil's result for one period: the grades in subject-name order, the sums, the weighted
// average (sum of score × coefficient over the sum of the coefficients, 0 without a grade) and
// the rank in the class.
struct PupilResult {
    std::int64_t enrollmentId = 0;
    std::vector<ReportGrade> grades;
    double coefficientSum = 0;
    double scoreSum = 0;
    double weightedSum = 0;
    double average = 0;
    int rank = 0;
};

// The results of every pupil of a class, in the order of `enrollmentsByName` (the class in
// name order). `gradeRows` are the period's grades of the class in subject-name order
// (`enrollment_id`, `score`, `coefficient`, `appreciation`, `subject_name`); a grade of a pupil
// outside the list is ignored.
//
// The sums and the averages are computed on the exact decimal grades, and ranks follow the exact
// averages, highest first; equal averages keep the name order, so ranks are consecutive and never
// shared.
std::vector<PupilResult> computePupilResults(const std::vector<std::int64_t>& enrollmentsByName,
                                             const nlohmann::json& gradeRows);

// The coefficient a report card shows: the stored one rounded, at least 1.
int shownCoefficient(double storedCoefficient);

}  // namespace tavelune::school
