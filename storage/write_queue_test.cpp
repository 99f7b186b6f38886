#include "storage/write_queue.hpp"

#include <atomic>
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
        folder_ = fs::temp_directory_path() / ("tavelune-queue-" + std::to_string(std::random_device{}()));
        connection_ = std::make_unique<Connection>(folder_ / "test.db");
        connection_->applySettings();
        connection_->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT UNIQUE)");
        WriteQueue::Options options;
        options.wait = [this](int ms) {
            waits_.push_back(ms);
            if (onWait_) onWait_(ms);
        };
        queue_ = std::make_unique<WriteQueue>([this]() -> Connection& { return *connection_; }, options);
    }
    void TearDown() override {
        queue_.reset();
        connection_.reset();
        fs::remove_all(folder_);
    }
    Json values() { return connection_->select("SELECT v FROM t ORDER BY id"); }

    fs::path folder_;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<WriteQueue> queue_;
    std::vector<int> waits_;
    std::function<void(int)> onWait_;
};

std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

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
    started.get_future().wait();
    std::vector<std::thread> later;
    for (int job = 2; job <= 6; ++job) {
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
    EXPECT_EQ(failure, "error returned from database: (code: 2067) UNIQUE constraint failed: t.v");
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(waits_.empty());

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
    EXPECT_STREQ(kBusyTooLong,
                 "La base de données est restée occupée trop longtemps. Fermez les autres fenêtres de "
                 "l\u2019application, puis réessayez.");
}

TEST_F(WriteQueueTest, LockedAndCodeSixCountAsBusyButOtherCodesDoNot) {
    struct Case {
        std::function<void()> raise;
        int expectedAttempts;
    };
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
        EXPECT_EQ(attempts, k.expectedAttempts);
    }
}

TEST_F(WriteQueueTest, CustomDelaysAndFailuresWithoutText) {
    WriteQueue quick([this]() -> Connection& { return *connection_; },
                     WriteQueue::Options{{7, 9}, [this](int ms) { waits_.push_back(ms); }});
    int attempts = 0;
    EXPECT_EQ(failureOf([&] { quick.run([&](Connection&) {
            ++attempts;
            throw DatabaseError(5, "busy");
        }); }), kBusyTooLong);
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(waits_, (std::vector<int>{7, 9}));

    EXPECT_EQ(failureOf([&] { quick.run([](Connection&) { throw std::runtime_error(""); }); }), kUnknownDatabaseError);
    EXPECT_EQ(failureOf([&] { quick.run([](Connection&) { throw 3; }); }), kUnknownDatabaseError);
    EXPECT_EQ(failureOf([&] { quick.run([](Connection&) { throw std::string("texte seul"); }); }), "texte seul");
}

TEST_F(WriteQueueTest, AFailedOpeningFailsTheJobAndTheNextOneOpensAgain) {
    int openings = 0;
    WriteQueue queue([&]() -> Connection& {
        if (++openings == 1) throw DatabaseError(14, "unable to open database file");
        return *connection_;
    });
    EXPECT_EQ(failureOf([&] { queue.execute("INSERT INTO t (v) VALUES ('x')"); }),
              "error returned from database: (code: 14) unable to open database file");
    EXPECT_EQ(queue.execute("INSERT INTO t (v) VALUES ('y')").rowsAffected, 1);
    EXPECT_EQ(openings, 2);
}

TEST_F(WriteQueueTest, AJobMayQueueAnotherWithoutWaitingForItself) {
    const ExecuteResult inner = queue_->run([&](Connection&) {
        return queue_->execute("INSERT INTO t (v) VALUES ('inner')");
    });
    EXPECT_EQ(inner.lastInsertId, 1);
}

TEST_F(WriteQueueTest, RealSecondConnectionHoldingTheLock) {
    connection_->exec("PRAGMA busy_timeout = 20");
    Connection other(folder_ / "test.db");
    other.exec("BEGIN IMMEDIATE");
    other.execute("INSERT INTO t (v) VALUES ('other')");

    // Busy at every attempt: six tries, the five waits, then the final message.
    EXPECT_EQ(failureOf([&] { queue_->execute("INSERT INTO t (v) VALUES ('mine')"); }), kBusyTooLong);
    EXPECT_EQ(waits_, kBusyRetryDelays);

    // Busy twice: the other connection commits during the second wait, the third try succeeds.
    waits_.clear();
    onWait_ = [&](int) {
        if (waits_.size() == 2) other.exec("COMMIT");
    };
    EXPECT_EQ(queue_->execute("INSERT INTO t (v) VALUES ('mine')").rowsAffected, 1);
    EXPECT_EQ(waits_, (std::vector<int>{120, 250}));
    EXPECT_EQ(values(), (Json::array({{{"v", "other"}}, {{"v", "mine"}}})));
}

TEST_F(WriteQueueTest, StoppedQueueFinishesItsJobsThenRefuses) {
    std::atomic<int> done = 0;
    std::thread writer([&] { queue_->run([&](Connection&) { ++done; }); });
    writer.join();
    queue_->stop();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(failureOf([&] { queue_->execute("INSERT INTO t (v) VALUES ('late')"); }), "La base de données est fermée.");
}

}  // namespace
}  // namespace tavelune::storage
