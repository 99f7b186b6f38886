/*
 * Opens a database in a temporary folder, runs the school's open sequence twice and compares the
 * payroll row after each run with what is expected.
 */
#include "school/host_facing/database_seed.hpp"

#include <gtest/gtest.h>

#include "storage/connection.hpp"
#include "storage/test_support/test_database.hpp"

namespace tavelune::school {
namespace {

using storage::Json;

// A new database gets the built-in payroll rates as its row 1, with their note.
TEST(DatabaseSeedTest, ANewDatabaseGetsTheBuiltInPayrollRates) {
    testing::TempDir folder;
    // Declared after the folder, so the connection is destroyed before the folder is.
    storage::Connection c(folder / "tavelune.db");
    c.applySettings();
    runSchoolOpenSequence(c);
    // Takes the first row; at(0) throws when the query returns none, which fails the test.
    const auto one = [&](const char* sql) { return c.select(sql).at(0); };

    // JSON numbers compare by value, so 1 and 1.0 count as equal. The two typeof columns show
    // whether SQLite stored a real or an integer.
    const Json rates = one("SELECT *, typeof(cnaps_employee) AS real_type, typeof(family_reduction_limit) AS int_type "
                           "FROM payroll_rates");
    // SELECT * makes this a check of the whole row: a column added to payroll_rates fails here
    // until it is listed. The brackets are compared as text, so their key order and spacing count
    // as well; the last one has a null upper limit.
    EXPECT_EQ(rates, Json({{"id", 1},
                           {"effective_date", "2026-03-01"},
                           {"cnaps_employee", 1.0},
                           {"cnaps_employer", 13.0},
                           {"ostie_employee", 1.0},
                           {"ostie_employer", 5.0},
                           {"contribution_ceiling", 2400000.0},
                           {"family_reduction", 2000.0},
                           {"family_reduction_limit", 6},
                           {"irsa_minimum", 3000.0},
                           {"irsa_brackets",
                            R"([{"from":0,"to":350000,"rate":0},{"from":350000,"to":400000,"rate":5},)"
                            R"({"from":400000,"to":500000,"rate":10},{"from":500000,"to":600000,"rate":15},)"
                            R"({"from":600000,"to":4000000,"rate":20},{"from":4000000,"to":null,"rate":25}])"},
                           {"remote_url", ""},
                           {"auto_update", 1},
                           {"last_checked_at", nullptr},
                           {"source_note",
                            "IRSA Loi de finances 2026 ; plafond CNaPS/OSTIE applicable au 01/03/2026. Valeurs "
                            "modifiables."},
                           {"real_type", "real"},
                           {"int_type", "integer"}}));

    runSchoolOpenSequence(c);  // a second opening keeps the row as it is
    // Compared with the row read before, not with the literals, so any column that the second run
    // rewrites with another value shows up.
    EXPECT_EQ(one("SELECT *, typeof(cnaps_employee) AS real_type, typeof(family_reduction_limit) AS int_type "
                  "FROM payroll_rates"),
              rates);
}

}  // namespace
}  // namespace tavelune::school
