#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The general accounts of a year (every command: the director only).
//   accounting.totals (yearId, from?, to?)  → [{receipts, expenses, salaries, balance}]: the sums of
//                                             the year's payment lines, expenses and net salaries
//                                             dated within the period, one row so the page can load
//                                             it like a list
//   accounting.report (yearId?, from?, to?) → true when the report was saved, false when cancelled
// A bound that is "" or missing sets no limit; dates compare as ISO texts.
void registerAccountingCommands(shell::CommandTable& table);

}  // namespace tavelune::school
