#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "shell/dialogs.hpp"
#include "storage/database.hpp"

namespace tavelune::school {

inline constexpr const char* kSelectAYear = "Sélectionnez une année scolaire.";
inline constexpr const char* kPeriodOutOfOrder = "La date de début doit précéder la date de fin.";

// The general accounting report of a year (its academic_years row) between two optional ISO
// dates ("" sets no bound): the totals of receipts, expenses and net salaries, the balance, and
// the three journals line by line. Asks for a path in the save dialog; true when written, false
// when the dialog was cancelled. Fails with kSelectAYear without a year and with
// kPeriodOutOfOrder when `from` comes after `to`, before reading anything.
bool generateAccountingReportPdf(storage::Database& db, shell::Dialogs& dialogs, const nlohmann::json& year,
                                 const std::string& from, const std::string& to);

}  // namespace tavelune::school
