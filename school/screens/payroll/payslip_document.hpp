#pragma once
#include <nlohmann/json.hpp>

#include "shell/dialogs.hpp"
#include "storage/database.hpp"

namespace tavelune::school {

inline constexpr const char* kPayslipNotFound = "Bulletin de paie introuvable.";

// The payslip of one saved pay of the year (`year` is its academic-year row): the earnings and
// deductions table with its totals, the net in words and the two signatures. Asks for a path in
// the save dialog; true when written, false when the dialog was cancelled. A pay that is missing
// or belongs to another year fails with kPayslipNotFound. The employer's shares are never printed.
bool generatePayslipPdf(storage::Database& db, shell::Dialogs& dialogs, const nlohmann::json& year,
                        const nlohmann::json& payrollId);

}  // namespace tavelune::school
