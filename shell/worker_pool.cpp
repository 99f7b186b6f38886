#include "shell/worker_pool.hpp"

namespace tavelune::shell {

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
    if (idle_ < work_.size() && threads_.size() < maxThreads_) {
        ++running_;
        threads_.emplace_back([this] { loop(); });
    } else {
        wake_.notify_one();
    }
}

bool WorkerPool::finish(std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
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

void WorkerPool::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
        --idle_;
        if (work_.empty()) break;
        std::function<void()> work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
    }
    --running_;
    ended_.notify_all();
}

}  // namespace tavelune::shell
