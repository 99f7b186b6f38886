/*
 * Fills one command table by passing it, by reference, through the registration function of each
 * module in turn. The functions are declared here by hand and defined in their modules, so a
 * module takes part only when it has both a declaration and a call in registerAllCommands.
 */
#include "shell/command_table.hpp"

// Each screen and service module adds its commands here, one registration function per module.
namespace tavelune::school {
// These declarations must match the definitions in namespace and parameters. A mismatch still
// compiles here, but the call then finds no definition at link time.
void registerStartupCommands(shell::CommandTable& table);
void registerTodayCommand(shell::CommandTable& table);
void registerYearsCommands(shell::CommandTable& table);
void registerClassesCommands(shell::CommandTable& table);
void registerTeachersCommands(shell::CommandTable& table);
void registerStudentsCommands(shell::CommandTable& table);
void registerSubjectsCommands(shell::CommandTable& table);
void registerActivitiesCommands(shell::CommandTable& table);
void registerSettingsCommands(shell::CommandTable& table);
void registerEventsCommands(shell::CommandTable& table);
void registerDashboardCommands(shell::CommandTable& table);
void registerGradesCommands(shell::CommandTable& table);
void registerPaymentsCommands(shell::CommandTable& table);
void registerPupilDocumentCommands(shell::CommandTable& table);
void registerReportsCommands(shell::CommandTable& table);
void registerTimetableCommands(shell::CommandTable& table);
void registerFinanceTrackingCommands(shell::CommandTable& table);
void registerExpensesCommands(shell::CommandTable& table);
void registerAccountingCommands(shell::CommandTable& table);
void registerPayrollCommands(shell::CommandTable& table);
void registerRatesCommands(shell::CommandTable& table);
void registerReceiptDocumentCommands(shell::CommandTable& table);
void registerAttendanceCommands(shell::CommandTable& table);
void registerCertificatesCommands(shell::CommandTable& table);
void registerPhotosCommands(shell::CommandTable& table);
}

namespace tavelune::storage {
// Declared in the storage namespace, because a declaration under school would name a different
// function.
void registerMaintenanceCommands(shell::CommandTable& table);
}

namespace tavelune::shell {
void registerAccountCommands(CommandTable& table);

// Registration receives the table and nothing else: no database, session or environment exists for
// it to use. Handlers get their CommandEnv later, when a command runs. The hostile-command tests
// rely on this, as they call this function on a bare table to list the command names, and so cover
// a new command as soon as its module is called here.
void registerAllCommands(CommandTable& table) {
    school::registerStartupCommands(table);
    school::registerTodayCommand(table);
    storage::registerMaintenanceCommands(table);
    school::registerYearsCommands(table);
    school::registerClassesCommands(table);
    // Needs no qualifier, since the account commands are declared in this same shell namespace.
    registerAccountCommands(table);
    school::registerTeachersCommands(table);
    school::registerStudentsCommands(table);
    school::registerSubjectsCommands(table);
    school::registerActivitiesCommands(table);
    school::registerSettingsCommands(table);
    school::registerEventsCommands(table);
    school::registerDashboardCommands(table);
    school::registerGradesCommands(table);
    school::registerPaymentsCommands(table);
    school::registerPupilDocumentCommands(table);
    school::registerReportsCommands(table);
    school::registerTimetableCommands(table);
    school::registerFinanceTrackingCommands(table);
    school::registerExpensesCommands(table);
    school::registerAccountingCommands(table);
    school::registerPayrollCommands(table);
    school::registerRatesCommands(table);
    school::registerReceiptDocumentCommands(table);
    school::registerAttendanceCommands(table);
    school::registerCertificatesCommands(table);
    school::registerPhotosCommands(table);
}

}  // namespace tavelune::shell
