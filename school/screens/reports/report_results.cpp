#include "school/screens/reports/report_results.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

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
    std::unordered_map<std::int64_t, std::size_t> positionOf;
    for (std::size_t i = 0; i < enrollmentsByName.size(); ++i) {
        results[i].enrollmentId = enrollmentsByName[i];
        positionOf.emplace(enrollmentsByName[i], i);
    }
    for (const nlohmann::json& row : gradeRows) {
        const auto found = positionOf.find(row.value("enrollment_id", std::int64_t{0}));
        if (found == positionOf.end()) continue;
        PupilResult& result = results[found->second];
        ReportGrade grade{textOf(row, "subject_name"), numberOrZero(row["score"]), numberOrZero(row["coefficient"]),
                          textOf(row, "appreciation")};
        result.coefficientSum += grade.coefficient;
        result.scoreSum += grade.score;
        result.weightedSum += grade.score * grade.coefficient;
        result.grades.push_back(std::move(grade));
    }
    for (PupilResult& result : results) {
        result.average = result.coefficientSum > 0 ? result.weightedSum / result.coefficientSum : 0;
    }

    std::vector<std::size_t> order(results.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return results[a].average > results[b].average; });
    for (std::size_t place = 0; place < order.size(); ++place) results[order[place]].rank = static_cast<int>(place + 1);
    return results;
}

int shownCoefficient(double storedCoefficient) {
    const double rounded = std::floor(storedCoefficient + 0.5);
    return std::isfinite(rounded) && rounded > 1 ? static_cast<int>(std::min(rounded, 1e9)) : 1;
}

}  // namespace tavelune::school
