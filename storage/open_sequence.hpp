#pragma once
#include <vector>

#include "storage/connection.hpp"
#include "storage/seed_rows.hpp"

namespace tavelune::storage {

// Adds a column when the table lacks it. Table, column and definition are fixed texts of the open
// sequence, never user input.
void ensureColumn(Connection& c, const std::string& table, const std::string& column, const std::string& definition);

// A column that databases of older versions lack and that the open sequence adds.
struct AddedColumn {
    const char* table;
    const char* column;
};
std::vector<AddedColumn> columnsAddedByTheOpenSequence();

// Brings a database of any earlier shape to the current one and seeds its fixed rows with `seed`.
// Runs in full at every opening; every step is safe to repeat.
void runOpenSequence(Connection& c, const SeedRows& seed);

}  // namespace tavelune::storage
