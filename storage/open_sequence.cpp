/*
 * Upgrades a database in place, finding out which columns are missing by reading each table's own
 * column list. The schema statements come first, then the column groups, with data fix-ups and
 * seeds placed between and after them. The same four column tables drive both the ALTER TABLE
 * statements and the list that columnsAddedByTheOpenSequence returns.
 */
#include "storage/open_sequence.hpp"

#include <span>

#include "storage/data_fixups.hpp"
#include "storage/schema.hpp"
#include "storage/seed_rows.hpp"

namespace tavelune::storage {
namespace {

// SQLite accepts an added NOT NULL column only with a default other than NULL and, while foreign
// keys are enforced, an added REFERENCES column only with a NULL default. A new entry has to meet
// both rules.
struct ColumnStep {
    const char* table;
    const char* column;
    const char* definition;
};

// Columns that older databases lack, each group added at its place in the sequence.
constexpr ColumnStep kPhotoAndSettingsColumns[] = {
    {"students", "photo_data", "TEXT DEFAULT ''"},
    {"teachers", "photo_data", "TEXT DEFAULT ''"},
    {"school_settings", "logo_data", "TEXT DEFAULT ''"},
    {"school_settings", "background_color", "TEXT NOT NULL DEFAULT '#eef7f5'"},
    {"school_settings", "currency", "TEXT NOT NULL DEFAULT 'MGA'"},
    {"school_settings", "school_discipline", "TEXT DEFAULT ''"},
    {"school_settings", "slogan", "TEXT DEFAULT ''"},
    {"report_card_details", "decision", "TEXT NOT NULL DEFAULT 'Admis(e)'"},
};

constexpr ColumnStep kUserProfileColumns[] = {
    {"users", "last_name", "TEXT DEFAULT ''"},
    {"users", "first_name", "TEXT DEFAULT ''"},
    {"users", "birth_date", "TEXT DEFAULT ''"},
    {"users", "birth_place", "TEXT DEFAULT ''"},
    {"users", "address", "TEXT DEFAULT ''"},
    {"users", "phone", "TEXT DEFAULT ''"},
    {"users", "email", "TEXT DEFAULT ''"},
    {"users", "secret_question", "TEXT DEFAULT ''"},
    {"users", "secret_answer_hash", "TEXT DEFAULT ''"},
    {"users", "secret_salt", "TEXT DEFAULT ''"},
    {"users", "profile_completed", "INTEGER NOT NULL DEFAULT 0"},
};

// Without a default, the two references stay NULL in existing rows. The payment indexes name
// batch_id, fee_type_id and period_month, so this group has to be in before they are created.
constexpr ColumnStep kPaymentReceiptColumns[] = {
    {"payments", "class_id", "INTEGER REFERENCES classes(id) ON DELETE SET NULL"},
    {"payments", "fee_type_id", "INTEGER REFERENCES payment_fee_types(id) ON DELETE SET NULL"},
    {"payments", "batch_id", "TEXT DEFAULT ''"},
    {"payments", "receipt_number", "TEXT DEFAULT ''"},
    {"payments", "mobile_operator", "TEXT DEFAULT ''"},
    {"payments", "period_month", "TEXT DEFAULT ''"},
};

constexpr ColumnStep kPayrollLineColumns[] = {
    {"payrolls", "other_earnings_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"payrolls", "other_earnings_total", "REAL NOT NULL DEFAULT 0"},
    {"payrolls", "other_deductions_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"payrolls", "other_deductions_total", "REAL NOT NULL DEFAULT 0"},
};

void addMissingColumns(Connection& c, std::span<const ColumnStep> steps) {
    for (const auto& step : steps) ensureColumn(c, step.table, step.column, step.definition);
}

}  // namespace

void ensureColumn(Connection& c, const std::string& table, const std::string& column, const std::string& definition) {
    const Json columns = c.select("PRAGMA table_info(" + table + ")");
    for (const auto& row : columns) {
        // Only the name is compared, in exact case: a column already present keeps its type and
        // default even when the definition passed here differs.
        if (row.value("name", std::string()) == column) return;
    }
    c.execute("ALTER TABLE " + table + " ADD COLUMN " + column + " " + definition);
}

// Entries follow the order of the groups in runOpenSequence, 8 + 11 + 6 + 4 = 29 of them. A new
// group has to be named both here and there, since nothing ties the two together.
std::vector<AddedColumn> columnsAddedByTheOpenSequence() {
    std::vector<AddedColumn> added;
    for (std::span<const ColumnStep> steps : {std::span<const ColumnStep>(kPhotoAndSettingsColumns),
                                              std::span<const ColumnStep>(kUserProfileColumns),
                                              std::span<const ColumnStep>(kPaymentReceiptColumns),
                                              std::span<const ColumnStep>(kPayrollLineColumns)}) {
        for (const auto& step : steps) added.push_back({step.table, step.column});
    }
    return added;
}

// The order is fixed: each step may rely on the columns and rows of the steps before it.
void runOpenSequence(Connection& c, const SeedRows& seed) {
    for (const char* statement : schemaStatements) c.execute(statement);
    addMissingColumns(c, kPhotoAndSettingsColumns);
    seedCertificateTemplate(c);
    c.execute(fixups::kCopyLegacyDiscipline);  // reads school_discipline, added just above
    addMissingColumns(c, kUserProfileColumns);
    c.execute(fixups::kClosedYearsInactive);
    addMissingColumns(c, kPaymentReceiptColumns);
    // Only now do the indexed columns exist in a database of an older shape.
    c.execute("CREATE INDEX IF NOT EXISTS idx_payments_batch ON payments(batch_id)");
    c.execute("CREATE INDEX IF NOT EXISTS idx_payments_month ON payments(enrollment_id,fee_type_id,period_month)");
    addMissingColumns(c, kPayrollLineColumns);
    // Placed after the last column group, so that an index may name any added column.
    for (const char* statement : lookupIndexStatements) c.execute(statement);
    for (const char* statement : fixups::kDataFixups) c.execute(statement);
    // The settings row comes after the discipline copy, so a new database copies nothing.
    seedSchoolSettings(c);
    seedPayrollRates(c, seed.payrollRates);
}

}  // namespace tavelune::storage
