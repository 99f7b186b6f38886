/*
 * These tests drive the pool with real threads and check where work runs and how the pool ends.
 * Latches hold works in place, so that the number of busy threads is known rather than left to
 * timing. The idle count tells when threads have parked again, which the test of thread reuse
 * depends on.
 */
#include "shell/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <set>

namespace tavelune::shell {
namespace {

void waitUntilIdle(const WorkerPool& pool, unsigned threads) {
    while (pool.idleCount() < threads) std::this_thread::yield();
}

std::thread::id runAlone(WorkerPool& pool) {
    std::promise<std::thread::id> ran;
    pool.submit([&] { ran.set_value(std::this_thread::get_id()); });
    // Returns as soon as the work has set its value, which is before the thread is back on the
    // idle list.
    return ran.get_future().get();
}

TEST(WorkerPool, WorkThatComesWhileEveryThreadIsBusyGetsAThreadOfItsOwn) {
    WorkerPool pool(3);
    std::latch together(3);
    std::latch release(1);
    std::set<std::thread::id> threads;
    std::mutex seen;
    for (int i = 0; i < 3; ++i) {
        pool.submit([&] {
            {
                std::lock_guard lock(seen);
                threads.insert(std::this_thread::get_id());
            }
            // Counted after the insert, so the test can read the set without the mutex once the
            // latch opens.
            together.count_down();
            release.wait();
        });
    }
    together.wait();  // three works running at once: three threads
    EXPECT_EQ(threads.size(), 3u);
    // A fourth waits for a thread, as no more may start.
    std::atomic<bool> fourthRan = false;
    pool.submit([&] { fourthRan = true; });
    EXPECT_EQ(pool.threadCount(), 3u);
    release.count_down();
    EXPECT_TRUE(pool.finish(std::chrono::seconds(10)));
    EXPECT_TRUE(fourthRan);
}

// One work after another runs on the thread that was idle last, not round the pool's threads.
TEST(WorkerPool, WorkOneAfterAnotherRunsOnTheThreadIdleLast) {
    WorkerPool pool(4);
    std::latch together(3);
    std::latch release(1);
    for (int i = 0; i < 3; ++i) {
        pool.submit([&] {
            together.count_down();
            release.wait();
        });
    }
    together.wait();
    release.count_down();
    waitUntilIdle(pool, 3);
    const std::thread::id first = runAlone(pool);
    for (int i = 0; i < 6; ++i) {
        // Without this wait the last thread might not have parked yet, and the submit would wake
        // another of the three.
        waitUntilIdle(pool, 3);
        EXPECT_EQ(runAlone(pool), first) << "work " << i;
    }
    EXPECT_EQ(pool.threadCount(), 3u);
}

TEST(WorkerPool, FinishRunsWhatWasSubmittedThenEndsTheThreads) {
    WorkerPool pool(2);
    std::atomic<int> done = 0;
    for (int i = 0; i < 20; ++i) pool.submit([&] { ++done; });
    EXPECT_TRUE(pool.finish(std::chrono::seconds(10)));
    EXPECT_EQ(done, 20);
    // A finish that succeeds moves the thread handles out before joining them, so none are left to
    // count.
    EXPECT_EQ(pool.threadCount(), 0u);
}

TEST(WorkerPool, FinishGivesUpOnWorkStillRunningAtTheDeadline) {
    auto pool = std::make_unique<WorkerPool>(1);
    std::latch release(1);
    pool->submit([&] { release.wait(); });
    EXPECT_FALSE(pool->finish(std::chrono::milliseconds(50)));
    release.count_down();
    // A finish that timed out keeps the handles and the stopping flag, so it can be called again.
    EXPECT_TRUE(pool->finish(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace tavelune::shell
