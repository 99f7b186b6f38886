/*
 * Turns SQLite failures into exceptions with a fixed wording, and reads a text back out of
 * whatever was thrown. The busy test works on that text alone, so the wording built by the
 * constructor and the pattern in isBusyError must change together.
 */
#include "storage/errors.hpp"

#include <sqlite3.h>

#include <regex>

namespace tavelune::storage {

namespace {

// Failures whose cause is the file system's: reading or writing (I/O), a full disk, a file that
// cannot be opened.
bool namesAFileFailure(int code) {
    // The low byte of an extended code is its primary code: 778 is 3 * 256 + 10, and 10 is
    // SQLITE_IOERR.
    const int primary = code & 0xff;
    return primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN;
}

std::string withSystemError(int code, const std::string& message, int systemError) {
    if (systemError <= 0 || !namesAFileFailure(code)) return message;
    return message + " (os error " + std::to_string(systemError) + ")";
}

}  // namespace

DatabaseError::DatabaseError(int code, const std::string& sqliteMessage, int systemError)
    : AppError("error returned from database: (code: " + std::to_string(code) + ") " +
               withSystemError(code, sqliteMessage, systemError)),
      code_(code),
      systemError_(namesAFileFailure(code) && systemError > 0 ? systemError : 0) {}

// Call this before anything else uses the connection, since a later call can replace the error it
// holds.
DatabaseError DatabaseError::of(sqlite3* db) {
    return DatabaseError(sqlite3_extended_errcode(db), sqlite3_errmsg(db), sqlite3_system_errno(db));
}

std::string databaseErrorText(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, so it has to be caught here.
    if (!error) return kUnknownDatabaseError;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::string text = e.what();
        return text.empty() ? kUnknownDatabaseError : text;
    } catch (const std::string& text) {
        return text.empty() ? kUnknownDatabaseError : text;
    } catch (const char* text) {
        return (text && *text) ? text : kUnknownDatabaseError;
    } catch (...) {
        return kUnknownDatabaseError;
    }
}

bool isBusyError(const std::string& errorText) {
    // The closing parenthesis must follow the digit, so "(code: 56)" does not match.
    static const std::regex pattern(R"(database is locked|database is busy|\(code:\s*(5|6)\)|SQLITE_(BUSY|LOCKED))",
                                    std::regex::icase | std::regex::ECMAScript);
    return std::regex_search(errorText, pattern);
}

bool isBusyError(const std::exception_ptr& error) { return isBusyError(databaseErrorText(error)); }

}  // namespace tavelune::storage
