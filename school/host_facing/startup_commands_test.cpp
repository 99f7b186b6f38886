/*
 * Runs the start-up commands through a dispatcher against a temporary database and checks the JSON
 * that comes back. The fixture registers the commands and signs a user in before each test, so
 * app.refresh passes its access check and app.start has a session to end. The tests then change
 * rows, a notice file or an environment variable and send the command again to see the answer
 * follow.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "school/shared/http_client.hpp"
#include "school/test_support/test_school_database.hpp"
#include "shell/dialogs_test_support.hpp"
#include "shell/dispatcher.hpp"
#include "storage/errors.hpp"
#include "storage/maintenance.hpp"
#include "storage/maintenance_files.hpp"

namespace tavelune::school {
// The parameter list must match the definition in startup_commands.cpp; a mismatch would only show
// when the tests are linked.
void registerStartupCommands(shell::CommandTable& table);

namespace {

using shell::Json;

using NoDialogs = tavelune::shell::testing::NoDialogs;

// Members are built in the order written and destroyed in reverse. The database needs the folder,
// env refers to the members above it, and the dispatcher refers to table, env and workers, so
// moving a line can leave a reference to something not yet built.
struct StartupCommandsTest : ::testing::Test {
    tavelune::testing::TempDir folder;
    std::unique_ptr<storage::Database> db = tavelune::testing::openTestDatabase(folder / "tavelune.db");
    shell::Session session;
    NoDialogs dialogs;
    // A command that tried to reach the network would get this error instead of a response.
    HttpClient http{[](const HttpRequest&, const HttpLimits&) -> HttpResponse { throw AppError("pas de réseau ici"); }};
    shell::CommandEnv env{*db, session, dialogs, http, folder.path(), [] {}};
    shell::CommandTable table;
    shell::WorkerPool workers{1};
    // Answers run at once on whichever thread delivers them, with no event loop in between.
    shell::Dispatcher dispatcher{table, env, workers, [](std::function<void()> answer) { answer(); }};

    void SetUp() override {
        registerStartupCommands(table);
        session.signIn({1, "secretaire", {{"id", 1}}});
    }
    // Sends a command and blocks until its answer arrives, which also keeps the promise alive for
    // the callback that refers to it. A failed command is reported without stopping the test, and
    // its value is still returned.
    Json ok(const std::string& name, const Json& args = Json::object()) {
        std::promise<shell::Outcome> answer;
        dispatcher.dispatch(name, args, [&](const shell::Outcome& o) { answer.set_value(o); });
        const shell::Outcome o = answer.get_future().get();
        EXPECT_TRUE(o.ok) << name << ": " << o.error;
        return o.value;
    }
    // Inserts a year and returns its id. The dates are fixed, so years made here differ only in
    // label, status and active flag.
    std::int64_t year(const std::string& label, const std::string& status, int active) {
        return db->execute("INSERT INTO academic_years (label, start_date, end_date, status, is_active) VALUES ($1, "
                           "'2024-09-01', '2025-06-30', $2, $3)",
                           Json::array({label, status, active}))
            .lastInsertId;
    }
};

TEST_F(StartupCommandsTest, StartAnswersTheActiveYearAndTheBackground) {
    Json started = ok("app.start");
    EXPECT_EQ(started["activeYear"], nullptr);
    EXPECT_EQ(started["backgroundColor"], "#eef7f5");
    EXPECT_FALSE(session.current()) << "a new page starts signed out";

    // Both years are flagged active and open; the one inserted last is expected to be the answer.
    year("2023-2024", "open", 1);
    const auto newest = year("2024-2025", "open", 1);
    db->execute("UPDATE school_settings SET background_color = '#fdf6e3' WHERE id = 1");
    started = ok("app.start");
    EXPECT_EQ(started["activeYear"]["id"], newest);
    EXPECT_EQ(started["backgroundColor"], "#fdf6e3");

    // An empty colour and a missing settings row must both fall back to the default.
    db->execute("UPDATE school_settings SET background_color = '' WHERE id = 1");
    EXPECT_EQ(ok("app.start")["backgroundColor"], "#eef7f5");
    db->execute("DELETE FROM school_settings");
    EXPECT_EQ(ok("app.start")["backgroundColor"], "#eef7f5");
}

TEST_F(StartupCommandsTest, StartCarriesTheNoticeLeftByTheStartOnce) {
    EXPECT_FALSE(ok("app.start").contains("notice"));
    storage::writeFlushed(folder / storage::kStartNoticeFileName, "La restauration a été annulée.");
    // Reading the notice uses it up, so the next start has none.
    EXPECT_EQ(ok("app.start")["notice"], "La restauration a été annulée.");
    EXPECT_FALSE(ok("app.start").contains("notice"));
}

TEST_F(StartupCommandsTest, StartTellsWhetherTheWindowIsPaintedOnTheProcessor) {
    const char* name = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
    const char* before = std::getenv(name);
    // Copied before the first setenv, because the pointer from getenv may no longer be valid once
    // the variable changes.
    const std::string kept = before ? before : "";
    ::setenv(name, "1", 1);
    EXPECT_EQ(ok("app.start")["paintsOnProcessor"], true);
    ::setenv(name, "0", 1);
    EXPECT_EQ(ok("app.start")["paintsOnProcessor"], false);
    ::unsetenv(name);
    EXPECT_EQ(ok("app.start")["paintsOnProcessor"], false);
    // A variable that was not set before needs nothing here: the unsetenv above already left it
    // that way.
    if (before) ::setenv(name, kept.c_str(), 1);
}

TEST_F(StartupCommandsTest, RefreshViewsTheNamedYearWhenItExistsElseTheActiveOne) {
    // An id sent as text finds the same year as the number. Values that name no year, and 999,
    // which matches no row, fall back to the active year.
    const auto closed = year("2023-2024", "closed", 0);
    const auto active = year("2024-2025", "open", 1);
    struct Case {
        Json args;
        std::int64_t viewed;
    } cases[] = {
        {{{"viewYearId", closed}}, closed},
        {{{"viewYearId", std::to_string(closed)}}, closed},
        {{{"viewYearId", ""}}, active},
        {{{"viewYearId", nullptr}}, active},
        {{{"viewYearId", 0}}, active},
        {{{"viewYearId", 999}}, active},
        {Json::object(), active},
    };
    for (const auto& c : cases) {
        const Json answer = ok("app.refresh", c.args);
        EXPECT_EQ(answer["activeYear"]["id"], active) << c.args.dump();
        EXPECT_EQ(answer["viewedYear"]["id"], c.viewed) << c.args.dump();
        EXPECT_EQ(answer["backgroundColor"], "#eef7f5");
    }

    // The row keeps is_active = 1, yet a closed year no longer counts as active. It can still be
    // viewed when named.
    db->execute("UPDATE academic_years SET status = 'closed' WHERE id = $1", Json::array({active}));
    const Json none = ok("app.refresh", {{"viewYearId", ""}});
    EXPECT_EQ(none["activeYear"], nullptr);
    EXPECT_EQ(none["viewedYear"], nullptr);
    EXPECT_EQ(ok("app.refresh", {{"viewYearId", active}})["viewedYear"]["status"], "closed");
}

}  // namespace
}  // namespace tavelune::school
