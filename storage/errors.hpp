#pragma once
#include <exception>
#include <stdexcept>
#include <string>

namespace tavelune {

// Every failure that reaches a user carries its final French sentence as what().
class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace storage {

// A failure reported by SQLite, worded "error returned from database: (code: N) message" so that
// callers can recognise "UNIQUE", "FOREIGN KEY" and the busy codes in the text alone.
class DatabaseError : public AppError {
public:
    DatabaseError(int code, const std::string& sqliteMessage);
    int code() const { return code_; }

private:
    int code_;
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
