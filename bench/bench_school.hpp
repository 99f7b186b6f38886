#pragma once
// A copy of the large school with every command registered and a director signed in, whose
// commands are dispatched as the program dispatches them; with the active year and its first
// enrolment, that pupil's class and the class's first subject, for the benchmarks' arguments.
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "school/shared/http_client.hpp"
#include "school/test_support/test_school_database.hpp"
#include "shell/command_env.hpp"
#include "shell/command_table.hpp"
#include "shell/dialogs_test_support.hpp"
#include "shell/dispatcher.hpp"

namespace tavelune::bench {

class BenchSchool {
public:
    explicit BenchSchool(const std::filesystem::path& file) : db_(testing::openTestDatabase(file)) {
        shell::registerAllCommands(table_);
        session_.signIn({1, "directeur", {{"role", "directeur"}}});
        year_ = db_->selectOne("SELECT id FROM academic_years WHERE is_active=1 ORDER BY id DESC LIMIT 1")["id"];
        const shell::Json pick = db_->selectOne(
            "SELECT e.id AS enrollment, e.class_id AS class, "
            "(SELECT MIN(subject_id) FROM subject_classes sc WHERE sc.class_id=e.class_id) AS subject "
            "FROM enrollments e WHERE e.academic_year_id=$1 ORDER BY e.id LIMIT 1",
            shell::Json::array({year_}));
        enrolment_ = pick["enrollment"];
        class_ = pick["class"];
        subject_ = pick["subject"];
    }

protected:
    // The command run as the program runs it (a reading command on the readers' thread), waited for.
    shell::Outcome dispatchAndWait(const std::string& name, const shell::Json& args) {
        std::promise<shell::Outcome> answered;
        dispatcher_.dispatch(name, args, [&](const shell::Outcome& outcome) { answered.set_value(outcome); });
        return answered.get_future().get();
    }

    std::unique_ptr<storage::Database> db_;
    shell::CommandTable table_;
    shell::Json year_, enrolment_, class_, subject_;

private:
    shell::Session session_;
    shell::testing::NoDialogs dialogs_;
    school::HttpClient http_;
    testing::TempDir dataDir_;  // whatever a command writes beside the database goes here
    shell::CommandEnv env_{*db_, session_, dialogs_, http_, dataDir_.path(), [] {}};
    shell::WorkerPool workers_{1};
    shell::Dispatcher dispatcher_{table_, env_, workers_, [](std::function<void()> work) { work(); }};
};

}  // namespace tavelune::bench
