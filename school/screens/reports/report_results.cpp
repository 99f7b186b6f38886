/*
 * Computes sums, averages and ranks for one class and period from the flat grade rows. A map from
 * enrolment to position sends each row to its pupil, whose totals build up as exact decimals
 * beside the results. Averages are divided once all rows are read, and ranking compares those
 * exact values, not the doubles stored for display.
 */
#include "school/screens/reports/report_results.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "school/shared/exact_decimal.hpp"
#include "school/shared/formatting.hpp"

namespace tavelune::school {
namespace {

std::string textOf(const nlohmann::json& row, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

}  // namespace

std::vector<PupilResult> computePupilResults(const std::vector<std::int64_t>& enrollmentsByName,
                                             const nlohmann::json& gradeRows) {
    std::vector<PupilResult> results(enrollmentsByName.size());
    // The sums and averages are added and divided exactly, so that two equal averages reached by
    // different grades (13.7 and 11.1 against 12.4 and 12.4) are equal and keep the name order.
    struct ExactSums {
        // Kept parallel to `results`: the same index is the same pupil in both vectors.
        ExactDecimal coefficients, scores, weighted;
    };
    std::vector<ExactSums> sums(results.size());
    std::unordered_map<std::int64_t, std::size_t> positionOf;
    for (std::size_t i = 0; i < enrollmentsByName.size(); ++i) {
        results[i].enrollmentId = enrollmentsByName[i];
        // emplace keeps the first position if an enrolment is listed twice, so its grades go to
        // the first entry.
        positionOf.emplace(enrollmentsByName[i], i);
    }
    for (const nlohmann::json& row : gradeRows) {
        // A row without the key is looked up as enrolment 0.
        const auto found = positionOf.find(row.value("enrollment_id", std::int64_t{0}));
        if (found == positionOf.end()) continue;
        PupilResult& result = results[found->second];
        ExactSums& sum = sums[found->second];
        // `score` and `coefficient` must be present in the row, as a const lookup needs an
        // existing key; the text fields may be missing.
        ReportGrade grade{textOf(row, "subject_name"), numberOrZero(row["score"]), numberOrZero(row["coefficient"]),
                          textOf(row, "appreciation")};
        const ExactDecimal score = ExactDecimal::fromDouble(grade.score);
        const ExactDecimal coefficient = ExactDecimal::fromDouble(grade.coefficient);
        const ExactDecimal weighted = score * coefficient;
        grade.weighted = weighted.toDouble();
        sum.coefficients += coefficient;
        sum.scores += score;
        sum.weighted += weighted;
        result.grades.push_back(std::move(grade));
    }
    std::vector<ExactDecimal> averages(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        const ExactSums& sum = sums[i];
        // With no grades, or coefficients that do not add up to more than 0, the average stays 0
        // and nothing is divided by zero.
        if (sum.coefficients > 0) averages[i] = sum.weighted / sum.coefficients;
        results[i].coefficientSum = sum.coefficients.toDouble();
        results[i].scoreSum = sum.scores.toDouble();
        results[i].weightedSum = sum.weighted.toDouble();
        results[i].average = averages[i].toDouble();
    }

    // Sorting indices leaves `results` in name order, with only the rank written back.
    std::vector<std::size_t> order(results.size());
    std::iota(order.begin(), order.end(), 0);
    // Stability is what keeps name order on a tie: averages 12, 15, 12 give the order 1, 0, 2 and
    // so ranks 2, 1, 3.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return averages[a] > averages[b]; });
    for (std::size_t place = 0; place < order.size(); ++place) results[order[place]].rank = static_cast<int>(place + 1);
    return results;
}

int shownCoefficient(double storedCoefficient) {
    // Halves round up: 2.5 becomes floor(3.0) = 3, 2.4 becomes floor(2.9) = 2.
    const double rounded = std::floor(storedCoefficient + 0.5);
    // The cap at 1e9 keeps the cast within int; NaN and infinities give 1.
    return std::isfinite(rounded) && rounded > 1 ? static_cast<int>(std::min(rounded, 1e9)) : 1;
}

}  // namespace tavelune::school
