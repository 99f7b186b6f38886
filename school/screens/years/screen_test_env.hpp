#pragma once
// What the screens' command tests share: a real database through the open sequence, a session,
// and the screens' commands called the way the page calls them (argument check, access, handler).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "school/documents/save_dialog_test_support.hpp"
#include "school/http_client.hpp"
#include "shell/dialogs_test_support.hpp"
#include "shell/command_env.hpp"
#include "shell/command_table.hpp"
#include "shell/dispatcher.hpp"
#include "storage/test_support/sample_school.hpp"
#include "storage/test_support/test_database.hpp"

namespace tavelune::testing {

using NoDialogs = tavelune::shell::testing::NoDialogs;

struct ScreenCommands {
    using Json = shell::Json;
    using YearState = testing::YearState;

    TempDir dir;
    std::unique_ptr<storage::Database> db = openTestDatabase(dir / "tavelune.db");
    shell::Session session;
    NoDialogs dialogs;
    school::HttpClient http;
    shell::CommandEnv env{*db, session, dialogs, http, dir.path(), [] {}};
    shell::CommandTable table;
    shell::WorkerPool workers{1};
    shell::Dispatcher dispatcher{table, env, workers, [](std::function<void()> work) { work(); }};
    SchoolRows school{*db};

    void signInAs(const std::string& role) { session.signIn({role == "directeur" ? 1 : 2, role, {{"role", role}}}); }

    shell::Outcome call(const std::string& name, const Json& args = Json::object()) {
        const shell::Command* command = table.find(name);
        if (!command) return {false, nullptr, "Command " + name + " not found"};
        if (std::string refusal = shell::checkArguments(*command, args); !refusal.empty()) return {false, nullptr, refusal};
        return dispatcher.runNow(*command, args);
    }
    // The answer of a call that must succeed.
    Json ok(const std::string& name, const Json& args = Json::object()) {
        const shell::Outcome outcome = call(name, args);
        EXPECT_TRUE(outcome.ok) << name << " " << args.dump() << ": " << outcome.error;
        return outcome.value;
    }
    // The refusal text of a call that must fail.
    std::string refusal(const std::string& name, const Json& args = Json::object()) {
        const shell::Outcome outcome = call(name, args);
        EXPECT_FALSE(outcome.ok) << name << " " << args.dump() << " succeeded";
        return outcome.error;
    }
    Json rows(const std::string& sql, const Json& params = Json::array()) { return db->select(sql, params); }
    std::int64_t count(const std::string& sql, const Json& params = Json::array()) {
        return db->selectOne(sql, params).begin()->get<std::int64_t>();
    }
    std::int64_t insert(const std::string& sql, const Json& params = Json::array()) {
        return db->execute(sql, params).lastInsertId;
    }
};

// Screen commands whose documents go through a scripted save dialog: documentDispatcher runs them
// with it.
struct DocumentCommands : ScreenCommands {
    school::testing::SaveDialog saveDialog;
    shell::CommandEnv documentEnv{*db, session, saveDialog, http, dir.path(), [] {}};
    shell::Dispatcher documentDispatcher{table, documentEnv, workers, [](std::function<void()> work) { work(); }};
};

}  // namespace tavelune::testing
