/*
 * Drives the dispatcher with small demo commands over a real database file in a temporary folder.
 * The test thread plays the main thread: answers posted from other threads wait in a queue and run
 * only while the test pumps it with runUntil, so answer slots are filled and read on one thread. A
 * request goes out either through call, which pumps until its own answer, or through send, which
 * returns an empty slot so that several requests can be in flight. Gates and sleeps inside
 * handlers hold work at a known point, and the stored rows, read in id order, show the order in
 * which the writes ran.
 */
#include "shell/dispatcher.hpp"

#include "school/shared/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "storage/errors.hpp"
#include "storage/maintenance_commands.hpp"

namespace tavelune::shell {
namespace {

// Every save dialog answers the path the test set (none: cancelled).
class ChosenPathDialogs final : public Dialogs {
public:
    // Set before the request that opens the dialog is sent, and left alone until that request is
    // answered, since the dialog may be asked for on another thread.
    std::optional<std::filesystem::path> chosen;
    std::optional<std::filesystem::path> saveFile(const std::string&, const std::string&,
                                                  const std::vector<FileFilter>&) override {
        return chosen;
    }
    std::optional<std::filesystem::path> openFile(const std::string&, const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
};

// A gate that a handler waits at until the test opens it.
class Gate {
public:
    // The gate never closes again: a handler that arrives after this passes straight through.
    // Several handlers can be held at once, so all of them are woken.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        wake_.notify_all();
    }
    // Counts the arrival before blocking and wakes the test, which may be in waitForWaiting on the
    // same condition variable. Each side checks its own predicate, so a wake-up meant for the
    // other is harmless.
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        wake_.notify_all();
        wake_.wait(lock, [&] { return open_; });
    }
    // Counts arrivals, not handlers still held, because waiting_ never goes down. There is no time
    // limit: it returns only once that many handlers have really started.
    void waitForWaiting(int count) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return waiting_ >= count; });
    }

private:
    // Guards both open_ and waiting_, which the test and the handlers touch from different
    // threads.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool open_ = false;
    int waiting_ = 0;
};

// Collects answers posted "to the main thread" and lets the test wait for them.
class FakeMainThread {
public:
    // Only queues the work. Nothing runs on the posting thread, which is what keeps these answers
    // on the thread that calls runUntil.
    void post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        wake_.notify_all();
    }
    // Checks `done` before waiting, so it returns at once when the condition already holds and
    // leaves later answers queued for the next call. Work is taken from the front, so answers run
    // in the order they were posted.
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex_);
                // The 60 s count for each answer waited for, not for the whole loop, and the wait
                // ends as soon as work is there.
                wake_.wait_for(lock, std::chrono::seconds(60), [&] { return !work_.empty(); });
                ASSERT_FALSE(work_.empty()) << "no answer within 60 s";
                next = std::move(work_.front());
                work_.erase(work_.begin());
            }
            mainThreadId = std::this_thread::get_id();
            // Runs with the lock released; work that posts again would otherwise block on the
            // mutex its own thread holds.
            next();
        }
    }
    std::thread::id mainThreadId;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::function<void()>> work_;
};

// Member order matters: env is built from db, session, dialogs and http, and the dispatcher from
// table, env and workers, so each must be declared after what it refers to.
struct DispatchFixture : ::testing::Test {
    // The process id and the test name keep test processes that run side by side out of each
    // other's database.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("tavelune-dispatch-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The UNIQUE label makes a second insert of the same text fail, so tests that save repeatedly
    // put a number in each label.
    storage::Database db{{dir / "t.db",
                          [](storage::Connection& c) {
                              c.exec("CREATE TABLE IF NOT EXISTS saves (id INTEGER PRIMARY KEY, label TEXT UNIQUE)");
                          },
                          {}}};
    Session session;
    ChosenPathDialogs dialogs;
    school::HttpClient http;
    CommandEnv env{db, session, dialogs, http, dir, [] {}};
    CommandTable table;
    WorkerPool workers;
    FakeMainThread main;
    Dispatcher dispatcher{table, env, workers, [this](std::function<void()> w) { main.post(std::move(w)); }};
    // Only demo.echo counts here. The handler writes this and handlerThread on a worker; the test
    // reads them after the answer has come through the locked queue, which orders the two.
    int handlerRuns = 0;
    std::thread::id handlerThread;

    // Registers at least one command for each of Read, Write and Main, and for each of Public,
    // SignedIn and Director access. Tests add their own special commands on top.
    void SetUp() override {
        table.add({"demo.echo", Access::Public, Runs::Read, {arg::text("text"), arg::optional(arg::integer("count"))},
                   [this](const Json& args, CommandEnv&) -> Json {
                       ++handlerRuns;
                       handlerThread = std::this_thread::get_id();
                       // An omitted count comes back as an explicit null, so the answer has both
                       // keys either way.
                       return {{"text", args["text"]}, {"count", args.value("count", Json(nullptr))}};
                   }});
        // A save: waits `delayMs` (a large logo being checked), then writes its label.
        table.add({"demo.save", Access::Public, Runs::Write, {arg::text("label"), arg::optional(arg::integer("delayMs"))},
                   [](const Json& args, CommandEnv& env) -> Json {
                       // The sleep happens inside the handler, so the save keeps its place on the
                       // write queue meanwhile. Without delayMs it is 0.
                       std::this_thread::sleep_for(std::chrono::milliseconds(args.value("delayMs", 0)));
                       return env.db.execute("INSERT INTO saves (label) VALUES ($1)", Json::array({args["label"]})).lastInsertId;
                   }});
        table.add({"demo.list", Access::Public, Runs::Read, {},
                   [](const Json&, CommandEnv& env) -> Json { return env.db.select("SELECT label FROM saves ORDER BY id"); }});
        table.add({"demo.fail", Access::Public, Runs::Main, {},
                   [](const Json&, CommandEnv&) -> Json { throw AppError("Échec prévu : rien n’a été enregistré."); }});
        table.add({"demo.private", Access::SignedIn, Runs::Main, {}, [](const Json&, CommandEnv&) -> Json { return 1; }});
        table.add({"demo.director", Access::Director, Runs::Main, {}, [](const Json&, CommandEnv&) -> Json { return 2; }});
    }
    // Runs while the fixture's members, the open database included, still exist; the system allows
    // open files to be removed.
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Turns a request into a plain call by pumping until its own answer has run. Answers to
    // earlier send requests that are queued ahead run on the way. Capturing `got` by reference
    // relies on not returning before the reply.
    Outcome call(const std::string& name, const Json& args) {
        std::optional<Outcome> got;
        dispatcher.dispatch(name, args, [&](const Outcome& o) { got = o; });
        main.runUntil([&] { return got.has_value(); });
        return *got;
    }

    // Dispatches without waiting; the answer lands in the returned slot on the "main thread".
    std::shared_ptr<std::optional<Outcome>> send(const std::string& name, const Json& args) {
        // The reply shares ownership of the slot, so it can still write there if the test has let
        // go of its pointer. An empty optional means that no answer has run yet.
        auto slot = std::make_shared<std::optional<Outcome>>();
        dispatcher.dispatch(name, args, [slot](const Outcome& o) { *slot = o; });
        return slot;
    }

    // Reads the database directly, past the dispatcher. Ids grow with each insert, so the list
    // shows the order in which the writes took effect.
    std::vector<std::string> storedLabels() {
        std::vector<std::string> labels;
        for (const auto& row : db.select("SELECT label FROM saves ORDER BY id")) labels.push_back(row["label"]);
        return labels;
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
    // In the last two cases text is valid, so the message must name count; 1.5 is refused rather
    // than rounded.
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
    // call has just pumped the answer, so mainThreadId holds the thread that ran it, and the
    // handler must have run on another.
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
    // Signing in again replaces the current user without a sign-out; the next request is judged by
    // the new role.
    session.signIn({8, "directeur", {{"id", 8}}});
    EXPECT_EQ(call("demo.director", Json::object()).value, 2);
    session.signOut();
    EXPECT_EQ(call("demo.private", Json::object()).error, kSignInRequired);
}

// A slow earlier save and a quick later one, many times over: the later one never overtakes.
TEST_F(DispatchFixture, AWriteKeepsItsCallOrderBehindASlowerEarlierOne) {
    std::vector<std::shared_ptr<std::optional<Outcome>>> answers;
    std::vector<std::string> expected;
    // All 50 saves are sent before any answer is pumped. Each slow one sleeps 4 ms, long enough
    // for its quick neighbour to overtake if writes ran side by side.
    for (int trial = 0; trial < 25; ++trial) {
        const std::string slow = "lent " + std::to_string(trial);
        const std::string quick = "rapide " + std::to_string(trial);
        answers.push_back(send("demo.save", {{"label", slow}, {"delayMs", 4}}));
        answers.push_back(send("demo.save", {{"label", quick}}));
        expected.push_back(slow);
        expected.push_back(quick);
    }
    main.runUntil([&] { return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a->has_value(); }); });
    for (const auto& a : answers) EXPECT_TRUE((*a)->ok) << (*a)->error;
    EXPECT_EQ(storedLabels(), expected);
}

// A write's handler runs inside one transaction: its failure leaves nothing of it, and the next
// write still runs.
TEST_F(DispatchFixture, AFailedWriteLeavesNothingAndTheNextOneRuns) {
    // Commands can be added after the dispatcher was built because it keeps a reference to the
    // table; this must come before the request that uses them.
    table.add({"demo.halfSave", Access::Public, Runs::Write, {}, [](const Json&, CommandEnv& env) -> Json {
                   // This insert succeeds before the throw, so only a rollback can keep 'moitié'
                   // out of the stored labels.
                   env.db.execute("INSERT INTO saves (label) VALUES ('moitié')");
                   throw AppError("La seconde moitié est refusée.");
               }});
    table.add({"demo.signedInSave", Access::SignedIn, Runs::Write, {}, [](const Json&, CommandEnv& env) -> Json {
                   return env.db.execute("INSERT INTO saves (label) VALUES ('connecté')").rowsAffected;
               }});
    auto half = send("demo.halfSave", Json::object());
    auto refused = send("demo.signedInSave", Json::object());
    auto next = send("demo.save", {{"label", "suivante"}});
    main.runUntil([&] { return half->has_value() && refused->has_value() && next->has_value(); });
    EXPECT_EQ((*half)->error, "La seconde moitié est refusée.");
    // Nobody is signed in, so the request is refused before its handler runs and 'connecté' is
    // never stored.
    EXPECT_EQ((*refused)->error, kSignInRequired);
    EXPECT_TRUE((*next)->ok) << (*next)->error;
    EXPECT_EQ(storedLabels(), (std::vector<std::string>{"suivante"}));
}

// A write with a follow-up (report cards: save the details, then the document and its dialog):
// the follow-up starts after the write and outside the queue, so a later write does not wait for
// the person choosing a file.
TEST_F(DispatchFixture, AFollowUpRunsAfterItsWriteAndHoldsNoWrite) {
    Gate personChooses;
    table.add({"demo.saveThenPrint", Access::Public, Runs::Write, {},
               [](const Json&, CommandEnv& env) -> Json {
                   return env.db.execute("INSERT INTO saves (label) VALUES ('détails')").lastInsertId;
               },
               [&](const Json&, const Json& written, CommandEnv& env) -> Json {
                   // Read before the gate, so it holds the row this command wrote and not the save
                   // made while the person is choosing.
                   const Json seen = env.db.select("SELECT label FROM saves ORDER BY id");
                   personChooses.pass();
                   return {{"written", written}, {"seen", seen}};
               }});
    auto print = send("demo.saveThenPrint", Json::object());
    // Once the follow-up has reached the gate, its write is done and the next save meets only a
    // pending dialog.
    personChooses.waitForWaiting(1);
    // If the follow-up held the queue, this save could not be answered while the gate is closed,
    // and runUntil would give up after 60 s.
    EXPECT_TRUE(call("demo.save", {{"label", "pendant le choix"}}).ok);
    EXPECT_FALSE(print->has_value());
    personChooses.open();
    main.runUntil([&] { return print->has_value(); });
    ASSERT_TRUE((*print)->ok) << (*print)->error;
    // The handler's result reaches the follow-up as `written`: 1, the id of the first row in a new
    // table.
    EXPECT_EQ((*print)->value, (Json{{"written", 1}, {"seen", Json::array({{{"label", "détails"}}})}}));
}

// Another program holds the write lock: the queued writes wait, the lists are answered at once.
TEST_F(DispatchFixture, ReadsAreAnsweredWhileWritesWaitOnALockedDatabase) {
    EXPECT_TRUE(call("demo.save", {{"label", "avant"}}).ok);
    storage::Connection other(dir / "t.db");
    // IMMEDIATE takes the write lock now rather than at the first insert. The insert below stays
    // uncommitted, so the lists must still show 'avant' alone.
    other.exec("BEGIN IMMEDIATE");
    other.execute("INSERT INTO saves (label) VALUES ('autre programme')");
    std::vector<std::shared_ptr<std::optional<Outcome>>> writes;
    for (int i = 0; i < 6; ++i) writes.push_back(send("demo.save", {{"label", "en attente " + std::to_string(i)}}));

    for (int i = 0; i < 2; ++i) {
        const Outcome list = call("demo.list", Json::object());
        ASSERT_TRUE(list.ok) << list.error;
        EXPECT_EQ(list.value, (Json::array({{{"label", "avant"}}})));
    }
    for (const auto& w : writes) EXPECT_FALSE(w->has_value());

    // Releases the lock. The other program's row already has its id, so it comes second, ahead of
    // the six waiting saves in their call order.
    other.exec("COMMIT");
    main.runUntil([&] { return std::all_of(writes.begin(), writes.end(), [](auto& w) { return w->has_value(); }); });
    for (const auto& w : writes) EXPECT_TRUE((*w)->ok) << (*w)->error;
    EXPECT_EQ(storedLabels(), (std::vector<std::string>{"avant", "autre programme", "en attente 0", "en attente 1",
                                                        "en attente 2", "en attente 3", "en attente 4", "en attente 5"}));
}

// Several slow reads in flight (documents, dialogs, the network) do not hold a quick list.
TEST_F(DispatchFixture, SlowReadsDoNotHoldTheQuickOnes) {
    Gate slow;
    table.add({"demo.slowRead", Access::Public, Runs::Read, {}, [&](const Json&, CommandEnv&) -> Json {
                   slow.pass();
                   return true;
               }});
    std::vector<std::shared_ptr<std::optional<Outcome>>> slowOnes;
    for (int i = 0; i < 6; ++i) slowOnes.push_back(send("demo.slowRead", Json::object()));
    // Returns only when all six slow reads are running at the same time, so the list that follows
    // needs a place of its own beside them.
    slow.waitForWaiting(6);
    EXPECT_TRUE(call("demo.list", Json::object()).ok);
    slow.open();
    main.runUntil([&] { return std::all_of(slowOnes.begin(), slowOnes.end(), [](auto& r) { return r->has_value(); }); });
}

// The backup's dialog opens outside the queue; its copy is a job of the queue, behind the save
// asked just before it.
TEST_F(DispatchFixture, ABackupAskedRightAfterASaveHoldsIt) {
    storage::registerMaintenanceCommands(table);
    session.signIn({8, "directeur", {{"id", 8}}});
    for (int trial = 0; trial < 5; ++trial) {
        const std::string label = "sauvegardé " + std::to_string(trial);
        // Each trial has its own file, so an earlier copy cannot pass for this one. The test does
        // not create the copies folder itself.
        const auto copy = dir / "copies" / ("copie-" + std::to_string(trial) + ".db");
        dialogs.chosen = copy;
        // The 30 ms keep the save unfinished when the backup is asked for; a copy taken ahead of
        // it would lack this label.
        auto save = send("demo.save", {{"label", label}, {"delayMs", 30}});
        auto backup = send("backup_database", Json::object());
        main.runUntil([&] { return save->has_value() && backup->has_value(); });
        ASSERT_TRUE((*backup)->ok) << (*backup)->error;
        EXPECT_EQ((*backup)->value, true);
        storage::Connection copied(copy);
        EXPECT_EQ(copied.select("SELECT count(*) AS n FROM saves WHERE label = $1", Json::array({label}))[0]["n"], 1);
    }
}

TEST_F(DispatchFixture, NothingIsAcceptedOnceTheProgramCloses) {
    dispatcher.stopAccepting();
    // The unknown name and the failing command get the closing text too, not their own errors, so
    // the refusal comes before the name is looked up or anything runs.
    for (const char* name : {"demo.save", "demo.list", "demo.fail", "demo.nothing"}) {
        const Outcome o = call(name, {{"label", "trop tard"}});
        EXPECT_EQ(o.error, kClosing) << name;
    }
    EXPECT_TRUE(storedLabels().empty());
}

}  // namespace
}  // namespace tavelune::shell
