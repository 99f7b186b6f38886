// The open sequence runs in full at every start. This measures one start on a large school that is
// already upgraded: 10 years, 3,000 pupils, 100,000 payments, 300,000 grades, 50,000 attendance rows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "storage/connection.hpp"
#include "storage/database.hpp"
#include "storage/open_sequence.hpp"
#include "storage/test_support/sample_school.hpp"
#include "storage/test_support/test_database.hpp"

namespace {

using namespace tavelune;

const testing::SampleSchoolSize kLargeSchool{
    .years = 10,
    .pupils = 3000,
    .enrolledPerYear = 1000,
    .classesPerYear = 20,
    .subjectsPerYear = 10,
    .teachers = 30,
    .periods = 3,
    .paymentsPerEnrollment = 10,
    .attendanceDaysPerYear = 5,
};

// Built once per run, then opened by every iteration.
class LargeSchool {
public:
    LargeSchool() {
        storage::Connection c(file());
        c.applySettings();
        storage::runOpenSequence(c);
        testing::fillSampleSchool(c, kLargeSchool);
        storage::runOpenSequence(c);  // already upgraded from here on
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::filesystem::path file() const { return folder_ / "tavelune.db"; }

private:
    testing::TempDir folder_;
};

LargeSchool& largeSchool() {
    static LargeSchool school;
    return school;
}

// A start of the program: a new connection with its settings, then the whole sequence.
void BM_OpenSequenceOnLargeSchool(benchmark::State& state) {
    const auto file = largeSchool().file();
    for (auto _ : state) {
        storage::Connection c(file);
        c.applySettings();
        storage::runOpenSequence(c);
    }
}
BENCHMARK(BM_OpenSequenceOnLargeSchool)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same through the program's database object, as the host opens it.
void BM_DatabaseOpenOnLargeSchool(benchmark::State& state) {
    const auto file = largeSchool().file();
    for (auto _ : state) {
        storage::Database db({file, storage::runOpenSequence, {}});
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
        storage::runOpenSequence(c);
    }
}
BENCHMARK(BM_OpenSequenceOnNewDatabase)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
