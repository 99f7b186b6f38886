#include "storage/connection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>

#include "storage/errors.hpp"

namespace tavelune::storage {
namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

void bindValue(sqlite3_stmt* stmt, int index, const Json& value) {
    int rc = SQLITE_OK;
    if (value.is_null()) {
        rc = sqlite3_bind_null(stmt, index);
    } else if (value.is_boolean()) {
        rc = sqlite3_bind_int64(stmt, index, value.get<bool>() ? 1 : 0);
    } else if (value.is_number_unsigned()) {
        const std::uint64_t u = value.get<std::uint64_t>();
        rc = u <= static_cast<std::uint64_t>(std::numeric_limits<sqlite3_int64>::max())
                 ? sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(u))
                 : sqlite3_bind_double(stmt, index, static_cast<double>(u));
    } else if (value.is_number_integer()) {
        rc = sqlite3_bind_int64(stmt, index, value.get<std::int64_t>());
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) {
            rc = sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(d));
        } else {
            rc = sqlite3_bind_double(stmt, index, d);
        }
    } else if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    } else {
        const std::string s = value.dump();
        rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) throw DatabaseError(rc, sqlite3_errstr(rc));
}

// The number written after "$" (or "?", ":"); a bare "?" keeps its own index.
std::size_t parameterPosition(const char* name, int index) {
    if (!name) return static_cast<std::size_t>(index);
    const std::string text(name);
    const bool numbered = text.size() >= 2 && text.size() <= 7 && (text[0] == '$' || text[0] == '?' || text[0] == ':') &&
                          text.find_first_not_of("0123456789", 1) == std::string::npos;
    if (!numbered) throw DatabaseError(SQLITE_RANGE, "unsupported parameter name " + text);
    return static_cast<std::size_t>(std::stoul(text.substr(1)));
}

// Binds by the number written after "$": SQLite numbers parameters by first appearance, so
// "$2 … $1" would otherwise swap the values.
void bindAll(sqlite3_stmt* stmt, const Json& params) {
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const std::size_t position = parameterPosition(sqlite3_bind_parameter_name(stmt, i), i);
        const bool present = params.is_array() && position >= 1 && position <= params.size();
        bindValue(stmt, i, present ? params[position - 1] : Json(nullptr));
    }
}

// True when the text after the first statement holds another statement (or something SQLite
// cannot read), which select and execute would otherwise drop without a word.
bool holdsAnotherStatement(sqlite3* db, const char* tail) {
    if (!tail) return false;
    const std::string_view rest(tail);
    if (rest.find_first_not_of(" \t\r\n;") == std::string_view::npos) return false;
    sqlite3_stmt* next = nullptr;
    const int rc = sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &next, nullptr);
    sqlite3_finalize(next);
    return rc != SQLITE_OK || next != nullptr;
}

// A row's value, read through its value object rather than the statement's column functions: the
// same values without the statement's checks at every call (5% of the receipts list's work).
// The value functions ask that no other thread use the connection meanwhile, as none does.
sqlite3_value* cell(sqlite3_stmt* stmt, int column) { return sqlite3_column_value(stmt, column); }

Json columnValue(sqlite3_stmt* stmt, int column) {
    sqlite3_value* value = cell(stmt, column);
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_value_int64(value));
        case SQLITE_FLOAT: return sqlite3_value_double(value);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return std::string(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
            return std::string(data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(value)));
        }
        default: return nullptr;
    }
}

// "file:" URI of a path, with the characters that URIs reserve escaped.
std::string fileUri(const std::filesystem::path& file) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char ch : std::filesystem::absolute(file).string()) {
        if (ch == '%' || ch == '?' || ch == '#' || ch < 0x20 || ch == 0x7f) {
            uri += '%';
            uri += hex[ch >> 4];
            uri += hex[ch & 0xf];
        } else {
            uri += static_cast<char>(ch);
        }
    }
    return uri;
}

}  // namespace

Connection::Connection(const std::filesystem::path& file, ReadOnlyCopy) {
    const std::string uri = fileUri(file) + "?immutable=1";
    const int rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const DatabaseError error = db_ ? DatabaseError::of(db_) : DatabaseError(rc, sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(db_, 1);
}

Connection::Connection(const std::filesystem::path& file) : folder_(file.has_parent_path() ? file.parent_path() : "") {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // A folder that cannot be made (a read-only disk) says so, rather than that the file is missing.
    if (ec) throw DatabaseError(SQLITE_CANTOPEN, "unable to open database file", ec.value());
    const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        int systemError = db_ ? sqlite3_system_errno(db_) : 0;
        // A file that could not be created in a folder that takes no writing: that is the cause.
        if ((rc & 0xff) == SQLITE_CANTOPEN && file.has_parent_path() && ::access(file.parent_path().c_str(), W_OK) != 0)
            systemError = errno;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(rc, message, systemError);
    }
    sqlite3_extended_result_codes(db_, 1);
}

Connection::~Connection() { sqlite3_close_v2(db_); }

void Connection::applySettings() {
    execute("PRAGMA busy_timeout = " + std::to_string(kBusyTimeoutMs));
    execute("PRAGMA foreign_keys = ON");
    execute("PRAGMA journal_mode = WAL");
    // FULL: in WAL mode the log is synced at every commit, so an answered write survives a power cut.
    execute("PRAGMA synchronous = FULL");
}

void Connection::waitWhileBusy(int timeoutMs, std::function<bool()> stopWaiting) {
    busyWaitMs_ = timeoutMs;
    stopWaiting_ = std::move(stopWaiting);
    sqlite3_busy_handler(db_, &Connection::onBusy, this);
}

// SQLite calls this each time it finds the database locked, with 0 at the first call of a wait;
// answering 0 ends the wait with SQLITE_BUSY.
int Connection::onBusy(void* data, int attempt) {
    auto* self = static_cast<Connection*>(data);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) self->busySince_ = now;
    if (self->stopWaiting_ && self->stopWaiting_()) return 0;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - self->busySince_).count();
    if (waited >= self->busyWaitMs_) return 0;
    sqlite3_sleep(static_cast<int>(std::min<long long>(10, self->busyWaitMs_ - waited)));
    return 1;
}

void Connection::fail() const {
    const int code = sqlite3_extended_errcode(db_);
    int systemError = sqlite3_system_errno(db_);
    // The log or its index could not be made beside the database: a folder that takes no writing
    // (a read-only disk) is the cause, not the missing file.
    if (systemError == ENOENT && !folder_.empty() && ::access(folder_.c_str(), W_OK) != 0) systemError = errno;
    throw DatabaseError(code, sqlite3_errmsg(db_), systemError);
}

sqlite3_stmt* Connection::prepare(const std::string& sql, const Json& params) const {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) fail();
    Statement stmt(raw);
    if (holdsAnotherStatement(db_, tail)) {
        throw DatabaseError(SQLITE_MISUSE, "one statement per call; several statements need exec()");
    }
    if (stmt) bindAll(stmt.get(), params);
    return stmt.release();
}

template <class OnRow>
void Connection::stepThrough(sqlite3_stmt* stmt, OnRow&& onRow) {
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) return;
        if (rc != SQLITE_ROW) fail();
        onRow();
    }
}

Json Connection::select(const std::string& sql, const Json& params) {
    Statement stmt(prepare(sql, params));
    Json rows = Json::array();
    if (!stmt) return rows;
    // A row is a sorted map: its keys are named once and filled in their sorted order, each at the
    // map's end. Where two columns share a name the later one gives the value, as a plain
    // assignment would.
    struct Key {
        std::string name;
        int column;
    };
    std::vector<Key> keys;
    const int columns = sqlite3_column_count(stmt.get());
    for (int c = 0; c < columns; ++c) {
        std::string name = sqlite3_column_name(stmt.get(), c);
        const auto same = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.name == name; });
        if (same != keys.end()) same->column = c;
        else keys.push_back({std::move(name), c});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.name < b.name; });
    auto& list = rows.get_ref<Json::array_t&>();
    stepThrough(stmt.get(), [&] {
        Json row = Json::object();
        auto& fields = row.get_ref<Json::object_t&>();
        for (const Key& key : keys) fields.emplace_hint(fields.end(), key.name, columnValue(stmt.get(), key.column));
        list.push_back(std::move(row));
    });
    return rows;
}

void Connection::eachRow(const std::string& sql, const Json& params, const std::function<void(const RowView&)>& onRow) {
    Statement stmt(prepare(sql, params));
    if (!stmt) return;
    const RowView row(stmt.get());
    stepThrough(stmt.get(), [&] { onRow(row); });
}

Json RowView::value(int column) const { return columnValue(stmt_, column); }

RowView::Type RowView::type(int column) const {
    switch (sqlite3_value_type(cell(stmt_, column))) {
        case SQLITE_INTEGER: return Type::Integer;
        case SQLITE_FLOAT: return Type::Real;
        case SQLITE_TEXT: return Type::Text;
        case SQLITE_BLOB: return Type::Blob;
        default: return Type::Null;
    }
}

std::int64_t RowView::integer(int column) const { return sqlite3_value_int64(cell(stmt_, column)); }

double RowView::real(int column) const { return sqlite3_value_double(cell(stmt_, column)); }

std::string_view RowView::text(int column) const {
    sqlite3_value* value = cell(stmt_, column);
    const void* bytes = sqlite3_value_type(value) == SQLITE_BLOB ? sqlite3_value_blob(value) : sqlite3_value_text(value);
    return bytes ? std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_value_bytes(value)))
                 : std::string_view();
}

ExecuteResult Connection::execute(const std::string& sql, const Json& params) {
    Statement stmt(prepare(sql, params));
    if (!stmt) return {};
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail();
    }
    return {sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

void Connection::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw DatabaseError(sqlite3_extended_errcode(db_), text, sqlite3_system_errno(db_));
    }
}

}  // namespace tavelune::storage
