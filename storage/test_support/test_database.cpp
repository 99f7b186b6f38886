#include "storage/test_support/test_database.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include "storage/errors.hpp"
#include "storage/open_sequence.hpp"

namespace tavelune::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavelune-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw AppError("Impossible de créer un dossier temporaire : " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::unique_ptr<storage::Database> openTestDatabase(const std::filesystem::path& file, storage::WriteQueue::Options queue) {
    auto db = std::make_unique<storage::Database>(storage::Database::Options{file, storage::runOpenSequence, std::move(queue)});
    db->open();
    return db;
}

std::string dumpDatabase(storage::Connection& c) {
    std::string dump;
    const storage::Json entries = c.select("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid");
    for (const auto& entry : entries) {
        dump += entry.dump() + "\n";
        if (entry["type"] != "table") continue;
        const std::string table = entry["name"].get<std::string>();
        for (const auto& row : c.select("SELECT * FROM \"" + table + "\" ORDER BY rowid")) dump += "  " + row.dump() + "\n";
    }
    return dump;
}

}  // namespace tavelune::testing
