#pragma once
#include <exception>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace tavelune {

// Every failure that reaches a user carries its final French sentence as what().
class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace storage {

// A failure reported by SQLite, worded "error returned from database: (code: N) message" so that
// callers can recognise "UNIQUE", "FOREIGN KEY" and the busy codes in the text alone. A failed
// read, write or opening of a file also names the system's error, " (os error 28)" after SQLite's
// message, since "disk I/O error" alone does not say whether the disk is full or read-only.
class DatabaseError : public AppError {
public:
    DatabaseError(int code, const std::string& sqliteMessage, int systemError = 0);
    // The connection's last failure.
    static DatabaseError of(sqlite3* db);
    int code() const { return code_; }
    int systemError() const { return systemError_; }  // 0 when none was named

private:
    int code_;
    int systemError_ = 0;
};

inline constexpr const char* kUnknownDatabaseError = "Erreur inconnue de la base de données.";

// The message of an error as the database layer reports it.
std::string databaseErrorText(const std::exception_ptr& error);

// True when the text says SQLite found the database busy or locked (result codes 5 and 6).
bool isBusyError(const std::string& errorText);
// The same test on the text databaseErrorText gives for the error.
bool isBusyError(const std::exception_ptr& error);

}  // namespace storage
}  // namespace tavelune
