#pragma once
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "storage/connection.hpp"
#include "storage/write_queue.hpp"

namespace tavelune::storage {

inline constexpr const char* kDatabaseFileName = "tavelune.db";

// The program's database: one writer connection behind the write queue, and reader connections
// so that reads never wait behind writes. Every connection gets the same settings.
class Database {
public:
    using OpenSequence = std::function<void(Connection&)>;
    struct Options {
        std::filesystem::path file;
        OpenSequence openSequence;  // runs on the writer connection at every opening
        WriteQueue::Options queue;
    };

    explicit Database(Options options);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens once; concurrent first callers share the opening; a failed opening is forgotten and
    // the next call starts again from scratch.
    void open();

    Json select(const std::string& sql, const Json& params = Json::array());
    void eachRow(const std::string& sql, const Json& params, const std::function<void(const RowView&)>& onRow);
    Json selectOne(const std::string& sql, const Json& params = Json::array());  // first row or null
    // Several reads that must see one state of the database: on one reader connection inside one
    // read transaction (inside a write job, on the job's connection).
    void readTogether(const std::function<void(Connection&)>& reads);
    ExecuteResult execute(const std::string& sql, const Json& params = Json::array());

    // Several statements as one queued job inside one transaction: all or nothing. Inside the job,
    // reads through select() run on the writer connection and so see the job's own writes; a
    // transaction started inside another job's transaction becomes a savepoint of it.
    template <class Job>
    auto transaction(Job&& job) -> decltype(job(std::declval<Connection&>())) {
        return queue_.run([&](Connection& c) { return inTransaction(c, job); });
    }

    // The same without waiting: the job takes its place behind every write given before it, and
    // `settled` receives its outcome on the writer thread. Throws once the database is closed.
    void queueTransaction(std::function<void(Connection&)> job, WriteQueue::Settled settled) {
        queue_.submit([job = std::move(job)](Connection& c) { inTransaction(c, job); }, std::move(settled));
    }

    // One queued job on the writer connection, without a transaction of its own.
    template <class Job>
    auto onWriter(Job&& job) -> decltype(job(std::declval<Connection&>())) {
        return queue_.run(std::forward<Job>(job));
    }

    // Refuses new writes, finishes the queued ones (a write waiting on a busy database gives up at
    // its next attempt), and closes every connection; later calls fail.
    void close();

    const std::filesystem::path& file() const { return options_.file; }
    std::size_t queuedWrites() const { return queue_.queuedJobs(); }
    int openingCount() const { return openings_; }

private:
    Connection& writer();
    // Runs `read` on the writer connection inside a write job, else on an idle reader connection.
    template <class Read>
    auto withReader(Read&& read) -> decltype(read(std::declval<Connection&>()));

    template <class Job>
    static auto inTransaction(Connection& c, Job& job) -> decltype(job(c)) {
        const bool outermost = beginTransaction(c);
        try {
            if constexpr (std::is_void_v<decltype(job(c))>) {
                job(c);
                commitTransaction(c, outermost);
            } else {
                auto result = job(c);
                commitTransaction(c, outermost);
                return result;
            }
        } catch (...) {
            rollbackTransaction(c, outermost);
            throw;
        }
    }
    static bool beginTransaction(Connection& c);  // true when it opened the outermost transaction
    static void commitTransaction(Connection& c, bool outermost);
    static void rollbackTransaction(Connection& c, bool outermost);

    Options options_;
    std::mutex mutex_;
    std::optional<std::shared_future<void>> opening_;
    std::unique_ptr<Connection> writer_;
    std::vector<std::unique_ptr<Connection>> idleReaders_;
    bool closed_ = false;
    int openings_ = 0;
    WriteQueue queue_;
};

}  // namespace tavelune::storage
