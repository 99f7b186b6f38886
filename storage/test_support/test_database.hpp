#pragma once
#include <filesystem>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "storage/database.hpp"
#include "storage/seed_rows.hpp"

namespace tavelune::testing {

// The text of what `work` throws, or "(no failure)".
inline std::string failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// A fresh folder under the system's temporary folder, removed with its content when it goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Seed values for storage's own tests, unlike the school's, so that a test sees where a value
// comes from; and the open sequence with them.
const storage::SeedRows& testSeedRows();
void runTestOpenSequence(storage::Connection& c);

// A database on the given file, already opened through `openSequence`.
std::unique_ptr<storage::Database> openTestDatabaseWith(const std::filesystem::path& file,
                                                        storage::Database::OpenSequence openSequence,
                                                        storage::WriteQueue::Options queue = {});

// Every schema entry and every row of every table (AUTOINCREMENT counters included), as one text:
// two databases with the same dump hold the same data in the same shape.
std::string dumpDatabase(storage::Connection& c);

}  // namespace tavelune::testing
