/*
 * Work goes into one queue under one mutex. A submit either wakes a single idle thread or, when
 * none is idle and the limit allows, starts another. A thread takes work from the front until the
 * queue is empty, then parks on the idle list. Ending the pool wakes the parked threads and waits
 * for the running count to reach zero.
 */
#include "shell/worker_pool.hpp"

namespace tavelune::shell {

// With a limit of zero no thread would start and submitted work would stay in the queue.
WorkerPool::WorkerPool(unsigned maxThreads) : maxThreads_(maxThreads == 0 ? 1 : maxThreads) {}

WorkerPool::~WorkerPool() {
    if (finish(std::chrono::hours(24))) return;
    for (auto& t : threads_) {
        if (t.joinable()) t.detach();
    }
}

void WorkerPool::submit(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
    if (!idle_.empty()) {
        Waiter* waiter = idle_.back();
        // Off the list at once, so a second submit before this thread runs does not wake it again.
        idle_.pop_back();
        waiter->woken = true;
        waiter->wake.notify_one();
    } else if (threads_.size() < maxThreads_) {
        ++running_;
        threads_.emplace_back([this] { loop(); });
    }
}

bool WorkerPool::finish(std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (Waiter* waiter : idle_) {
        waiter->woken = true;
        waiter->wake.notify_one();
    }
    idle_.clear();
    if (!ended_.wait_for(lock, grace, [this] { return running_ == 0; })) return false;
    std::vector<std::thread> threads = std::move(threads_);
    threads_.clear();
    lock.unlock();
    for (auto& t : threads) {
        if (t.joinable()) t.join();
    }
    return true;
}

unsigned WorkerPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<unsigned>(threads_.size());
}

unsigned WorkerPool::idleCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<unsigned>(idle_.size());
}

void WorkerPool::loop() {
    Waiter waiter;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (work_.empty() && !stopping_) {
            // Woken only by a submit (which hands it the work, unless a thread that was just done
            // took it first) or by the end of the pool.
            waiter.woken = false;
            idle_.push_back(&waiter);
            waiter.wake.wait(lock, [&] { return waiter.woken; });
            continue;
        }
        if (work_.empty()) break;
        std::function<void()> work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        work();
        // Destroys the callable with its captures before the mutex is retaken, so a destructor
        // that calls submit() cannot deadlock.
        work = nullptr;
        lock.lock();
    }
    --running_;
    ended_.notify_all();
}

}  // namespace tavelune::shell
