// Write path and read path of the database layer on a real file.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <random>

#include <benchmark/benchmark.h>

#include "storage/database.hpp"

namespace {

namespace fs = std::filesystem;
using tavelune::storage::Connection;
using tavelune::storage::Database;
using tavelune::storage::Json;
using Clock = std::chrono::steady_clock;

struct TempDatabase {
    TempDatabase() {
        folder = fs::temp_directory_path() / ("tavelune-bench-" + std::to_string(std::random_device{}()));
        Database::Options options;
        options.file = folder / "tavelune.db";
        options.openSequence = [](Connection& c) {
            c.exec("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, label TEXT NOT NULL, amount REAL NOT NULL)");
        };
        db = std::make_unique<Database>(std::move(options));
        db->open();
    }
    ~TempDatabase() {
        db.reset();
        fs::remove_all(folder);
    }
    fs::path folder;
    std::unique_ptr<Database> db;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One INSERT through the write queue, as every save does: hand-off to the writer thread, the
// statement, the commit in WAL mode with synchronous = FULL (the log synced), and the answer back.
void BM_WriteThroughQueue(benchmark::State& state) {
    TempDatabase temp;
    std::vector<double> times;
    std::int64_t i = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(
            temp.db->execute("INSERT INTO t (label, amount) VALUES ($1, $2)", Json::array({"écolage", 15000 + i++})));
        times.push_back(millisecondsSince(start));
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_WriteThroughQueue)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Reads while a write waits on a database that another connection keeps locked: the write sits in
// its busy wait (the real settings), the reads must still be answered at once.
void BM_ReadWhileWriteWaitsOnBusy(benchmark::State& state) {
    TempDatabase temp;
    for (int k = 0; k < 200; ++k) {
        temp.db->execute("INSERT INTO t (label, amount) VALUES ($1, $2)", Json::array({"ligne", k}));
    }
    Connection other(temp.folder / "tavelune.db");
    other.exec("BEGIN IMMEDIATE");
    other.execute("INSERT INTO t (label, amount) VALUES ('autre', 1)");
    auto write = std::async(std::launch::async, [&] {
        return temp.db->execute("INSERT INTO t (label, amount) VALUES ('en attente', 2)");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the write is now waiting

    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(temp.db->select("SELECT id, label, amount FROM t WHERE amount >= $1", Json::array({100})));
        times.push_back(millisecondsSince(start));
    }
    const bool stillWaiting = write.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    other.exec("ROLLBACK");
    write.get();

    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["max_ms"] = percentile(times, 1.0);
    state.counters["write_still_waiting"] = stillWaiting ? 1 : 0;
}
BENCHMARK(BM_ReadWhileWriteWaitsOnBusy)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
