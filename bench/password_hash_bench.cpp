// What one stored password costs: the time of one slow hash at the program's count (goal: one
// sign-in about 0.2–0.5 s here), and what that leaves an attacker holding a backup: guesses per
// second on one core, beside the quick digest the older versions stored.
#include <string>

#include <benchmark/benchmark.h>

#include "shell/accounts/password_hash.hpp"

namespace {

using namespace tavelune;

void OneSlowHash(benchmark::State& state) {
    const std::string salt = shell::newSalt();
    for (auto _ : state) benchmark::DoNotOptimize(shell::slowHash("motdepasse-1", salt, shell::kDefaultIterations));
    state.counters["iterations"] = shell::kDefaultIterations;
    state.counters["guesses_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["goal_ms_min"] = 200;
    state.counters["goal_ms_max"] = 500;
}
BENCHMARK(OneSlowHash)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void OneOlderFormDigest(benchmark::State& state) {
    const std::string salt = shell::newSalt();
    for (auto _ : state) benchmark::DoNotOptimize(shell::saltedHash("motdepasse-1", salt));
    state.counters["guesses_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(OneOlderFormDigest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
