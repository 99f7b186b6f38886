/*
 * Carries submitted jobs to a single writer thread, which opens the connection, retries busy
 * attempts and reports the outcome. mutex_ guards the deque, and stopping_ is set under it so that
 * neither a submit nor a sleeping wait can miss the stop. The loop ends only when stopping_ is set
 * and the deque is empty.
 */
#include "storage/write_queue.hpp"

#include <chrono>

namespace tavelune::storage {

WriteQueue::WriteQueue(Open open, Options options) : open_(std::move(open)), options_(std::move(options)) {
    if (!options_.wait) options_.wait = [this](int ms) { pauseUnlessStopping(ms); };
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
    stopWake_.notify_all();
    if (onWriterThread()) return;  // a job stopping its own queue
    // Two callers may stop at once: the second waits here, then finds the thread no longer
    // joinable.
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable()) thread_.join();
}

std::size_t WriteQueue::queuedJobs() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void WriteQueue::submit(Job job, Settled settled) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw AppError(kDatabaseClosed);
        jobs_.emplace_back(std::move(job), std::move(settled));
    }
    wake_.notify_one();
}

void WriteQueue::pauseUnlessStopping(int milliseconds) {
    std::unique_lock lock(mutex_);
    stopWake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_.load(); });
}

void WriteQueue::runJob(const Job& job, const Settled& settled) {
    std::exception_ptr failure;
    try {
        // Opening sits outside the inner try, so a failure here ends the job without a retry, even
        // a busy one.
        Connection& connection = open_();
        for (std::size_t attempt = 0;; ++attempt) {
            try {
                job(connection);
                break;
            } catch (const std::exception& e) {
                if (!*e.what()) throw AppError(kUnknownDatabaseError);
                if (!isBusyError(e.what())) throw;
            } catch (...) {
                const std::string text = databaseErrorText(std::current_exception());
                if (!isBusyError(text)) throw AppError(text);
            }
            // With five delays, attempts 0 to 4 may wait and attempt 5 gives up: six tries in all.
            if (attempt >= options_.retryDelays.size() || stopping_) throw AppError(kBusyTooLong);
            options_.wait(options_.retryDelays[attempt]);
            if (stopping_) throw AppError(kBusyTooLong);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!settled) return;
    try {
        settled(failure);
    } catch (...) {
        // What the caller does with the outcome is its own matter: the queue goes on.
    }
}

void WriteQueue::loop() {
    for (;;) {
        std::pair<Job, Settled> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Empty at this point means stopping, so jobs already given are drained before the
            // thread ends.
            if (jobs_.empty()) return;
            next = std::move(jobs_.front());
            jobs_.pop_front();
        }
        runJob(next.first, next.second);
    }
}

}  // namespace tavelune::storage
