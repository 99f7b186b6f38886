#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavelune::shell {

// The threads that run reading commands (lists, documents, dialogs, the network) apart from the
// writer. A thread is added whenever every thread is busy, up to `maxThreads`, so one slow read
// (a save dialog left open, a distant web site) never holds the quick ones. The thread that
// became idle last takes the next work: one after another, the quick reads run on the same thread,
// whose memory (its allocator's heap, the processor's caches) is still warm from the previous one,
// instead of going round threads whose freed memory went back to the system.
class WorkerPool {
public:
    explicit WorkerPool(unsigned maxThreads = kDefaultThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    static constexpr unsigned kDefaultThreads = 16;

    void submit(std::function<void()> work);

    // Runs what was already submitted and ends the threads, waiting at most `grace` for them:
    // true when every thread has ended, false when some work was still running at the deadline
    // (its threads are then left to the process's own end).
    bool finish(std::chrono::milliseconds grace);

    unsigned threadCount() const;
    unsigned idleCount() const;

private:
    // An idle thread's own wake-up: it is woken alone.
    struct Waiter {
        std::condition_variable wake;
        bool woken = false;
    };
    void loop();

    const unsigned maxThreads_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::deque<std::function<void()>> work_;
    std::vector<Waiter*> idle_;  // the most recently idle last
    unsigned running_ = 0;  // threads started and not yet ended
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tavelune::shell
