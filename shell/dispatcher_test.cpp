#include "shell/dispatcher.hpp"

#include "school/http_client.hpp"
#include "shell/dialogs_test_support.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "storage/errors.hpp"

namespace tavelune::shell {
namespace {

using NoDialogs = tavelune::shell::testing::NoDialogs;

// Collects answers posted "to the main thread" and lets the test wait for them.
class FakeMainThread {
public:
    void post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        wake_.notify_all();
    }
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, std::chrono::seconds(5), [&] { return !work_.empty(); });
                ASSERT_FALSE(work_.empty()) << "no answer within 5 s";
                next = std::move(work_.front());
                work_.erase(work_.begin());
            }
            mainThreadId = std::this_thread::get_id();
            next();
        }
    }
    std::thread::id mainThreadId;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::function<void()>> work_;
};

struct DispatchFixture : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("tavelune-dispatch-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    storage::Database db{{dir / "t.db", nullptr, {}}};
    Session session;
    NoDialogs dialogs;
    school::HttpClient http;
    CommandEnv env{db, session, dialogs, http, dir, [] {}};
    CommandTable table;
    WorkerPool workers{2};
    FakeMainThread main;
    Dispatcher dispatcher{table, env, workers, [this](std::function<void()> w) { main.post(std::move(w)); }};
    int handlerRuns = 0;
    std::thread::id handlerThread;

    void SetUp() override {
        table.add({"demo.echo", Access::Public, Runs::Read, {arg::text("text"), arg::optional(arg::integer("count"))},
                   [this](const Json& args, CommandEnv&) -> Json {
                       ++handlerRuns;
                       handlerThread = std::this_thread::get_id();
                       return {{"text", args["text"]}, {"count", args.value("count", Json(nullptr))}};
                   }});
        table.add({"demo.fail", Access::Public, Runs::Main, {},
                   [](const Json&, CommandEnv&) -> Json { throw AppError("Échec prévu : rien n’a été enregistré."); }});
        table.add({"demo.private", Access::SignedIn, Runs::Main, {}, [](const Json&, CommandEnv&) -> Json { return 1; }});
        table.add({"demo.director", Access::Director, Runs::Main, {}, [](const Json&, CommandEnv&) -> Json { return 2; }});
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    Outcome call(const std::string& name, const Json& args) {
        std::optional<Outcome> got;
        dispatcher.dispatch(name, args, [&](const Outcome& o) { got = o; });
        main.runUntil([&] { return got.has_value(); });
        return *got;
    }
};

TEST_F(DispatchFixture, UnknownNameIsRefusedWithoutRunningAnything) {
    const Outcome o = call("demo.nothing", Json::object());
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "Command demo.nothing not found");
    EXPECT_EQ(handlerRuns, 0);
}

TEST_F(DispatchFixture, BadArgumentsAreRefusedBeforeTheHandler) {
    struct Case {
        Json args;
        std::string error;
    } cases[] = {
        {Json::object(), "invalid args `text` for command `demo.echo`: command demo.echo missing required key text"},
        {{{"text", 5}}, "invalid args `text` for command `demo.echo`: invalid type: integer `5`, expected a string"},
        {{{"text", nullptr}}, "invalid args `text` for command `demo.echo`: invalid type: null, expected a string"},
        {{{"text", "a"}, {"count", "x"}},
         "invalid args `count` for command `demo.echo`: invalid type: string \"x\", expected an integer"},
        {{{"text", "a"}, {"count", 1.5}},
         "invalid args `count` for command `demo.echo`: invalid type: floating point `1.5`, expected an integer"},
    };
    for (const auto& c : cases) {
        const Outcome o = call("demo.echo", c.args);
        EXPECT_FALSE(o.ok) << c.args.dump();
        EXPECT_EQ(o.error, c.error);
    }
    EXPECT_EQ(handlerRuns, 0);
}

TEST_F(DispatchFixture, WorkerCommandAnswersOnTheMainThread) {
    const Outcome o = call("demo.echo", {{"text", "Élève"}, {"count", 3}});
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.value, (Json{{"text", "Élève"}, {"count", 3}}));
    EXPECT_NE(handlerThread, main.mainThreadId);
    EXPECT_EQ(call("demo.echo", {{"text", "x"}}).value["count"], nullptr);
}

TEST_F(DispatchFixture, FailureRejectsWithThePlainFrenchText) {
    const Outcome o = call("demo.fail", Json::object());
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "Échec prévu : rien n’a été enregistré.");
}

TEST_F(DispatchFixture, AccessFollowsTheSession) {
    EXPECT_EQ(call("demo.private", Json::object()).error, kSignInRequired);
    EXPECT_EQ(call("demo.director", Json::object()).error, kSignInRequired);
    session.signIn({7, "secretaire", {{"id", 7}}});
    EXPECT_TRUE(call("demo.private", Json::object()).ok);
    EXPECT_EQ(call("demo.director", Json::object()).error, kDirectorOnly);
    session.signIn({8, "directeur", {{"id", 8}}});
    EXPECT_EQ(call("demo.director", Json::object()).value, 2);
    session.signOut();
    EXPECT_EQ(call("demo.private", Json::object()).error, kSignInRequired);
}

}  // namespace
}  // namespace tavelune::shell
