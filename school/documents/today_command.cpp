#include "school/documents/french_texts.hpp"
#include "shell/command_env.hpp"
#include "shell/command_table.hpp"

namespace tavelune::school {

// Today's date and month in UTC, as the program took them at its start: the default dates of the
// forms and the default pay month.
void registerTodayCommand(shell::CommandTable& table) {
    table.add({"app.today",
               shell::Access::Public,
               shell::Runs::Read,
               {},
               [](const shell::Json&, shell::CommandEnv&) -> shell::Json {
                   return {{"today", todayIsoDate()}, {"month", currentMonth()}};
               }});
}

}  // namespace tavelune::school
