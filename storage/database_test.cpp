/*
 * Runs the database on real SQLite files in a temporary folder and checks shared openings, read
 * snapshots, transactions, busy retries and closing. Each test gets its database from make(),
 * which replaces the queue's pauses by a recorder, so that their number and length can be checked.
 * Where two threads must meet at a known point, promises and shared futures hold one back; two of
 * the opening tests use a sleep to keep the opening in progress. Failures are compared as text
 * through failureOf, which gives "(no failure)" when nothing was thrown.
 */
#include "storage/test_support/test_database.hpp"
#include "storage/database.hpp"

#include <atomic>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

namespace tavelune::storage {
namespace {

namespace fs = std::filesystem;

using tavelune::testing::failureOf;

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only picks a name, with a random number so that runs side by side do not share a folder;
        // nothing is created here.
        folder_ = fs::temp_directory_path() / ("tavelune-database-" + std::to_string(std::random_device{}()));
    }
    void TearDown() override {
        // The database goes first, so its connections are closed before their files are removed.
        db_.reset();
        fs::remove_all(folder_);
    }
    fs::path file() const { return folder_ / kDatabaseFileName; }

    // A database whose open sequence is `sequence` (a small table by default) and whose waits are
    // recorded instead of slept.
    Database& make(Database::OpenSequence sequence = nullptr) {
        Database::Options options;
        options.file = file();
        options.openSequence = sequence ? std::move(sequence) : [](Connection& c) {
            c.exec("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v TEXT UNIQUE)");
        };
        options.queue.wait = [this](int ms) {
            {
                std::lock_guard lock(waitsMutex_);
                waits_.push_back(ms);
            }
            // Called after waitsMutex_ is released, because a test's hook may block here for a
            // while.
            if (onWait_) onWait_(ms);
        };
        // The returned reference lasts until the next make() or TearDown, since both destroy this
        // database.
        db_ = std::make_unique<Database>(std::move(options));
        return *db_;
    }

    fs::path folder_;
    std::unique_ptr<Database> db_;
    std::mutex waitsMutex_;
    std::vector<int> waits_;
    std::function<void(int)> onWait_;
};

TEST_F(DatabaseTest, ConcurrentFirstCallersShareOneOpening) {
    std::atomic<int> runs = 0;
    Database& db = make([&](Connection& c) {
        ++runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // keep the opening in progress
        c.exec("CREATE TABLE t (v INTEGER)");  // would fail on a second run
    });
    std::vector<std::thread> callers;
    // Sized in advance: each thread writes only its own element, so the vector needs no lock.
    std::vector<std::string> failures(6);
    for (int i = 0; i < 6; ++i) {
        callers.emplace_back([&, i] {
            failures[i] = failureOf([&] {
                if (i % 2) {
                    db.execute("INSERT INTO t VALUES ($1)", Json::array({i}));
                } else {
                    db.select("SELECT count(*) AS n FROM t");
                }
            });
        });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(failures, std::vector<std::string>(6, "(no failure)"));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(db.openingCount(), 1);
    // Of i = 0 to 5, the odd values 1, 3 and 5 insert a row, hence 3.
    EXPECT_EQ(db.selectOne("SELECT count(*) AS n FROM t")["n"], 3);
}

TEST_F(DatabaseTest, AFailedOpeningIsForgottenAndRunsAgainInFull) {
    int runs = 0;
    Database& db = make([&](Connection& c) {
        ++runs;
        // The sequence has no transaction around it, so this table survives the failed first run.
        // IF NOT EXISTS is what lets the second run get past it.
        c.exec("CREATE TABLE IF NOT EXISTS first_step (v INTEGER)");
        if (runs == 1) c.exec("ALTER TABLE missing ADD COLUMN x TEXT");
        c.exec("CREATE TABLE IF NOT EXISTS second_step (v INTEGER)");
    });
    EXPECT_EQ(failureOf([&] { db.select("SELECT 1"); }), "error returned from database: (code: 1) no such table: missing");
    EXPECT_EQ(failureOf([&] { db.execute("INSERT INTO second_step VALUES (1)"); }), "(no failure)");
    EXPECT_EQ(runs, 2);
    // Attempts are counted, not successes: one failed and one completed opening make 2.
    EXPECT_EQ(db.openingCount(), 2);
    EXPECT_EQ(db.select("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").size(), 2u);
    db.select("SELECT 1");
    EXPECT_EQ(runs, 2);  // a completed opening is kept
}

TEST_F(DatabaseTest, CallersSharingAFailedOpeningAllReceiveItsFailure) {
    std::atomic<int> runs = 0;
    Database& db = make([&](Connection& c) {
        // Only the first run fails, so that the call made after the threads have joined can open
        // the database.
        if (++runs == 1) {
            // Long enough for the other callers to join this opening on a loaded machine.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            throw AppError("ouverture refusée");
        }
        c.exec("CREATE TABLE IF NOT EXISTS t (v INTEGER)");
    });
    std::vector<std::string> failures(4);
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) callers.emplace_back([&, i] { failures[i] = failureOf([&] { db.select("SELECT 1"); }); });
    for (auto& t : callers) t.join();
    for (const auto& f : failures) EXPECT_EQ(f, "ouverture refusée");
    // A caller arriving after the failure would have started a second opening and succeeded, so 1
    // also shows that all four shared the same one.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(db.select("SELECT count(*) AS n FROM t")[0]["n"], 0);
    EXPECT_EQ(runs, 2);
}

TEST_F(DatabaseTest, ReaderAndWriterConnectionsGetTheSameSettings) {
    Database& db = make();
    // Takes the select function as a parameter, so the same four questions can be put to a reader
    // and to the writer.
    const auto settings = [](auto&& select) {
        return Json{{"busy_timeout", select("PRAGMA busy_timeout")[0]["timeout"]},
                    {"foreign_keys", select("PRAGMA foreign_keys")[0]["foreign_keys"]},
                    {"journal_mode", select("PRAGMA journal_mode")[0]["journal_mode"]},
                    {"synchronous", select("PRAGMA synchronous")[0]["synchronous"]}};
    };
    // Foreign keys, busy timeout and synchronous belong to a connection, not to the file, so each
    // connection must set them itself. For synchronous, 2 is SQLite's FULL.
    const Json expected{{"busy_timeout", 10000}, {"foreign_keys", 1}, {"journal_mode", "wal"}, {"synchronous", 2}};
    EXPECT_EQ(settings([&](const char* sql) { return db.select(sql); }), expected);
    // The writer waits through its own busy handler (it stops waiting when the database closes),
    // for the same time.
    Json writer = db.onWriter([&](Connection& c) {
        Json found = settings([&](const char* sql) { return c.select(sql); });
        found["busy_timeout"] = c.busyWaitMs();
        return found;
    });
    EXPECT_EQ(writer, expected);
}

// Inside a write job, reads see what the job has written so far, before its commit; readers
// elsewhere see it only once committed.
TEST_F(DatabaseTest, ReadsInsideAWriteJobSeeItsOwnWrites) {
    Database& db = make();
    // The first promise tells the test that the row is inserted but not committed; the second lets
    // the job end.
    std::promise<void> written, checked;
    std::shared_future<void> checkedDone = checked.get_future().share();
    auto job = std::async(std::launch::async, [&] {
        return db.transaction([&](Connection& c) {
            c.execute("INSERT INTO t (v) VALUES ('en cours')");
            // Goes through the database and not through c: on the writer thread, select() must
            // choose the job's connection by itself.
            const Json inside = db.select("SELECT v FROM t");
            written.set_value();
            // The commit follows the return of the job, so waiting here keeps the row uncommitted
            // while the test looks from outside.
            checkedDone.wait();
            return inside;
        });
    });
    written.get_future().wait();
    // This read comes from another thread and so uses a reader connection, which sees the last
    // committed state: an empty table.
    EXPECT_TRUE(db.select("SELECT v FROM t").empty());
    checked.set_value();
    EXPECT_EQ(job.get(), (Json::array({{{"v", "en cours"}}})));
    EXPECT_EQ(db.select("SELECT v FROM t"), (Json::array({{{"v", "en cours"}}})));
}

TEST_F(DatabaseTest, ReadsTogetherSeeOneStateThoughAWriteCommitsBetweenThem) {
    Database& db = make();
    db.execute("INSERT INTO t (v) VALUES ('avant')");
    Json first, second;
    db.readTogether([&](Connection& c) {
        // BEGIN alone fixes no snapshot in SQLite; this first read does, and the second select
        // must still see it.
        first = c.select("SELECT v FROM t");
        db.execute("INSERT INTO t (v) VALUES ('pendant')");  // committed by the writer meanwhile
        second = c.select("SELECT v FROM t");
    });
    EXPECT_EQ(first, (Json::array({{{"v", "avant"}}})));
    EXPECT_EQ(second, first);
    // The read transaction is over, so the row written in between now counts: 'avant' and
    // 'pendant' make 2.
    EXPECT_EQ(db.select("SELECT COUNT(*) AS n FROM t")[0]["n"], 2);
    // Reads that fail half-way leave no transaction open on their connection: the next reads see
    // what was written since.
    EXPECT_EQ(failureOf([&] {
                  db.readTogether([](Connection& c) {
                      c.select("SELECT v FROM t");
                      throw std::runtime_error("interrompu");
                  });
              }),
              "interrompu");
    db.execute("INSERT INTO t (v) VALUES ('après')");
    // The pool holds a single reader, so this is the connection whose reads failed. A transaction
    // left open on it would still show two rows instead of three.
    db.readTogether([&](Connection& c) { EXPECT_EQ(c.select("SELECT v FROM t").size(), 3u); });
}

TEST_F(DatabaseTest, ReadsAndWritesWithResults) {
    Database& db = make();
    const ExecuteResult first = db.execute("INSERT INTO t (v) VALUES ($1)", Json::array({"a"}));
    const ExecuteResult second = db.execute("INSERT INTO t (v) VALUES ($1)", Json::array({"b"}));
    // In an empty table an INTEGER PRIMARY KEY starts at 1 and then goes one above the largest id.
    EXPECT_EQ(first.lastInsertId, 1);
    EXPECT_EQ(second.lastInsertId, 2);
    EXPECT_EQ(second.rowsAffected, 1);
    EXPECT_EQ(db.select("SELECT v FROM t WHERE id >= $1 ORDER BY id DESC", Json::array({1})),
              (Json::array({{{"v", "b"}}, {{"v", "a"}}})));
    EXPECT_EQ(db.selectOne("SELECT v FROM t WHERE id = $1", Json::array({9})), nullptr);
    // The code is SQLite's extended one for a unique constraint: 19 for constraint errors plus 8
    // times 256 makes 2067.
    EXPECT_EQ(failureOf([&] { db.execute("INSERT INTO t (v) VALUES ('a')"); }),
              "error returned from database: (code: 2067) UNIQUE constraint failed: t.v");
}

TEST_F(DatabaseTest, TransactionFailingHalfWayLeavesNothing) {
    Database& db = make();
    db.execute("INSERT INTO t (v) VALUES ('kept')");
    EXPECT_EQ(failureOf([&] {
                  db.transaction([](Connection& c) {
                      c.execute("INSERT INTO t (v) VALUES ('new')");
                      c.execute("UPDATE t SET v = 'changed' WHERE v = 'kept'");
                      // Repeats 'new' and breaks the UNIQUE rule after two statements that worked;
                      // both the insert and the change of 'kept' must be undone.
                      c.execute("INSERT INTO t (v) VALUES ('new')");
                  });
              }),
              "error returned from database: (code: 2067) UNIQUE constraint failed: t.v");
    EXPECT_EQ(db.select("SELECT v FROM t"), (Json::array({{{"v", "kept"}}})));

    // The job's return value comes out of transaction() only after the commit.
    const std::int64_t id = db.transaction([](Connection& c) {
        c.execute("INSERT INTO t (v) VALUES ('one')");
        return c.execute("INSERT INTO t (v) VALUES ('two')").lastInsertId;
    });
    EXPECT_EQ(db.selectOne("SELECT v FROM t WHERE id = $1", Json::array({id}))["v"], "two");
}

TEST_F(DatabaseTest, TransactionInsideATransactionRollsBackWithIt) {
    Database& db = make();
    EXPECT_NE(failureOf([&] {
                  db.transaction([&](Connection& c) {
                      c.execute("INSERT INTO t (v) VALUES ('outer')");
                      // Called on the writer thread in an open transaction, so it becomes a
                      // savepoint. Its release does not commit: the exception below removes the
                      // inner row along with the outer one.
                      db.transaction([](Connection& inner) { inner.execute("INSERT INTO t (v) VALUES ('inner')"); });
                      throw AppError("annulé");
                  });
              }),
              "(no failure)");
    EXPECT_TRUE(db.select("SELECT v FROM t").empty());

    db.transaction([&](Connection& c) {
        c.execute("INSERT INTO t (v) VALUES ('outer')");
        try {
            db.transaction([](Connection& inner) {
                inner.execute("INSERT INTO t (v) VALUES ('inner')");
                // Collides with the row of the outer transaction. Only the savepoint is rolled
                // back, taking 'inner' with it; the outer job catches the error and commits
                // 'outer'.
                inner.execute("INSERT INTO t (v) VALUES ('outer')");
            });
        } catch (const DatabaseError&) {
        }
    });
    EXPECT_EQ(db.select("SELECT v FROM t"), (Json::array({{{"v", "outer"}}})));
}

TEST_F(DatabaseTest, WriteRetriesWhileAnotherConnectionHoldsTheLockAndReadsGoOn) {
    Database& db = make([](Connection& c) {
        c.exec("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v TEXT UNIQUE)");
        c.exec("PRAGMA busy_timeout = 20");  // the writer's own wait, short for the test
    });
    db.execute("INSERT INTO t (v) VALUES ('before')");

    Connection other(file());
    // Takes the write lock at once and keeps it until the COMMIT further down.
    other.exec("BEGIN IMMEDIATE");
    other.execute("INSERT INTO t (v) VALUES ('other')");

    std::promise<void> retrying, release;
    std::shared_future<void> released = release.get_future().share();
    // Set after the first insert and before the write that will be held up. Only the first wait
    // signals, since a promise can be set just once, and it then blocks the retry until the test
    // allows it.
    onWait_ = [&, first = true](int) mutable {
        if (!first) return;
        first = false;
        retrying.set_value();
        released.wait();
    };
    auto write = std::async(std::launch::async, [&] { return db.execute("INSERT INTO t (v) VALUES ('mine')"); });
    retrying.get_future().wait();

    // The write is waiting to try again: a read is answered at once, from the last committed state.
    EXPECT_EQ(db.select("SELECT v FROM t ORDER BY id"), (Json::array({{{"v", "before"}}})));
    EXPECT_EQ(db.selectOne("SELECT count(*) AS n FROM t")["n"], 1);

    // Commits before the retry is let go, so the second attempt finds the lock free and exactly
    // one pause, of 120 ms, is recorded.
    other.exec("COMMIT");
    release.set_value();
    EXPECT_EQ(write.get().rowsAffected, 1);
    EXPECT_EQ(waits_, (std::vector<int>{120}));
    EXPECT_EQ(db.select("SELECT v FROM t ORDER BY id"),
              (Json::array({{{"v", "before"}}, {{"v", "other"}}, {{"v", "mine"}}})));
}

TEST_F(DatabaseTest, WriteStillBusyAtTheSixthAttemptFailsThenTheQueueGoesOn) {
    Database& db = make([](Connection& c) {
        c.exec("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v TEXT UNIQUE)");
        c.exec("PRAGMA busy_timeout = 10");
    });
    // Opens while the file is still free, because creating the table needs the write lock that the
    // other connection takes next.
    db.open();
    {
        Connection other(file());
        other.exec("BEGIN IMMEDIATE");
        EXPECT_EQ(failureOf([&] { db.execute("INSERT INTO t (v) VALUES ('x')"); }), kBusyTooLong);
        EXPECT_EQ(failureOf([&] { db.transaction([](Connection& c) { c.execute("INSERT INTO t (v) VALUES ('y')"); }); }),
                  kBusyTooLong);
        other.exec("ROLLBACK");
    }
    // Six attempts have five pauses between them, and two writes failed this way: 2 times 5 is 10.
    EXPECT_EQ(waits_.size(), 10u);
    EXPECT_EQ(db.execute("INSERT INTO t (v) VALUES ('x')").rowsAffected, 1);
}

TEST_F(DatabaseTest, ClosedDatabaseRefusesEveryCall) {
    Database& db = make();
    db.execute("INSERT INTO t (v) VALUES ('a')");
    db.close();
    // Written out in full, so that a change in the wording users see is noticed here.
    const std::string closed = "La base de données est fermée.";
    EXPECT_EQ(failureOf([&] { db.select("SELECT 1"); }), closed);
    EXPECT_EQ(failureOf([&] { db.execute("INSERT INTO t (v) VALUES ('b')"); }), closed);
    // A connection of its own reads the file, as the database no longer answers. The count of 1
    // shows that the refused insert left nothing behind.
    Connection check(file());
    EXPECT_EQ(check.select("SELECT count(*) AS n FROM t")[0]["n"], 1);
}

}  // namespace
}  // namespace tavelune::storage
