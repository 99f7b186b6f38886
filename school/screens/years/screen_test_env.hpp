#pragma once
// What the screens' command tests share: a real database through the open sequence, a session,
// and the screens' commands called the way the page calls them (argument check, access, handler).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "school/documents/pdf_probe_test_support.hpp"
#include "school/documents/save_dialog_test_support.hpp"
#include "school/shared/http_client.hpp"
#include "school/test_support/test_school_database.hpp"
#include "shell/command_env.hpp"
#include "shell/command_table.hpp"
#include "shell/dialogs_test_support.hpp"
#include "shell/dispatcher.hpp"
#include "shell/json_text.hpp"
#include "storage/test_support/sample_school.hpp"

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

    shell::Outcome call(const std::string& name, const Json& args = Json::object()) { return callThrough(dispatcher, name, args); }
    shell::Outcome callThrough(shell::Dispatcher& through, const std::string& name, const Json& args) {
        const shell::Command* command = table.find(name);
        if (!command) return {false, nullptr, "Command " + name + " not found"};
        if (std::string refusal = shell::checkArguments(*command, args); !refusal.empty()) return {false, nullptr, refusal};
        shell::Outcome outcome = through.runNow(*command, args);
        // A command that writes its answer as text is read back as the page would read it.
        if (outcome.ok && !outcome.text.empty()) outcome.value = shell::unpackAnswer(Json::parse(outcome.text));
        return outcome;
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

    // A document command called the way the page calls it.
    shell::Outcome callDocument(const std::string& name, const Json& args) { return callThrough(documentDispatcher, name, args); }
    // Runs a document that must be saved, the dialog answering a fresh `fileName`, and reads it back.
    std::unique_ptr<school::pdf::testing::PdfFile> savedPdf(const std::string& fileName, const std::function<shell::Outcome()>& print) {
        const std::filesystem::path file = dir / fileName;
        std::filesystem::remove(file);
        saveDialog.answer = file;
        const shell::Outcome outcome = print();
        EXPECT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(outcome.value, true);
        std::ifstream in(file, std::ios::binary);
        return std::make_unique<school::pdf::testing::PdfFile>(
            std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
};

}  // namespace tavelune::testing
