#pragma once
// What the pupil documents share: reading row values as the documents print them, the year a
// document is about, the school rules, and the table looks of the documents.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "school/documents/table_layout.hpp"
#include "storage/database.hpp"

namespace tavelune::school::pupil_documents {

// The value as text: "" for a missing or null value, numbers in their plain form.
std::string textOf(const nlohmann::json& row, const char* key);
// A table cell of the value as stored: a number stays a number, null becomes "".
pdf::TableCell cellOf(const nlohmann::json& row, const char* key);
std::string orDash(const std::string& value);

// "Last First", blanks around trimmed.
std::string fullName(const nlohmann::json& pupil);
// For file names: last name "_" first name.
std::string nameForFile(const nlohmann::json& pupil);

// The year's row, or null when it does not exist (or no identifier is given).
nlohmann::json readYear(storage::Database& db, const nlohmann::json& yearId);

// The school rules, in their display order.
nlohmann::json readSchoolRules(storage::Database& db);
// One row per section: its title and its content ("-" when empty).
std::vector<pdf::TableRow> ruleRows(const nlohmann::json& rules);

// A column style of a fixed width, optionally aligned or in another face.
pdf::CellStyle fixedColumn(double width, std::optional<pdf::Align> halign = std::nullopt,
                           std::optional<pdf::FontStyle> font = std::nullopt);

// The head rows of the documents: dark green with white text.
void darkGreenHead(pdf::TableOptions& table);
// A two-column identity table without head from y 55: font 9, padding 3, the label column bold,
// pale blue and `labelWidth` mm wide.
pdf::TableOptions identityTable(std::vector<pdf::TableRow> rows, double labelWidth, double top);

}  // namespace tavelune::school::pupil_documents
