/*
 * Gives the pupil documents one way to turn database rows into printed text and one set of table
 * looks. textOf is the base: names, rule rows and non-numeric cells are built on it, so a missing
 * or null value reaches them as an empty string. Two queries fetch the year and the school rules,
 * and the style helpers only fill in structures for the caller to draw.
 */
#include "school/screens/students/documents/pupil_document_parts.hpp"

#include "school/documents/document_kit.hpp"
#include "school/shared/blank_text.hpp"

namespace tavelune::school::pupil_documents {

using Json = nlohmann::json;
using namespace pdf;

std::string textOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    if (found->is_string()) return found->get<std::string>();
    // TableCell does the formatting, so a number reads the same here as in a numeric cell.
    if (found->is_number()) return TableCell(found->get<double>()).text;
    return found->dump();
}

TableCell cellOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    // The number goes into the cell directly, since textOf would turn it into a string.
    if (found != row.end() && found->is_number()) return TableCell(found->get<double>());
    return TableCell(textOf(row, key));
}

std::string orDash(const std::string& value) { return value.empty() ? "-" : value; }

std::string fullName(const Json& pupil) {
    // With last name "Zo" and no first name, the joined "Zo " is trimmed to "Zo".
    return trimBlanks(textOf(pupil, "last_name") + " " + textOf(pupil, "first_name"));
}

std::string nameForFile(const Json& pupil) { return textOf(pupil, "last_name") + "_" + textOf(pupil, "first_name"); }

Json readYear(storage::Database& db, const Json& yearId) {
    if (yearId.is_null()) return nullptr;
    return db.selectOne("SELECT * FROM academic_years WHERE id=$1", Json::array({yearId}));
}

Json readSchoolRules(storage::Database& db) {
    // The title settles the order of sections that share a sort_order.
    return db.select("SELECT title,content FROM school_discipline_sections ORDER BY sort_order,title");
}

std::vector<TableRow> ruleRows(const Json& rules) {
    std::vector<TableRow> rows;
    for (const Json& rule : rules) rows.push_back({textOf(rule, "title"), orDash(textOf(rule, "content"))});
    return rows;
}

CellStyle fixedColumn(double width, std::optional<Align> halign, std::optional<FontStyle> font) {
    CellStyle style;
    style.cellWidth = width;
    style.halign = halign;
    style.fontStyle = font;
    return style;
}

void darkGreenHead(TableOptions& table) {
    table.headStyles.fillColor = colors::kDarkGreen;
    table.headStyles.textColor = colors::kWhite;
}

TableOptions identityTable(std::vector<TableRow> rows, double labelWidth, double top) {
    TableOptions table;
    table.startY = top;
    table.body = std::move(rows);
    table.styles.fontSize = 9;
    table.styles.cellPadding = 3.0;
    CellStyle label = fixedColumn(labelWidth, std::nullopt, FontStyle::Bold);
    label.fillColor = colors::kPaleBlue;
    table.columnStyles[0] = label;
    return table;
}

}  // namespace tavelune::school::pupil_documents
