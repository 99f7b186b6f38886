#include "storage/maintenance_snapshot.hpp"

#include <sqlite3.h>

#include <memory>
#include <string>

#include "storage/errors.hpp"

namespace tavelune::storage {
namespace {

struct CloseConnection {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, CloseConnection>;

Handle openFile(const std::string& name, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    Handle db(raw);
    if (rc != SQLITE_OK) throw DatabaseError(rc, db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

[[noreturn]] void fail(sqlite3* db) { throw DatabaseError(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); }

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

void snapshotInto(sqlite3* source, const std::filesystem::path& destination) {
    Handle target = openFile(destination.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source, "main");
    if (!backup) fail(target.get());
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finish != SQLITE_OK) {
        const int code = finish != SQLITE_OK ? finish : step;
        throw DatabaseError(code, sqlite3_errstr(code));
    }
    sqlite3* raw = target.release();
    const int closed = sqlite3_close(raw);
    if (closed != SQLITE_OK) {
        const DatabaseError error(closed, sqlite3_errmsg(raw));
        sqlite3_close_v2(raw);
        throw error;
    }
}

void snapshotFileInto(const std::filesystem::path& source, const std::filesystem::path& destination) {
    Handle db = openFile(source.string(), SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(db.get(), 10000);
    // Reading the schema makes SQLite recover the file (write-ahead log, hot journal) before copying.
    if (sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db.get());
    snapshotInto(db.get(), destination);
}

bool passesIntegrityCheck(const std::filesystem::path& file) {
    try {
        Handle db = openFile(fileUri(file) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &raw, nullptr) != SQLITE_OK) return false;
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
        bool ok = false;
        int rows = 0;
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
            ok = ++rows == 1 && text && std::string(text) == "ok";
        }
        return rc == SQLITE_DONE && ok && rows == 1;
    } catch (const DatabaseError&) {
        return false;
    }
}

}  // namespace tavelune::storage
