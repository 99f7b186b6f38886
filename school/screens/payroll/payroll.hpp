#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The payroll tab of the finance hub (every command: the director only).
//   payroll.rates    ()                    → {rates, month}: the stored rates and the default pay month
//   payroll.teachers ()                    → the active teachers by last name
//   payroll.list     (yearId)              → the year's pays with `teacher` and `month_label`,
//                                            newest month first, then by last name
//   payroll.preview  (teacherId?, amounts, lines, switches) → the computation of the form as it stands
//   payroll.save     (yearId?, teacherId?, payMonth?, baseSalary?, bonuses?, allowances?,
//                     otherEarnings?, otherDeductions?, useCnaps?, useOstie?, useIrsa?) → {id}
//   payroll.payslip  (yearId, payrollId)   → true when the payslip was saved, false when cancelled
// Amounts may be numbers or the text typed; lines are [{label, amount}] as typed. The save
// computes the pay again from the stored rates and the teacher's stored dependants.
void registerPayrollCommands(shell::CommandTable& table);

}  // namespace tavelune::school
