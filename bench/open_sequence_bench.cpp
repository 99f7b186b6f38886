// The open sequence runs in full at every start. This measures one start on the large school of
// bench/large_school.hpp, already upgraded: a database with nothing to fix.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/large_school.hpp"
#include "school/host_facing/database_seed.hpp"
#include "storage/connection.hpp"
#include "storage/database.hpp"
#include "storage/test_support/test_database.hpp"

namespace {

using namespace tavelune;

const std::filesystem::path& largeSchool() {
    static const std::filesystem::path file = bench::largeSchoolFile(false);
    return file;
}

// A start of the program: a new connection with its settings, then the whole sequence.
void BM_OpenSequenceOnLargeSchool(benchmark::State& state) {
    const auto& file = largeSchool();
    for (auto _ : state) {
        storage::Connection c(file);
        c.applySettings();
        school::runSchoolOpenSequence(c);
    }
}
BENCHMARK(BM_OpenSequenceOnLargeSchool)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same through the program's database object, as the host opens it.
void BM_DatabaseOpenOnLargeSchool(benchmark::State& state) {
    const auto& file = largeSchool();
    for (auto _ : state) {
        storage::Database db({file, school::runSchoolOpenSequence, {}});
        db.open();
    }
}
BENCHMARK(BM_DatabaseOpenOnLargeSchool)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The sequence on a new, empty database, for comparison.
void BM_OpenSequenceOnNewDatabase(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        testing::TempDir folder;
        state.ResumeTiming();
        storage::Connection c(folder / "tavelune.db");
        c.applySettings();
        school::runSchoolOpenSequence(c);
    }
}
BENCHMARK(BM_OpenSequenceOnNewDatabase)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
