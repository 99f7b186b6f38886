#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "storage/connection.hpp"
#include "storage/errors.hpp"

namespace tavelune::storage {

inline const std::vector<int> kBusyRetryDelays = {120, 250, 500, 1000, 1500};
inline constexpr const char* kBusyTooLong =
    "La base de données est restée occupée trop longtemps. Fermez les autres fenêtres de l’application, puis réessayez.";
inline constexpr const char* kDatabaseClosed = "La base de données est fermée.";

// The one serialised write path: jobs run one at a time on the writer thread, in call order.
// A job that finds the database busy is tried again after each of the retry delays; a failed job
// only fails its own caller. Once the queue is stopping, a job that finds the database busy fails
// at once with the busy message instead of waiting for its next attempt.
class WriteQueue {
public:
    using Open = std::function<Connection&()>;
    using Job = std::function<void(Connection&)>;
    // Called on the writer thread when the job is done: null, or the job's failure.
    using Settled = std::function<void(std::exception_ptr failure)>;
    struct Options {
        std::vector<int> retryDelays = kBusyRetryDelays;
        std::function<void(int milliseconds)> wait;  // default: a sleep that ends when the queue stops
    };

    WriteQueue(Open open, Options options);
    explicit WriteQueue(Open open) : WriteQueue(std::move(open), Options{}) {}
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    ExecuteResult execute(const std::string& sql, const Json& params = Json::array()) {
        return run([&](Connection& c) { return c.execute(sql, params); });
    }

    // Appends the job behind every job given before it and returns at once. A whole job may be
    // tried several times: it must leave nothing behind when it fails busy (one transaction).
    // Throws kDatabaseClosed once the queue is stopping.
    void submit(Job job, Settled settled);

    // Runs job(connection) as one queued job with the busy retry and waits for its outcome.
    // Called from inside a running job (on the writer thread), it runs at once as part of that job,
    // since waiting for the queue there would wait for itself.
    template <class F>
    auto run(F&& job) -> decltype(job(std::declval<Connection&>())) {
        using Result = decltype(job(std::declval<Connection&>()));
        if (onWriterThread()) return job(open_());
        std::promise<void> done;
        auto outcome = done.get_future();
        const Settled settle = [&done](std::exception_ptr failure) {
            if (failure) {
                done.set_exception(failure);
            } else {
                done.set_value();
            }
        };
        if constexpr (std::is_void_v<Result>) {
            submit([&job](Connection& c) { job(c); }, settle);
            outcome.get();
        } else {
            std::optional<Result> result;
            submit([&job, &result](Connection& c) { result.emplace(job(c)); }, settle);
            outcome.get();
            return std::move(*result);
        }
    }

    bool onWriterThread() const { return std::this_thread::get_id() == writerId_; }

    // True from the moment stop() is called: busy waits end early.
    bool stopping() const { return stopping_.load(); }

    // Jobs given but not yet started.
    std::size_t queuedJobs() const;

    // Refuses new jobs, runs every job already given, then ends the writer thread.
    void stop();

private:
    void loop();
    void runJob(const Job& job, const Settled& settled);
    void pauseUnlessStopping(int milliseconds);

    Open open_;
    Options options_;
    mutable std::mutex mutex_;
    std::mutex joinMutex_;
    std::condition_variable wake_;
    std::condition_variable stopWake_;
    std::deque<std::pair<Job, Settled>> jobs_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    std::thread::id writerId_;
};

}  // namespace tavelune::storage
