#include "storage/open_sequence.hpp"

namespace tavelune::storage {

void ensureColumn(Connection& c, const std::string& table, const std::string& column, const std::string& definition) {
    const Json columns = c.select("PRAGMA table_info(" + table + ")");
    for (const auto& row : columns) {
        if (row.value("name", std::string()) == column) return;
    }
    c.execute("ALTER TABLE " + table + " ADD COLUMN " + column + " " + definition);
}

void runOpenSequence(Connection& c) {
    // Schema, migrations, fix-ups and seed rows are added here.
    (void)c;
}

}  // namespace tavelune::storage
