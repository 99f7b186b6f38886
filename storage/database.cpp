/*
 * Spreads database work over one writer connection, opened on demand for the queue's jobs, and a
 * pool of reader connections that grows when none is idle. Reads and jobs pass through open()
 * first, so the open sequence is over before their own statements run. mutex_ guards the
 * connections and the opening and closing state, but is not held while the open sequence or a
 * caller's reads run.
 */
#include "storage/database.hpp"

#include <sqlite3.h>

namespace tavelune::storage {
namespace {
constexpr const char* kClosed = kDatabaseClosed;
}

// The queue receives a function because no connection exists yet; calling it opens the database
// when needed.
Database::Database(Options options)
    : options_(std::move(options)), queue_([this]() -> Connection& { return writer(); }, options_.queue) {}

Database::~Database() { close(); }

void Database::open() {
    std::shared_future<void> outcome;
    std::promise<void> promise;
    bool owner = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw AppError(kClosed);
        // The first caller installs the shared future and becomes the owner; later ones wait on a
        // copy. After a success the future stays in place, so further calls return at once.
        if (!opening_) {
            opening_ = promise.get_future().share();
            owner = true;
            ++openings_;
        }
        outcome = *opening_;
    }
    if (owner) {
        try {
            auto connection = std::make_unique<Connection>(options_.file);
            connection->applySettings();
            // The writer's busy wait ends early when the queue stops, so closing never waits for it.
            connection->waitWhileBusy(kBusyTimeoutMs, [this] { return queue_.stopping(); });
            if (options_.openSequence) options_.openSequence(*connection);
            {
                std::lock_guard lock(mutex_);
                // close() may have run during the open sequence; throwing here drops the new
                // connection instead of installing it in a closed database.
                if (closed_) throw AppError(kClosed);
                writer_ = std::move(connection);
            }
            promise.set_value();
        } catch (...) {
            const std::string text = databaseErrorText(std::current_exception());
            {
                std::lock_guard lock(mutex_);
                // Forgotten before the promise fails, so that a caller who sees the failure and
                // tries again starts a new opening.
                opening_.reset();
            }
            promise.set_exception(std::make_exception_ptr(AppError(text)));
        }
    }
    try {
        outcome.get();
    } catch (const std::exception& e) {
        throw AppError(e.what());  // each caller its own copy: the shared failure is one object
    }
}

Connection& Database::writer() {
    open();
    std::lock_guard lock(mutex_);
    if (!writer_) throw AppError(kClosed);
    return *writer_;
}

template <class Read>
auto Database::withReader(Read&& read) -> decltype(read(std::declval<Connection&>())) {
    // Inside a write job: the job's own connection, which sees what the job wrote so far.
    if (queue_.onWriterThread()) return read(writer());
    open();
    std::unique_ptr<Connection> reader;
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw AppError(kClosed);
        if (!idleReaders_.empty()) {
            reader = std::move(idleReaders_.back());
            idleReaders_.pop_back();
        }
    }
    if (!reader) {
        reader = std::make_unique<Connection>(options_.file);
        reader->applySettings();
    }
    // Returns the reader even when the read throws. Once the database is closed the connection
    // stays with its local owner and ends with this call.
    struct GiveBack {
        Database& db;
        std::unique_ptr<Connection>& reader;
        ~GiveBack() {
            std::lock_guard lock(db.mutex_);
            if (!db.closed_) db.idleReaders_.push_back(std::move(reader));
        }
    } giveBack{*this, reader};
    return read(*reader);
}

Json Database::select(const std::string& sql, const Json& params) {
    return withReader([&](Connection& c) { return c.select(sql, params); });
}

void Database::eachRow(const std::string& sql, const Json& params, const std::function<void(const RowView&)>& onRow) {
    withReader([&](Connection& c) { c.eachRow(sql, params, onRow); });
}

void Database::readTogether(const std::function<void(Connection&)>& reads) {
    withReader([&](Connection& c) {
        // Autocommit is off inside an open transaction, where a second BEGIN would fail, so the
        // reads simply join it.
        if (!sqlite3_get_autocommit(c.handle())) return reads(c);
        c.exec("BEGIN");
        try {
            reads(c);
        } catch (...) {
            // A failing ROLLBACK is swallowed so that the caller receives the original exception.
            try {
                c.exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
        c.exec("COMMIT");
    });
}

Json Database::selectOne(const std::string& sql, const Json& params) {
    Json rows = select(sql, params);
    return rows.empty() ? Json(nullptr) : rows.front();
}

ExecuteResult Database::execute(const std::string& sql, const Json& params) { return queue_.execute(sql, params); }

bool Database::beginTransaction(Connection& c) {
    if (sqlite3_get_autocommit(c.handle())) {
        // IMMEDIATE asks for the write lock at once, so a busy database is met before the job has
        // run anything.
        c.exec("BEGIN IMMEDIATE");
        return true;
    }
    c.exec("SAVEPOINT nested_job");  // already inside a job's transaction
    return false;
}

void Database::commitTransaction(Connection& c, bool outermost) { c.exec(outermost ? "COMMIT" : "RELEASE nested_job"); }

void Database::rollbackTransaction(Connection& c, bool outermost) {
    try {
        // ROLLBACK TO undoes the work but keeps the savepoint open; RELEASE then removes it.
        c.exec(outermost ? "ROLLBACK" : "ROLLBACK TO nested_job; RELEASE nested_job");
    } catch (...) {
        // The transaction is already gone (SQLite rolls back on some errors by itself).
    }
}

void Database::close() {
    // Stops the queue before taking mutex_ and setting closed_: jobs still finishing call
    // writer(), which needs the mutex and throws once closed_ is set.
    queue_.stop();
    std::lock_guard lock(mutex_);
    closed_ = true;
    idleReaders_.clear();
    writer_.reset();
    opening_.reset();
}

}  // namespace tavelune::storage
