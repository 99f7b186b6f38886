#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "storage/connection.hpp"
#include "storage/errors.hpp"

namespace tavelune::storage {

inline const std::vector<int> kBusyRetryDelays = {120, 250, 500, 1000, 1500};
inline constexpr const char* kBusyTooLong =
    "La base de données est restée occupée trop longtemps. Fermez les autres fenêtres de l’application, puis réessayez.";

// The one serialised write path: jobs run one at a time on the writer thread, in call order.
// A job that finds the database busy is tried again after each of the retry delays; a failed job
// only fails its own caller.
class WriteQueue {
public:
    using Open = std::function<Connection&()>;
    struct Options {
        std::vector<int> retryDelays = kBusyRetryDelays;
        std::function<void(int milliseconds)> wait;  // default: sleep
    };

    WriteQueue(Open open, Options options);
    explicit WriteQueue(Open open) : WriteQueue(std::move(open), Options{}) {}
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    ExecuteResult execute(const std::string& sql, const Json& params = Json::array()) {
        return run([&](Connection& c) { return c.execute(sql, params); });
    }

    // Runs job(connection) as one queued job with the busy retry and waits for its outcome.
    // Called from inside a running job (on the writer thread), it runs at once as part of that job,
    // since waiting for the queue there would wait for itself.
    template <class Job>
    auto run(Job&& job) -> decltype(job(std::declval<Connection&>())) {
        using Result = decltype(job(std::declval<Connection&>()));
        if (std::this_thread::get_id() == writerId_) return job(open_());
        std::packaged_task<Result()> task([this, &job]() -> Result {
            Connection& connection = open_();
            for (std::size_t attempt = 0;; ++attempt) {
                try {
                    return job(connection);
                } catch (const std::exception& e) {
                    if (!*e.what()) throw AppError(kUnknownDatabaseError);
                    if (!isBusyError(e.what())) throw;
                    if (attempt >= options_.retryDelays.size()) throw AppError(kBusyTooLong);
                } catch (...) {
                    const std::string text = databaseErrorText(std::current_exception());
                    if (!isBusyError(text)) throw AppError(text);
                    if (attempt >= options_.retryDelays.size()) throw AppError(kBusyTooLong);
                }
                options_.wait(options_.retryDelays[attempt]);
            }
        });
        auto outcome = task.get_future();
        enqueue([&task] { task(); });
        return outcome.get();
    }

    // Jobs given but not yet started.
    std::size_t queuedJobs() const;

    // Stops the writer thread after the queued jobs; later calls fail.
    void stop();

private:
    void enqueue(std::function<void()> job);
    void loop();

    Open open_;
    Options options_;
    mutable std::mutex mutex_;
    std::mutex joinMutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
    std::thread::id writerId_;
};

}  // namespace tavelune::storage
