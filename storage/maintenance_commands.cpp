#include "storage/maintenance_commands.hpp"

#include <ctime>

#include "shell/command_env.hpp"
#include "shell/command_table.hpp"
#include "storage/maintenance.hpp"

namespace tavelune::storage {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;

bool cancelled(const std::optional<std::filesystem::path>& chosen) { return !chosen || chosen->empty(); }

}  // namespace

std::string backupFileName(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &utc);
    return std::string("Tavelune_Sauvegarde_") + stamp + ".db";
}

std::vector<shell::FileFilter> backupFileFilters() { return {{"Sauvegarde SQLite", {"db", "sqlite", "sqlite3"}}}; }

void registerMaintenanceCommands(shell::CommandTable& table) {
    // The dialog opens among the readers, so no write waits for the person choosing; the copy is
    // a job of the write queue, behind every write asked before it and before every later one.
    table.add({"backup_database", Access::SignedIn, Runs::Read, {}, [](const Json&, CommandEnv& env) -> Json {
                   const auto destination =
                       env.dialogs.saveFile("Enregistrer une sauvegarde",
                                            backupFileName(std::chrono::system_clock::now()), backupFileFilters());
                   if (cancelled(destination)) return false;
                   backupDatabase(env.db, env.dataDir, *destination);
                   return true;
               }});
    // A restore replaces the accounts with the copy's: only the director may bring one in. Restore and
    // reset end with the restart, which first lets the queued writes finish.
    table.add({"restore_database", Access::Director, Runs::Read, {}, [](const Json&, CommandEnv& env) -> Json {
                   const auto source = env.dialogs.openFile("Restaurer une sauvegarde", backupFileFilters());
                   if (cancelled(source)) return false;
                   restoreDatabase(env.dataDir, *source, env.restartApplication);
                   return nullptr;  // only reached when the restart is a test's stand-in
               }});
    table.add({"reset_application_data", Access::Director, Runs::Read, {}, [](const Json&, CommandEnv& env) -> Json {
                   resetApplicationData(env.dataDir, env.restartApplication);
                   return nullptr;
               }});
}

}  // namespace tavelune::storage
