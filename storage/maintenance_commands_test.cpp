/*
 * Runs the backup, restore and reset commands through a dispatcher, a session and a database in a
 * temporary folder, with scripted file dialogs and a restart that only closes the database and
 * counts. A test signs a user in, sets the path the dialog will answer, runs a command by name and
 * then looks at the outcome, the dialog record, the restart count and the files on disk. Restore
 * and reset take effect at the next start, which the tests play themselves by calling
 * finalizePendingMaintenance before they open the database again.
 */
#include "storage/maintenance_commands.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "school/shared/http_client.hpp"
#include "shell/command_env.hpp"
#include "shell/command_table.hpp"
#include "shell/dispatcher.hpp"
#include "storage/maintenance.hpp"
#include "storage/maintenance_test_support.hpp"

namespace tavelune::storage {
namespace {

using namespace testing;
using shell::Json;
using shell::Outcome;

// Answers the dialogs as the test says, and remembers what they were asked.
class ScriptedDialogs final : public shell::Dialogs {
public:
    // What both dialogs return. Empty stands for a cancelled dialog, and a path stays set for
    // later calls until the test changes it.
    std::optional<fs::path> answer;
    int saves = 0, opens = 0;
    std::string defaultName;
    std::vector<shell::FileFilter> filters;

    std::optional<fs::path> saveFile(const std::string&, const std::string& name,
                                     const std::vector<shell::FileFilter>& f) override {
        ++saves;
        defaultName = name;
        filters = f;
        return answer;
    }
    std::optional<fs::path> openFile(const std::string&, const std::vector<shell::FileFilter>& f) override {
        ++opens;
        filters = f;
        return answer;
    }
};

shell::SessionUser user(const char* role) { return {1, role, Json{{"id", 1}, {"role", role}}}; }

// The order of the members matters: db needs the folder of data, env is built from db, session,
// dialogs and http, and dispatcher from table, env and workers. Destruction runs the other way
// round, so the connection goes before its folder.
struct MaintenanceCommandsTest : ::testing::Test {
    TempFolder data;
    TempFolder elsewhere;
    Database db{liveDatabase(data.path())};
    shell::Session session;
    ScriptedDialogs dialogs;
    school::HttpClient http;
    int restarts = 0;
    // Closes the connection as the end of the process would, so that a test can run the next start
    // on the same folder, and counts the calls to show whether a restart was asked for.
    shell::CommandEnv env{db, session, dialogs, http, data.path(), [this] {
                              db.close();
                              ++restarts;
                          }};
    shell::CommandTable table;
    shell::WorkerPool workers{1};
    // Work handed to this callback runs at once on the thread that hands it over, so the tests
    // need no event loop.
    shell::Dispatcher dispatcher{table, env, workers, [](std::function<void()> work) { work(); }};

    void SetUp() override {
        registerMaintenanceCommands(table);
        // The label marks the live data: its presence or absence later tells which content a file
        // holds.
        addLabels(db, {"actuel"});
    }

    // Runs the command to its end with empty arguments. An unknown name becomes a failed outcome
    // instead of a null dereference, and each found command is also checked to be registered as a
    // read without declared arguments.
    Outcome call(const std::string& name) {
        const shell::Command* command = table.find(name);
        if (!command) return {false, nullptr, "Command " + name + " not found"};
        EXPECT_EQ(command->runs, shell::Runs::Read) << name;
        EXPECT_TRUE(command->args.empty()) << name;
        return dispatcher.runNow(*command, Json::object());
    }
};

TEST_F(MaintenanceCommandsTest, BackupAsksWhereThenAnswersWhetherItWrote) {
    session.signIn(user("secretaire"));
    dialogs.answer.reset();
    Outcome cancelled = call("backup_database");
    ASSERT_TRUE(cancelled.ok) << cancelled.error;
    // Cancelling counts as success with the value false; true is kept for a backup that was
    // written, so the caller can tell the two apart without an error.
    EXPECT_EQ(cancelled.value, false);
    // The name holds the current time, so just its shape is checked here; the exact text is tested
    // below with a fixed instant.
    EXPECT_TRUE(
        std::regex_match(dialogs.defaultName, std::regex(R"(Tavelune_Sauvegarde_\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.db)")))
        << dialogs.defaultName;
    ASSERT_EQ(dialogs.filters.size(), 1u);
    EXPECT_EQ(dialogs.filters[0].name, "Sauvegarde SQLite");
    EXPECT_EQ(dialogs.filters[0].extensions, (std::vector<std::string>{"db", "sqlite", "sqlite3"}));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));

    dialogs.answer = elsewhere / "sauvegarde.db";
    Outcome written = call("backup_database");
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.value, true);
    EXPECT_EQ(labelsInFileAlone(elsewhere / "sauvegarde.db"), std::vector<std::string>{"actuel"});

    dialogs.answer = data / kDatabaseFileName;
    Outcome refused = call("backup_database");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, kBackupOntoOwnFile);
    EXPECT_EQ(restarts, 0);
}

TEST_F(MaintenanceCommandsTest, RestoreLeavesTheCheckedCopyThenRestarts) {
    session.signIn(user("directeur"));
    makeBackupFile(elsewhere / "sauvegarde.db", {"sauvegardé"});
    dialogs.answer.reset();
    Outcome cancelled = call("restore_database");
    ASSERT_TRUE(cancelled.ok) << cancelled.error;
    EXPECT_EQ(cancelled.value, false);
    EXPECT_EQ(dialogs.opens, 1);
    EXPECT_EQ(dialogs.filters.at(0).name, "Sauvegarde SQLite");
    EXPECT_FALSE(fs::exists(data / kPendingRestoreFileName));

    // Longer than a database header, so the refusal comes from what the bytes say and not from a
    // read that ends too early.
    writeBytes(elsewhere / "notes.txt", "Liste des élèves de la classe de 6e, à imprimer.");
    dialogs.answer = elsewhere / "notes.txt";
    Outcome refused = call("restore_database");
    EXPECT_EQ(refused.error, kNotAnSqliteBackup);
    EXPECT_EQ(restarts, 0);

    dialogs.answer = elsewhere / "sauvegarde.db";
    Outcome restored = call("restore_database");
    EXPECT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(restarts, 1);
    // The command has left a pending copy and nothing more. The swap happens here, and must come
    // before the database is opened again.
    finalizePendingMaintenance(data.path());
    Database next(liveDatabase(data.path()));
    EXPECT_EQ(labelsOf(next), std::vector<std::string>{"sauvegardé"});
}

TEST_F(MaintenanceCommandsTest, OnlyTheDirectorMayRestoreOrResetAndSignedInUsersMayBackUp) {
    dialogs.answer = elsewhere / "sauvegarde.db";
    for (const char* name : {"backup_database", "restore_database", "reset_application_data"}) {
        EXPECT_EQ(call(name).error, shell::kSignInRequired) << name;
    }
    session.signIn(user("secretaire"));
    EXPECT_EQ(call("reset_application_data").error, shell::kDirectorOnly);
    // A restore replaces the accounts too: a secretary could bring in a copy that makes her director.
    EXPECT_EQ(call("restore_database").error, shell::kDirectorOnly);
    // The refusals come before the dialogs: a path was ready to be answered, yet neither dialog
    // was shown.
    EXPECT_EQ(dialogs.saves + dialogs.opens, 0);
    EXPECT_FALSE(fs::exists(data / kResetMarkerFileName));
    EXPECT_EQ(restarts, 0);

    session.signIn(user("directeur"));
    Outcome reset = call("reset_application_data");
    EXPECT_TRUE(reset.ok) << reset.error;
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(readBytes(data / kResetMarkerFileName), "reset");
    finalizePendingMaintenance(data.path());
    Database next(liveDatabase(data.path()));
    EXPECT_TRUE(labelsOf(next).empty());
}

TEST_F(MaintenanceCommandsTest, RestoreAndResetAreRefusedWhileAnotherInstanceRuns) {
    session.signIn(user("directeur"));
    makeBackupFile(elsewhere / "sauvegarde.db", {"sauvegardé"});
    dialogs.answer = elsewhere / "sauvegarde.db";
    // The second lock on the same folder plays the other instance; the first is the one this
    // process would hold itself.
    DataFolderLock mine(data.path());
    DataFolderLock other(data.path());
    EXPECT_EQ(call("restore_database").error, kOtherInstanceOpen);
    EXPECT_EQ(call("reset_application_data").error, kOtherInstanceOpen);
    EXPECT_TRUE(call("backup_database").ok) << "a backup changes nothing of the data and stays open";
    EXPECT_EQ(restarts, 0);
    EXPECT_FALSE(fs::exists(data / kPendingRestoreFileName));
    EXPECT_FALSE(fs::exists(data / kResetMarkerFileName));
}

TEST(BackupFileName, IsTheUtcDateAndTimeWithHyphens) {
    // 1 March 2026, 10:20:30.456 UTC
    const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1772360430456));
    // The milliseconds are cut off, not rounded: 1772360430 seconds are 20513 days, which lead to
    // 1 March 2026, and 37230 seconds, which are 10 h 20 min 30 s.
    EXPECT_EQ(backupFileName(at), "Tavelune_Sauvegarde_2026-03-01-10-20-30.db");
}

}  // namespace
}  // namespace tavelune::storage
