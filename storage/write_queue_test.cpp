/*
 * Checks the write queue against a real SQLite file: job order, busy retries, failures handed back
 * to the caller, and stopping from outside, from a job and from two threads. The fixture swaps the
 * queue's pause for a hook that notes the delay, so retry tests run without sleeping and can act
 * between two attempts. Promises hold a job in place while the test thread sets up the state it
 * needs. Data shared with the writer thread is read only after a run, a settled callback or a stop
 * has synchronised the two.
 */
#include "storage/test_support/test_database.hpp"
#include "storage/write_queue.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

namespace tavelune::storage {
namespace {

namespace fs = std::filesystem;

// A queue over a real database file whose waits are recorded instead of slept.
class WriteQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes running side by side out of each other's folder.
        folder_ = fs::temp_directory_path() / ("tavelune-queue-" + std::to_string(std::random_device{}()));
        connection_ = std::make_unique<Connection>(folder_ / "test.db");
        connection_->applySettings();
        // UNIQUE on v gives the tests a simple way to make a write fail for a reason other than
        // busy.
        connection_->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT UNIQUE)");
        WriteQueue::Options options;
        options.wait = [this](int ms) {
            // Noted before the hook runs, so inside onWait_ waits_.size() already counts the
            // current wait.
            waits_.push_back(ms);
            if (onWait_) onWait_(ms);
        };
        queue_ = std::make_unique<WriteQueue>([this]() -> Connection& { return *connection_; }, options);
    }
    void TearDown() override {
        // The queue goes first: its destructor joins the writer thread, which may still be using
        // the connection. The file is then closed before its folder is removed.
        queue_.reset();
        connection_.reset();
        fs::remove_all(folder_);
    }
    // Reads through the writer's own connection, so call it only when no job is running. Ordering
    // by id gives the order of insertion.
    Json values() { return connection_->select("SELECT v FROM t ORDER BY id"); }

    fs::path folder_;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<WriteQueue> queue_;
    std::vector<int> waits_;
    std::function<void(int)> onWait_;
};

using tavelune::testing::failureOf;

TEST_F(WriteQueueTest, JobsRunOneAtATimeInCallOrder) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    std::vector<int> order;
    std::thread first([&] {
        queue_->run([&](Connection&) {
            started.set_value();
            released.wait();
            order.push_back(1);
        });
    });
    // Once the first job is running it has left the deque, and the writer is held until release.
    started.get_future().wait();
    std::vector<std::thread> later;
    for (int job = 2; job <= 6; ++job) {
        // Each thread must have queued its job before the next one starts, or the threads would
        // race for their places. Job 2 waits for a count of 1, job 6 for a count of 5.
        later.emplace_back([&, job] { queue_->run([&, job](Connection&) { order.push_back(job); }); });
        while (queue_->queuedJobs() < static_cast<std::size_t>(job - 1)) std::this_thread::yield();
    }
    release.set_value();
    first.join();
    for (auto& t : later) t.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(WriteQueueTest, AFailedJobFailsOnlyItsCallerAndIsNotRetried) {
    queue_->execute("INSERT INTO t (v) VALUES ($1)", Json::array({"a"}));
    int attempts = 0;
    const std::string failure = failureOf([&] {
        queue_->run([&](Connection& c) {
            ++attempts;
            return c.execute("INSERT INTO t (v) VALUES ($1)", Json::array({"a"}));
        });
    });
    // 2067 is SQLite's extended code for a UNIQUE violation. It is not a busy error, so the
    // exception reaches the caller with its text unchanged after a single attempt.
    EXPECT_EQ(failure, "error returned from database: (code: 2067) UNIQUE constraint failed: t.v");
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(waits_.empty());

    // The same queue must still accept and run work after the failure.
    const ExecuteResult next = queue_->execute("INSERT INTO t (v) VALUES ($1)", Json::array({"b"}));
    EXPECT_EQ(next.rowsAffected, 1);
    EXPECT_EQ(values(), (Json::array({{{"v", "a"}}, {{"v", "b"}}})));
}

TEST_F(WriteQueueTest, BusyJobIsRetriedAfterEachDelay) {
    struct Case {
        int busyAttempts;
        std::vector<int> expectedWaits;
        bool succeeds;
    };
    // With 2 busy attempts, tries 1 and 2 throw, the waits are 120 and 250, and try 3 writes. With
    // 5, the sixth and last try succeeds. With 6 or 100 that last try is busy too, so the waits
    // are the same but the job fails.
    const Case cases[] = {
        {0, {}, true},
        {2, {120, 250}, true},
        {5, {120, 250, 500, 1000, 1500}, true},
        {6, {120, 250, 500, 1000, 1500}, false},
        {100, {120, 250, 500, 1000, 1500}, false},
    };
    for (const auto& k : cases) {
        waits_.clear();
        int attempts = 0;
        auto job = [&](Connection& c) {
            if (++attempts <= k.busyAttempts) throw DatabaseError(5, "database is locked");
            // The case's own number is the value written, so the successful cases do not collide
            // on the UNIQUE column.
            return c.execute("INSERT INTO t (v) VALUES ($1)", Json::array({std::to_string(k.busyAttempts)}));
        };
        if (k.succeeds) {
            EXPECT_EQ(queue_->run(job).rowsAffected, 1) << k.busyAttempts;
            EXPECT_EQ(attempts, k.busyAttempts + 1);
        } else {
            EXPECT_EQ(failureOf([&] { queue_->run(job); }), kBusyTooLong) << k.busyAttempts;
            EXPECT_EQ(attempts, 6) << k.busyAttempts;
        }
        EXPECT_EQ(waits_, k.expectedWaits) << k.busyAttempts;
    }
    // Pins the exact user-facing text, including the typographic apostrophe.
    EXPECT_STREQ(kBusyTooLong,
                 "La base de données est restée occupée trop longtemps. Fermez les autres fenêtres de "
                 "l\u2019application, puis réessayez.");
}

TEST_F(WriteQueueTest, LockedAndCodeSixCountAsBusyButOtherCodesDoNot) {
    struct Case {
        std::function<void()> raise;
        int expectedAttempts;
    };
    // The thrown string takes the branch for things that are not std::exception, and shows that
    // "CODE:6" matches despite its capitals and missing space. 517 is 5 + 2 × 256, an extended
    // code of SQLite's busy error; it must not be taken for plain 5, so it fails on its first
    // attempt.
    const Case cases[] = {
        {[] { throw DatabaseError(6, "database table is locked"); }, 6},
        {[] { throw std::string("error returned from database: (CODE:6) locked"); }, 6},
        {[] { throw DatabaseError(517, "snapshot"); }, 1},
        {[] { throw AppError("Année scolaire introuvable."); }, 1},
    };
    for (const auto& k : cases) {
        int attempts = 0;
        failureOf([&] {
            queue_->run([&](Connection&) {
                ++attempts;
                k.raise();
            });
        });
        // Six attempts mean the default five delays were used up; one means the error was passed
        // on at once.
        EXPECT_EQ(attempts, k.expectedAttempts);
    }
}

TEST_F(WriteQueueTest, CustomDelaysAndFailuresWithoutText) {
    // A second queue on the same connection works here because the fixture's own queue is given no
    // job meanwhile.
    WriteQueue quick([this]() -> Connection& { return *connection_; },
                     WriteQueue::Options{{7, 9}, [this](int ms) { waits_.push_back(ms); }});
    int attempts = 0;
    EXPECT_EQ(failureOf([&] { quick.run([&](Connection&) {
            ++attempts;
            throw DatabaseError(5, "busy");
        }); }), kBusyTooLong);
    // Two delays allow three attempts: the first, one after 7 and one after 9.
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(waits_, (std::vector<int>{7, 9}));

    // An empty what() and a thrown int carry no text to show, so both become the general message.
    // A thrown string keeps its own text, wrapped in an AppError that failureOf can read.
    EXPECT_EQ(failureOf([&] { quick.run([](Connection&) { throw std::runtime_error(""); }); }), kUnknownDatabaseError);
    EXPECT_EQ(failureOf([&] { quick.run([](Connection&) { throw 3; }); }), kUnknownDatabaseError);
    EXPECT_EQ(failureOf([&] { quick.run([](Connection&) { throw std::string("texte seul"); }); }), "texte seul");
}

TEST_F(WriteQueueTest, AFailedOpeningFailsTheJobAndTheNextOneOpensAgain) {
    int openings = 0;
    WriteQueue queue([&]() -> Connection& {
        // The queue asks for the connection anew for each job, so one failed opening is not
        // remembered. Code 14 comes back after a single opening, and the next job makes the
        // second.
        if (++openings == 1) throw DatabaseError(14, "unable to open database file");
        return *connection_;
    });
    EXPECT_EQ(failureOf([&] { queue.execute("INSERT INTO t (v) VALUES ('x')"); }),
              "error returned from database: (code: 14) unable to open database file");
    EXPECT_EQ(queue.execute("INSERT INTO t (v) VALUES ('y')").rowsAffected, 1);
    EXPECT_EQ(openings, 2);
}

TEST_F(WriteQueueTest, AJobMayQueueAnotherWithoutWaitingForItself) {
    // The inner execute() sees that it is on the writer thread and runs directly on the
    // connection. Queued instead, it would wait for a job that cannot start until the outer one
    // ends, and this test would hang.
    const ExecuteResult inner = queue_->run([&](Connection&) {
        return queue_->execute("INSERT INTO t (v) VALUES ('inner')");
    });
    EXPECT_EQ(inner.lastInsertId, 1);
}

TEST_F(WriteQueueTest, RealSecondConnectionHoldingTheLock) {
    // Keeps SQLite's own wait inside each attempt short, so the six attempts take little time.
    connection_->exec("PRAGMA busy_timeout = 20");
    Connection other(folder_ / "test.db");
    // BEGIN IMMEDIATE takes the write lock straight away, before any row is written.
    other.exec("BEGIN IMMEDIATE");
    other.execute("INSERT INTO t (v) VALUES ('other')");

    // Busy at every attempt: six tries, the five waits, then the final message.
    EXPECT_EQ(failureOf([&] { queue_->execute("INSERT INTO t (v) VALUES ('mine')"); }), kBusyTooLong);
    EXPECT_EQ(waits_, kBusyRetryDelays);

    // Busy twice: the other connection commits during the second wait, the third try succeeds.
    waits_.clear();
    // Runs on the writer thread while the test thread is blocked in execute(), so the two never
    // use `other` at the same time.
    onWait_ = [&](int) {
        if (waits_.size() == 2) other.exec("COMMIT");
    };
    EXPECT_EQ(queue_->execute("INSERT INTO t (v) VALUES ('mine')").rowsAffected, 1);
    EXPECT_EQ(waits_, (std::vector<int>{120, 250}));
    // The row of the other connection comes first because it was inserted before the retried write
    // could get the lock.
    EXPECT_EQ(values(), (Json::array({{{"v", "other"}}, {{"v", "mine"}}})));
}

TEST_F(WriteQueueTest, StoppedQueueFinishesItsJobsThenRefuses) {
    std::atomic<int> done = 0;
    // run() returns only once its job has settled, so after the join the job is known to be done
    // before stop() is called.
    std::thread writer([&] { queue_->run([&](Connection&) { ++done; }); });
    writer.join();
    queue_->stop();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(failureOf([&] { queue_->execute("INSERT INTO t (v) VALUES ('late')"); }), "La base de données est fermée.");
}

// Stopping must not drop what was already given: every queued job runs, in its order, before
// the writer thread ends; only jobs given afterwards are refused.
TEST_F(WriteQueueTest, StoppingAQueueThatStillHoldsJobsRunsThemAll) {
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::string> order;
    std::vector<std::string> outcomes;
    std::mutex outcomesMutex;
    // Builds a settled callback that notes how a job ended. Outcomes are kept apart from `order`
    // because a job can run and still fail.
    const auto note = [&](const std::string& label) {
        return [&, label](std::exception_ptr failure) {
            std::lock_guard lock(outcomesMutex);
            outcomes.push_back(label + (failure ? " failed" : " done"));
        };
    };
    queue_->submit(
        [&](Connection&) {
            order.push_back("first");
            started.set_value();
            released.wait();
        },
        note("first"));
    started.get_future().wait();
    for (const char* label : {"a", "b", "c", "d"}) {
        queue_->submit(
            [&, label](Connection& c) {
                order.push_back(label);
                c.execute("INSERT INTO t (v) VALUES ($1)", Json::array({label}));
            },
            note(label));
    }
    // Fails on the UNIQUE column because "a" has been written by then. It shows that a failure
    // while draining neither stops the queue nor goes unreported.
    queue_->submit([](Connection& c) { c.execute("INSERT INTO t (v) VALUES ('a')"); }, note("duplicate"));
    // The four letters and the duplicate; the first job is already running and no longer counted.
    ASSERT_EQ(queue_->queuedJobs(), 5u);

    // stop() joins the writer, which is held until release, so it needs a thread of its own.
    std::thread stopper([&] { queue_->stop(); });
    while (!queue_->stopping()) std::this_thread::yield();
    // The refusal comes while the old jobs are still waiting, which shows that stopping refuses
    // before it drains.
    EXPECT_EQ(failureOf([&] { queue_->submit([](Connection&) {}, nullptr); }), kDatabaseClosed);
    release.set_value();
    stopper.join();

    EXPECT_EQ(order, (std::vector<std::string>{"first", "a", "b", "c", "d"}));
    EXPECT_EQ(outcomes, (std::vector<std::string>{"first done", "a done", "b done", "c done", "d done", "duplicate failed"}));
    EXPECT_EQ(values(), (Json::array({{{"v", "a"}}, {{"v", "b"}}, {{"v", "c"}}, {{"v", "d"}}})));
}

// A write retrying on a busy database when the queue is told to stop gives up at that retry with
// the busy message, and the jobs behind it still get their turn.
TEST_F(WriteQueueTest, ABusyWriteStopsAtItsNextRetryWhenTheQueueStops) {
    // No wait inside SQLite: the first attempt fails at once and the queue's own retry is what
    // gets tested.
    connection_->exec("PRAGMA busy_timeout = 0");
    Connection other(folder_ / "test.db");
    other.exec("BEGIN IMMEDIATE");
    std::promise<void> retrying;
    // Holds the writer inside its first wait until stop() has been called, so the stop is certain
    // to fall between two attempts. The flag guards the promise, which throws if it is set twice.
    onWait_ = [&, first = true](int) mutable {
        if (first) {
            first = false;
            retrying.set_value();
        }
        while (!queue_->stopping()) std::this_thread::yield();
    };
    int attempts = 0;
    std::exception_ptr busyFailure, laterFailure;
    queue_->submit(
        [&](Connection& c) {
            ++attempts;
            c.execute("INSERT INTO t (v) VALUES ('busy')");
        },
        [&](std::exception_ptr failure) { busyFailure = failure; });
    // Touches no table, so it can succeed even though the other connection still holds the lock.
    queue_->submit([](Connection&) {}, [&](std::exception_ptr failure) { laterFailure = failure; });
    retrying.get_future().wait();
    queue_->stop();
    other.exec("ROLLBACK");

    // The stop is noticed right after the 120 ms wait, before a second attempt. stop() has joined
    // the writer, so these variables can be read without a lock.
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(failureOf([&] { std::rethrow_exception(busyFailure); }), kBusyTooLong);
    EXPECT_EQ(laterFailure, nullptr);
    EXPECT_EQ(waits_, (std::vector<int>{120}));
    EXPECT_TRUE(values().empty());
}

// SQLite's own wait inside one attempt: the writer's busy wait gives up as soon as it is asked
// to stop, and otherwise waits, as the busy timeout does, until the other connection lets go.
TEST_F(WriteQueueTest, TheWritersBusyWaitEndsWhenAskedToStop) {
    struct Case {
        bool stopAsked;
        bool otherCommitsSoon;
        std::string outcome;
    } cases[] = {
        {true, true, "error returned from database: (code: 5) database is locked"},
        {false, true, "written"},
    };
    for (const auto& c : cases) {
        Connection writer(folder_ / "test.db");
        writer.applySettings();
        // The other connection lets go once the writer is inside its wait, however late that is.
        std::atomic<bool> waiting = false;
        // The callback is consulted while SQLite waits for the lock: answering true gives up with
        // code 5, answering false goes on waiting. It also tells the committer thread that the
        // wait has begun.
        writer.waitWhileBusy(kBusyTimeoutMs, [&] {
            waiting = true;
            return c.stopAsked;
        });
        EXPECT_EQ(writer.busyWaitMs(), kBusyTimeoutMs);
        Connection other(folder_ / "test.db");
        other.exec("BEGIN IMMEDIATE");
        std::thread committer([&] {
            // The limit lets this thread end, and the lock be released, even if the writer never
            // enters its wait.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!waiting && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            other.exec("ROLLBACK");
        });
        const std::string outcome = failureOf([&] { writer.execute("INSERT INTO t (v) VALUES ('w')"); });
        committer.join();
        EXPECT_EQ(outcome == "(no failure)" ? "written" : outcome, c.outcome) << "stop asked: " << c.stopAsked;
        // Removes the row of a successful case, since every case writes the same unique value.
        connection_->exec("DELETE FROM t");
    }
}

}  // namespace
}  // namespace tavelune::storage

namespace tavelune::storage {
namespace {

// How long a test waits for something that must happen at once: far beyond any busy machine, and
// far below a pause that nothing would end.
constexpr auto kGenerousLimit = std::chrono::seconds(60);

// The queue's own pause between two attempts ends when the queue stops: closing the program
// never sits out a retry delay, however long.
TEST_F(WriteQueueTest, TheQueuesOwnPauseBetweenAttemptsEndsWhenItStops) {
    // This test needs a queue with the built-in pause, so the fixture's queue, which has the
    // recording hook, is ended first.
    queue_.reset();
    connection_->exec("PRAGMA busy_timeout = 0");
    Connection other(folder_ / "test.db");
    other.exec("BEGIN IMMEDIATE");
    // The single delay is ten minutes against a limit of 60 seconds, so a stop that sat it out
    // would be noticed. The empty `wait` makes the constructor install the queue's own pause.
    WriteQueue queue([this]() -> Connection& { return *connection_; }, {.retryDelays = {10 * 60 * 1000}, .wait = {}});
    std::promise<void> firstAttempt;
    std::promise<std::exception_ptr> settled;
    int attempts = 0;
    queue.submit(
        [&](Connection& c) {
            // Signalled before the write is tried, so stop() may arrive before the pause or during
            // it. Both paths end in the busy message after one attempt.
            if (++attempts == 1) firstAttempt.set_value();
            c.execute("INSERT INTO t (v) VALUES ('busy')");
        },
        [&](std::exception_ptr failure) { settled.set_value(failure); });
    firstAttempt.get_future().wait();
    auto stopped = std::async(std::launch::async, [&] { queue.stop(); });
    ASSERT_EQ(stopped.wait_for(kGenerousLimit), std::future_status::ready) << "stop() sat out the retry delay";
    other.exec("ROLLBACK");
    EXPECT_EQ(failureOf([&] { std::rethrow_exception(settled.get_future().get()); }), kBusyTooLong);
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(values().empty());
}

// A job may close its own queue (a restore that ends the program): it does not wait for itself,
// the jobs already given still run after it, and nothing given afterwards is taken.
TEST_F(WriteQueueTest, AJobThatStopsItsOwnQueueLetsTheGivenJobsFinish) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::string> order;
    queue_->submit(
        [&](Connection&) {
            // The job must not stop the queue before the next one has been given, or that submit
            // would be refused.
            released.wait();
            order.push_back("stopper");
            // On the writer thread stop() only marks the queue as stopping and returns; joining
            // here would make the thread wait for itself.
            queue_->stop();
        },
        nullptr);
    std::promise<void> lastDone;
    queue_->submit([&](Connection& c) {
        order.push_back("behind");
        c.execute("INSERT INTO t (v) VALUES ('behind')");
    }, [&](std::exception_ptr) { lastDone.set_value(); });
    release.set_value();
    auto last = lastDone.get_future();
    ASSERT_EQ(last.wait_for(kGenerousLimit), std::future_status::ready) << "the job behind the stopper never ran";
    EXPECT_EQ(failureOf([&] { queue_->execute("INSERT INTO t (v) VALUES ('late')"); }), kDatabaseClosed);
    // The writer still has to be joined from outside, which the destructor does by calling stop()
    // again. It runs under a time limit so that a thread that never ends is reported.
    auto ended = std::async(std::launch::async, [&] { queue_.reset(); });
    ASSERT_EQ(ended.wait_for(kGenerousLimit), std::future_status::ready) << "the writer thread never ended";
    EXPECT_EQ(order, (std::vector<std::string>{"stopper", "behind"}));
    EXPECT_EQ(values(), (Json::array({{{"v", "behind"}}})));
}

// Closing from two threads at once (the window's close and a restart) ends both calls.
TEST_F(WriteQueueTest, TwoThreadsStoppingAtOnceBothReturn) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Keeps the writer alive until a stop has begun, so there is still a thread to join when the
    // calls meet.
    queue_->submit([&](Connection&) { released.wait(); }, nullptr);
    auto first = std::async(std::launch::async, [&] { queue_->stop(); });
    auto second = std::async(std::launch::async, [&] { queue_->stop(); });
    while (!queue_->stopping()) std::this_thread::yield();
    release.set_value();
    // One call joins the thread; the other finds it already joined and returns as well.
    EXPECT_EQ(first.wait_for(kGenerousLimit), std::future_status::ready);
    EXPECT_EQ(second.wait_for(kGenerousLimit), std::future_status::ready);
}

}  // namespace
}  // namespace tavelune::storage
