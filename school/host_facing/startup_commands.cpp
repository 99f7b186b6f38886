#include "shell/command_env.hpp"
#include "shell/command_table.hpp"
#include "shell/drawing_environment.hpp"
#include "storage/maintenance.hpp"
#include "storage/years.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

constexpr const char* kDefaultBackground = "#eef7f5";

// The school's background colour for the page, or the default when none is set.
std::string backgroundColor(storage::Database& db) {
    const Json row = db.selectOne("SELECT background_color FROM school_settings WHERE id=1");
    if (row.is_object() && row["background_color"].is_string()) {
        std::string colour = row["background_color"].get<std::string>();
        if (!colour.empty()) return colour;
    }
    return kDefaultBackground;
}

// The year to view when the page names one: a missing, null, empty or zero identifier names none.
bool namesAYear(const Json& id) {
    if (id.is_number_integer()) return id.get<std::int64_t>() != 0;
    if (id.is_number_float()) return id.get<double>() != 0;
    if (id.is_string()) return !id.get<std::string>().empty();
    return false;
}

}  // namespace

// Start-up of the page: a new page load starts without a signed-in user, opens the database
// (schema, migrations, fix-ups, seed rows) and reads the active year and the background colour;
// it also tells the page what this start did that the user must know (a notice), and whether its
// window is painted on the processor, where the page leaves out what would have the whole window
// composed again at every frame.
// A refresh reads them again, with the year to view: the one named when it still exists, else
// the active year.
void registerStartupCommands(shell::CommandTable& table) {
    table.add({"app.start", shell::Access::Public, shell::Runs::Write, {},
               [](const Json&, shell::CommandEnv& env) -> Json {
                   env.session.signOut();
                   env.db.open();
                   Json activeYear = storage::getActiveYear(env.db);
                   Json answer = {{"activeYear", activeYear},
                                  {"backgroundColor", backgroundColor(env.db)},
                                  {"paintsOnProcessor", shell::paintsOnProcessor(shell::readProcessEnvironment)}};
                   // Said once, at the first start after it happened (a restore put back, for one).
                   if (std::string notice = storage::takeStartNotice(env.dataDir); !notice.empty()) answer["notice"] = notice;
                   return answer;
               }});

    table.add({"app.refresh", shell::Access::Account, shell::Runs::Read, {shell::arg::optional(shell::arg::any("viewYearId"))},
               [](const Json& args, shell::CommandEnv& env) -> Json {
                   Json activeYear = storage::getActiveYear(env.db);
                   Json viewedYear = activeYear;
                   const Json target = args.value("viewYearId", Json(nullptr));
                   if (namesAYear(target)) {
                       Json row = env.db.selectOne("SELECT * FROM academic_years WHERE id=$1 LIMIT 1", Json::array({target}));
                       if (!row.is_null()) viewedYear = std::move(row);
                   }
                   return {{"activeYear", activeYear}, {"viewedYear", viewedYear}, {"backgroundColor", backgroundColor(env.db)}};
               }});
}

}  // namespace tavelune::school
