#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The year's miscellaneous expenses (every command: the director only).
//   expenses.list   (yearId)                                                   → the year's expenses,
//                                                                               newest date first
//   expenses.create (yearId?, expense_date?, category?, description?, amount?, reference?) → {id}
//   expenses.delete (id)                                                       → null
// A new expense goes into the year given once that year is known to be open; a deletion checks the
// year of the expense it targets, read from the database.
void registerExpensesCommands(shell::CommandTable& table);

}  // namespace tavelune::school
