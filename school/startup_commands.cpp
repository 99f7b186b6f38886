#include "shell/command_env.hpp"
#include "shell/command_table.hpp"
#include "storage/years.hpp"

namespace tavelune::school {

// Start-up of the page: a new page load starts without a signed-in user, opens the database
// (schema, migrations, fix-ups, seed rows) and reads the active year.
void registerStartupCommands(shell::CommandTable& table) {
    table.add({"app.start", shell::Access::Public, shell::Runs::Worker, {},
               [](const shell::Json&, shell::CommandEnv& env) -> shell::Json {
                   env.session.signOut();
                   env.db.open();
                   return {{"activeYear", storage::getActiveYear(env.db)}};
               }});
}

}  // namespace tavelune::school
