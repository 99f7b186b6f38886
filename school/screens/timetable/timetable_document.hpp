#pragma once
#include <optional>

#include <nlohmann/json.hpp>

#include "shell/dialogs.hpp"
#include "storage/database.hpp"

namespace tavelune::school {

inline constexpr const char* kNoYearSelected = "Sélectionnez une année scolaire.";
inline constexpr const char* kNoClassSlot = "Aucun créneau n’est enregistré pour cette classe.";
inline constexpr const char* kNoCommonSlot = "Aucune activité commune n’est enregistrée.";

// The weekly grid of one class of the year (or, without a class, of the activities common to
// several classes) on a landscape A4 page: one row per distinct start and end time, one column
// per day of the week. Asks for a path in the save dialog; true when written, false when the
// dialog was cancelled. `year` is the year's row (null: no year).
bool generateTimetablePdf(storage::Database& db, shell::Dialogs& dialogs, const nlohmann::json& year,
                          std::optional<std::int64_t> classId);

}  // namespace tavelune::school
