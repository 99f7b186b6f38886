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

// The same from a file of somebody else's (a backup chosen by the user), opened read-only so that
// it is left as it was: what its write-ahead log holds is read through it. Throws DatabaseError.
void snapshotOtherFileInto(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace tavelune::storage
