#include "storage/write_queue.hpp"

#include <chrono>

namespace tavelune::storage {

WriteQueue::WriteQueue(Open open, Options options) : open_(std::move(open)), options_(std::move(options)) {
    if (!options_.wait) {
        options_.wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    }
    thread_ = std::thread([this] { loop(); });
    writerId_ = thread_.get_id();
}

WriteQueue::~WriteQueue() { stop(); }

void WriteQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (std::this_thread::get_id() == writerId_) return;  // a job stopping its own queue
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable()) thread_.join();
}

std::size_t WriteQueue::queuedJobs() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void WriteQueue::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw AppError("La base de données est fermée.");
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WriteQueue::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();  // a packaged task: its failure goes to its own caller only
    }
}

}  // namespace tavelune::storage
