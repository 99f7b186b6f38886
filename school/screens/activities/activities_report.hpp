#pragma once
#include <nlohmann/json.hpp>

#include "shell/dialogs.hpp"
#include "storage/database.hpp"

namespace tavelune::school {

inline constexpr const char* kNoActivityToReport = "Aucune activité parascolaire n’est enregistrée.";

// The detailed report of a year's activities: one page (or more, for a long list) per activity
// with its summary box, its description and its participants. Asks for a path in the save
// dialog; true when written, false when the dialog was cancelled. Fails with kNoActivityToReport
// when the year has no activity.
bool generateActivitiesReportPdf(storage::Database& db, shell::Dialogs& dialogs, const nlohmann::json& year);

}  // namespace tavelune::school
