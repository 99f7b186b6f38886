#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

struct sqlite3;
struct sqlite3_stmt;

namespace tavelune::storage {

using Json = nlohmann::json;

// How long a connection waits for another one to release the database before it reports busy.
inline constexpr int kBusyTimeoutMs = 10000;

struct ExecuteResult {
    std::int64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};

// One row of a statement being stepped through, its columns by position; valid only during the
// call that receives it.
class RowView {
public:
    enum class Type { Integer, Real, Text, Blob, Null };

    explicit RowView(sqlite3_stmt* stmt) : stmt_(stmt) {}
    Json value(int column) const;  // as select() answers it
    Type type(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string_view text(int column) const;  // the column's bytes as text (a blob's too); empty when null

private:
    sqlite3_stmt* stmt_;
};

// One SQLite connection. Statements take "$1", "$2", … parameters bound by the number after "$"
// (a missing value binds as null; whole numbers bind as integers, other numbers as reals); rows
// come back as JSON objects keyed by column name or alias. select and execute take exactly one
// statement.
class Connection {
public:
    explicit Connection(const std::filesystem::path& file);
    // A file read and never written, that nobody else changes meanwhile (a copy being checked).
    struct ReadOnlyCopy {};
    Connection(const std::filesystem::path& file, ReadOnlyCopy);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The settings every connection of the program runs with.
    void applySettings();

    // Waits while another connection holds the database, as the busy timeout does, but gives up
    // as soon as `stopWaiting` answers true (the program is closing). Takes the place of the
    // plain busy timeout on this connection; `PRAGMA busy_timeout` would put that back.
    void waitWhileBusy(int timeoutMs, std::function<bool()> stopWaiting);
    int busyWaitMs() const { return busyWaitMs_; }

    Json select(const std::string& sql, const Json& params = Json::array());
    // The same rows as select(), handed one by one without building them as JSON: for the lists so
    // long that the objects would cost more than the query.
    void eachRow(const std::string& sql, const Json& params, const std::function<void(const RowView&)>& onRow);
    ExecuteResult execute(const std::string& sql, const Json& params = Json::array());
    // Runs statements without parameters, several allowed in one text.
    void exec(const std::string& sql);

    sqlite3* handle() const { return db_; }

private:
    [[noreturn]] void fail() const;
    // Prepares exactly one statement and binds its parameters; null for a text without statement.
    sqlite3_stmt* prepare(const std::string& sql, const Json& params) const;
    // Steps the statement to its end, calling onRow() at each row; a failed step throws.
    template <class OnRow>
    void stepThrough(sqlite3_stmt* stmt, OnRow&& onRow);
    static int onBusy(void* self, int attempt);

    sqlite3* db_ = nullptr;
    std::filesystem::path folder_;  // where SQLite makes the log and its index
    int busyWaitMs_ = 0;
    std::function<bool()> stopWaiting_;
    std::chrono::steady_clock::time_point busySince_;
};

}  // namespace tavelune::storage
