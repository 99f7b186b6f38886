#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The contribution and income-tax rates payroll computes with (every command: director only).
//   rates.get   ()  → the stored rates: the nine edited values and the brackets
//   rates.save  (effective_date, cnaps_employee, cnaps_employer, ostie_employee, ostie_employer,
//                contribution_ceiling, family_reduction, family_reduction_limit, irsa_minimum: texts as
//                typed; an empty number is 0)  → null
//   rates.check ()  → {status, effective_date, reached, warnings}: the official pages read on demand;
//                     refused with kCheckAlreadyRunning while another check runs
//   rates.check_status ()  → {running}: whether a check runs now
inline constexpr const char* kCheckAlreadyRunning = "Une vérification en ligne est déjà en cours.";
void registerRatesCommands(shell::CommandTable& table);

}  // namespace tavelune::school
