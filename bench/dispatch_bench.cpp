// Reads through the real dispatcher while N saves wait on a database that another connection keeps
// locked: the saves sit in the write queue (the first in SQLite's busy wait), the lists must still
// be answered at once.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <thread>

#include <benchmark/benchmark.h>

#include "school/shared/http_client.hpp"
#include "shell/dialogs_test_support.hpp"
#include "shell/dispatcher.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tavelune;
using Clock = std::chrono::steady_clock;
using shell::Json;

constexpr double kGoalMs = 50.0;  // a list answers as if no save were waiting

// Takes its own copy to sort, so the caller's order is kept. The index is rounded down: with 4
// values and p = 0.5, 0.5 * 3 = 1.5 gives index 1, the second smallest. p = 1.0 gives the largest,
// and an empty list gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// The member order matters: env is built from the database, session, dialogs and client above it,
// and the dispatcher from the table, env and readers, so each must be declared before what uses
// it.
struct Program {
    fs::path folder = fs::temp_directory_path() / ("tavelune-dispatch-bench-" + std::to_string(std::random_device{}()));
    storage::Database db{{folder / "tavelune.db",
                          [](storage::Connection& c) {
                              c.exec("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, label TEXT NOT NULL)");
                          },
                          {}}};
    shell::Session session;
    shell::testing::NoDialogs dialogs;
    school::HttpClient http;
    shell::CommandEnv env{db, session, dialogs, http, folder, [] {}};
    shell::CommandTable table;
    shell::WorkerPool readers;
    // Answers are delivered where they are ready: the benchmark has no window.
    shell::Dispatcher dispatcher{table, env, readers, [](std::function<void()> work) { work(); }};

    // bench.save is declared as a write and bench.list as a read, which is the difference this
    // benchmark relies on. The 500 rows go straight into the database, so the list always has its
    // full 50 rows to return.
    Program() {
        table.add({"bench.save", shell::Access::Public, shell::Runs::Write, {shell::arg::text("label")},
                   [](const Json& args, shell::CommandEnv& e) -> Json {
                       return e.db.execute("INSERT INTO t (label) VALUES ($1)", Json::array({args["label"]})).lastInsertId;
                   }});
        table.add({"bench.list", shell::Access::Public, shell::Runs::Read, {},
                   [](const Json&, shell::CommandEnv& e) -> Json {
                       return e.db.select("SELECT id, label FROM t ORDER BY id DESC LIMIT 50");
                   }});
        db.open();
        for (int k = 0; k < 500; ++k) db.execute("INSERT INTO t (label) VALUES ($1)", Json::array({"ligne"}));
    }
    // The folder goes last, once the database is closed and the readers have been told to finish.
    ~Program() {
        db.close();
        readers.finish(std::chrono::seconds(30));
        fs::remove_all(folder);
    }
    // Turns the dispatcher's callback into a blocking call, so a measured time runs from the
    // dispatch to the delivered answer.
    shell::Outcome call(const std::string& name, const Json& args) {
        std::promise<shell::Outcome> answered;
        auto outcome = answered.get_future();
        dispatcher.dispatch(name, args, [&](const shell::Outcome& o) { answered.set_value(o); });
        return outcome.get();
    }
};

void BM_ReadWhileWritesWaitOnBusy(benchmark::State& state) {
    const int waitingWrites = static_cast<int>(state.range(0));
    Program program;
    storage::Connection other(program.folder / "tavelune.db");
    // BEGIN IMMEDIATE takes SQLite's write lock at once, and the open transaction keeps it until
    // the ROLLBACK below.
    other.exec("BEGIN IMMEDIATE");
    other.execute("INSERT INTO t (label) VALUES ('autre programme')");

    std::vector<std::shared_ptr<std::promise<void>>> writes;
    for (int i = 0; i < waitingWrites; ++i) {
        // Shared with the callback, so the promise lives as long as either side needs it.
        auto done = std::make_shared<std::promise<void>>();
        program.dispatcher.dispatch("bench.save", {{"label", "en attente"}}, [done](const shell::Outcome&) { done->set_value(); });
        writes.push_back(done);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the first save is now waiting for the lock

    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(program.call("bench.list", Json::object()));
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // Read before the lock is released, since the queue starts to empty after that. It shows
    // whether the saves were really waiting throughout the reads.
    const std::size_t stillQueued = program.db.queuedWrites();
    other.exec("ROLLBACK");
    // Every save must be answered before program is destroyed. The outcome is not looked at, so a
    // save that failed also counts as answered.
    for (auto& w : writes) w->get_future().wait();

    const double median = percentile(times, 0.5);
    state.counters["writes_waiting"] = waitingWrites;
    state.counters["writes_still_queued"] = static_cast<double>(stillQueued);
    state.counters["median_ms"] = median;
    state.counters["max_ms"] = percentile(times, 1.0);
    state.counters["goal_ms"] = kGoalMs;
    // The comparison is strict: a median of exactly 50 ms misses the goal.
    state.SetLabel(median < kGoalMs ? "goal met: median under 50 ms" : "GOAL MISSED: median not under 50 ms");
}
// Runs with 1, 6 and 20 waiting saves, to show whether the read time depends on the length of the
// queue.
BENCHMARK(BM_ReadWhileWritesWaitOnBusy)->Arg(1)->Arg(6)->Arg(20)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
