#pragma once
#include "school/screens/payments/tracking/finance_figures.hpp"
#include "shell/command_table.hpp"
#include "storage/database.hpp"

namespace tavelune::school {

// The finance tracking panel of the payments screen (any signed-in user; nothing is written).
//   financeTracking.summary (yearId, from?, to?) → one row: the period's income; each pupil's
//       expected, paid and remaining amounts for the year with their totals and the recovery
//       rate; expected and collected per fee type and per activity; the monthly movements.
//       For the director only: the period's expenses, salaries, spending and balance, and the
//       expenses, payroll and balance of each month. A secretary's answer holds none of them.
void registerFinanceTrackingCommands(shell::CommandTable& table);

// The rows of the year that the figures are made from; the expenses and payrolls only for the
// director.
FinanceRows financeRowsOfYear(storage::Database& db, const shell::Json& yearId, bool director);

}  // namespace tavelune::school
