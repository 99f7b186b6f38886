#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "shell/dialogs.hpp"

namespace tavelune::shell {
class CommandTable;
}

namespace tavelune::storage {

// "Tavelune_Sauvegarde_2026-03-01-10-20-30.db": the name the save dialog offers, in UTC.
std::string backupFileName(std::chrono::system_clock::time_point now);

// The one filter of both dialogs.
std::vector<shell::FileFilter> backupFileFilters();

// backup_database (true when written, false when the dialog was cancelled), restore_database and
// reset_application_data (the program restarts; false when the dialog was cancelled).
void registerMaintenanceCommands(shell::CommandTable& table);

}  // namespace tavelune::storage
