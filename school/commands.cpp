#include "shell/command_table.hpp"

// Each screen and service module adds its commands here, one registration function per module.
namespace tavelune::school {
void registerStartupCommands(shell::CommandTable& table);
void registerTodayCommand(shell::CommandTable& table);
}

namespace tavelune::storage {
void registerMaintenanceCommands(shell::CommandTable& table);
}

namespace tavelune::shell {
void registerAccountCommands(CommandTable& table);

void registerAllCommands(CommandTable& table) {
    school::registerStartupCommands(table);
    school::registerTodayCommand(table);
    storage::registerMaintenanceCommands(table);
    registerAccountCommands(table);
}

}  // namespace tavelune::shell
