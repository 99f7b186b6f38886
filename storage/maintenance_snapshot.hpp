#pragma once
#include <filesystem>

struct sqlite3;

// Copies of a database taken through SQLite itself, so that commits still in the write-ahead log
// are part of the copy.
namespace tavelune::storage {

// Writes a consistent snapshot of the connection's main database into `destination` (an empty
// or new file) with SQLite's online backup. Throws DatabaseError.
void snapshotInto(sqlite3* source, const std::filesystem::path& destination);

// The same from a database file that nobody else has open: its write-ahead log and any hot
// journal are applied by SQLite on the way. Throws DatabaseError.
void snapshotFileInto(const std::filesystem::path& source, const std::filesystem::path& destination);

// SQLite's integrity check on a file, read without changing it; false when it cannot even be read
// as a database.
bool passesIntegrityCheck(const std::filesystem::path& file);

}  // namespace tavelune::storage
