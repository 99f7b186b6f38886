/*
 * Gives storage tests throwaway folders, fixed seed values and opened databases, and turns a
 * database into text for comparison. openTestDatabaseWith() opens its database before handing it
 * over, using whichever sequence the caller chose; runTestOpenSequence() is the one that supplies
 * testSeedRows(). A test that keeps a database in a TempDir should let the database go first,
 * since the folder is deleted with everything in it.
 */
#include "storage/test_support/test_database.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include "storage/errors.hpp"
#include "storage/open_sequence.hpp"

namespace tavelune::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavelune-test-XXXXXX").string();
    // mkdtemp replaces the X's inside the buffer itself, so afterwards `pattern` is the real
    // folder name.
    if (!mkdtemp(pattern.data())) throw AppError("Impossible de créer un dossier temporaire : " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code form keeps a failed deletion from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

const storage::SeedRows& testSeedRows() {
    static const storage::SeedRows seed{.payrollRates = {
                                            .effective_date = "2001-02-03",
                                            .cnaps_employee = 1.5,
                                            .cnaps_employer = 12,
                                            .ostie_employee = 2,
                                            .ostie_employer = 4.5,
                                            .contribution_ceiling = 1000000,
                                            .family_reduction = 1500,
                                            .family_reduction_limit = 4,
                                            .irsa_minimum = 2500,
                                            .irsa_brackets = R"([{"from":0,"to":null,"rate":10}])",
                                            .source_note = "Taux d’essai",
                                        }};
    return seed;
}

void runTestOpenSequence(storage::Connection& c) { storage::runOpenSequence(c, testSeedRows()); }

std::unique_ptr<storage::Database> openTestDatabaseWith(const std::filesystem::path& file,
                                                        storage::Database::OpenSequence openSequence,
                                                        storage::WriteQueue::Options queue) {
    auto db = std::make_unique<storage::Database>(
        storage::Database::Options{file, std::move(openSequence), std::move(queue)});
    db->open();
    return db;
}

std::string dumpDatabase(storage::Connection& c) {
    std::string dump;
    // Rowid order makes the text repeatable for the same content.
    const storage::Json entries = c.select("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid");
    for (const auto& entry : entries) {
        dump += entry.dump() + "\n";
        // Indexes, views and triggers have only their schema line; sqlite_sequence is listed as a
        // table, which brings the AUTOINCREMENT counters in.
        if (entry["type"] != "table") continue;
        const std::string table = entry["name"].get<std::string>();
        for (const auto& row : c.select("SELECT * FROM \"" + table + "\" ORDER BY rowid")) dump += "  " + row.dump() + "\n";
    }
    return dump;
}

}  // namespace tavelune::testing
