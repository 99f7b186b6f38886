#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The overview of a year (every command: any signed-in user; nothing is written).
//   dashboard.figures        (yearId) → one row: students, teachers, classes, income; for the director
//                                       also expenses, payroll and balance (income − expenses − payroll)
//   dashboard.latestPayments (yearId) → the six latest payment lines with their pupil and label
//   dashboard.nextEvents     (yearId) → the six next events of the year, from today on
void registerDashboardCommands(shell::CommandTable& table);

}  // namespace tavelune::school
