#pragma once
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "storage/database.hpp"

namespace tavelune::school {

inline constexpr std::array<const char*, 3> kConductValues = {"Mauvaise", "Moyenne", "Bonne"};
inline constexpr std::array<const char*, 3> kDecisionValues = {"Admis(e)", "Non admis(e)", "Doit faire un test"};
inline constexpr const char* kDefaultConduct = "Bonne";
inline constexpr const char* kDefaultDecision = "Admis(e)";

// A pupil's report-card entries for one period, besides the grades.
struct ReportDetails {
    std::string conduct = kDefaultConduct;
    double absences = 0;
    double tardiness = 0;  // late arrivals
    std::string decision = kDefaultDecision;
    std::string generalAppreciation;
};

// A stored `report_card_details` row; null gives the defaults, an empty conduct or decision its
// default, a count that is not a number 0.
ReportDetails detailsFromStored(const nlohmann::json& row);

// What the screen sends for a pupil (`conduct`, `absences`, `tardiness`, `decision`,
// `generalAppreciation`), ready to be stored: an empty conduct or decision takes its default, a
// count is read as a number (0 when it is none) and raised to 0 when negative, the appreciation
// is trimmed.
ReportDetails detailsFromForm(const nlohmann::json& entry);

// The stored rows of the class's pupils for the year and the period (every column).
nlohmann::json selectStoredDetails(storage::Database& db, const nlohmann::json& yearId, const nlohmann::json& classId,
                                   const std::string& period);

// A count as the report card prints it: 3, 0, 2.5.
std::string countText(double value);

}  // namespace tavelune::school
