/*
 * Copies a database page by page with SQLite's online backup, whether the source is an open
 * connection or a file. The two file variants open the source, read its schema once and then hand
 * the connection to snapshotInto; they differ in whether SQLite may write to the source.
 */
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
    // SQLite usually gives back a handle even when opening fails. It is owned before the result is
    // checked, so the throw below can read its message and still close it.
    Handle db(raw);
    if (rc != SQLITE_OK) {
        if (!db) throw DatabaseError(rc, sqlite3_errstr(rc));
        throw DatabaseError(rc, sqlite3_errmsg(db.get()), sqlite3_system_errno(db.get()));
    }
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

[[noreturn]] void fail(sqlite3* db) { throw DatabaseError::of(db); }

}  // namespace

void snapshotInto(sqlite3* source, const std::filesystem::path& destination) {
    Handle target = openFile(destination.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source, "main");
    if (!backup) fail(target.get());
    // -1 copies all remaining pages in one step, and success is SQLITE_DONE, not SQLITE_OK.
    const int step = sqlite3_backup_step(backup, -1);
    // Finishing is required after a failed step too, since it frees the backup object, and it must
    // come before the target is closed.
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finish != SQLITE_OK) {
        const int code = finish != SQLITE_OK ? finish : step;
        throw DatabaseError(code, sqlite3_errstr(code), sqlite3_system_errno(target.get()));
    }
    // Taken out of the handle because its deleter drops the result of closing, and a failed close
    // must fail the backup.
    sqlite3* raw = target.release();
    const int closed = sqlite3_close(raw);
    if (closed != SQLITE_OK) {
        const DatabaseError error(closed, sqlite3_errmsg(raw));
        // After a failed sqlite3_close the connection is still open, so its message is read first
        // and the handle is given up here.
        sqlite3_close_v2(raw);
        throw error;
    }
}

void snapshotFileInto(const std::filesystem::path& source, const std::filesystem::path& destination) {
    // Write access lets SQLite roll back a hot journal. Without the create flag a missing source
    // is an error instead of a new empty database.
    Handle db = openFile(source.string(), SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(db.get(), 10000);
    // Reading the schema makes SQLite recover the file (write-ahead log, hot journal) before copying.
    if (sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db.get());
    snapshotInto(db.get(), destination);
}

void snapshotOtherFileInto(const std::filesystem::path& source, const std::filesystem::path& destination) {
    Handle db = openFile(source.string(), SQLITE_OPEN_READONLY);
    sqlite3_busy_timeout(db.get(), 10000);
    if (sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db.get());
    snapshotInto(db.get(), destination);
}

}  // namespace tavelune::storage
