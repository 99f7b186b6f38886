/*
 * Builds the accounting report as a PDF and offers it for saving. Three queries sharing the same
 * parameters feed journalOf, which makes the printable lines and their total in one pass, so the
 * summary agrees with the journals below it. The drawing functions share y, the height where the
 * next block starts: each draws from it and moves it past what it drew, so the order of the calls
 * is the order on paper.
 */
#include "school/screens/accounting/accounting_document.hpp"

#include <string>
#include <vector>

#include "school/documents/document_kit.hpp"
#include "school/documents/french_texts.hpp"
#include "school/documents/save_pdf.hpp"
#include "school/documents/table_layout.hpp"
#include "school/shared/formatting.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;
using namespace pdf;

// A receipt is one line: its rows share one pupil, one date and one receipt number.
constexpr const char* kReceiptsJournal =
    "SELECT p.payment_date AS date,p.receipt_number AS reference,s.last_name,s.first_name,SUM(p.amount) AS amount "
    "FROM payments p JOIN enrollments e ON e.id=p.enrollment_id JOIN students s ON s.id=e.student_id "
    "WHERE p.academic_year_id=$1 AND ($2='' OR p.payment_date>=$2) AND ($3='' OR p.payment_date<=$3) "
    "GROUP BY COALESCE(NULLIF(p.batch_id,''),'LEGACY-'||p.id) ORDER BY p.payment_date";

// An empty $2 or $3 makes its condition true for every row, which is how an open bound works in
// all three queries. Column aliases matter too: journalOf reads the rows by these names.
constexpr const char* kExpensesJournal =
    "SELECT expense_date AS date,reference,description AS label,amount FROM expenses "
    "WHERE academic_year_id=$1 AND ($2='' OR expense_date>=$2) AND ($3='' OR expense_date<=$3) "
    "ORDER BY expense_date";

// A pay is dated by the day it was last saved, or by the first day of its month without a saving time.
constexpr const char* kSalariesJournal =
    "SELECT substr(COALESCE(p.paid_at,p.pay_month||'-01'),1,10) AS date,p.pay_month AS reference,"
    "t.last_name,t.first_name,p.net_salary AS amount FROM payrolls p JOIN teachers t ON t.id=p.teacher_id "
    "WHERE p.academic_year_id=$1 AND ($2='' OR substr(COALESCE(p.paid_at,p.pay_month||'-01'),1,10)>=$2) "
    "AND ($3='' OR substr(COALESCE(p.paid_at,p.pay_month||'-01'),1,10)<=$3) ORDER BY date";

// A missing or null value gives "", and a value that is not text gives its JSON form, so the
// number 12 prints as "12".
std::string textOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

struct JournalLine {
    std::string date, reference, label;
    double amount = 0;
};

struct Journal {
    std::vector<JournalLine> lines;
    double total = 0;
};

// The rows as journal lines; a person's label is the last name, a space and the first name.
Journal journalOf(const Json& rows) {
    Journal journal;
    for (const Json& row : rows) {
        // The presence of a label column decides: expenses have one, while receipts and salaries
        // carry a person's two names instead.
        const std::string label = row.contains("label") ? textOf(row, "label")
                                                        : textOf(row, "last_name") + " " + textOf(row, "first_name");
        const double amount = numberOrZero(row["amount"]);
        journal.lines.push_back({textOf(row, "date"), textOf(row, "reference"), label, amount});
        journal.total += amount;
    }
    return journal;
}

// The look shared by the summary and the journals; callers add their own font size, padding and
// alignment.
TableOptions gridTable(double startY) {
    TableOptions table;
    table.startY = startY;
    table.headStyles.fillColor = colors::kDarkGreen;
    table.headStyles.textColor = colors::kWhite;
    return table;
}

void drawSummary(PdfWriter& doc, double receipts, double expenses, double salaries, double& y) {
    TableOptions table = gridTable(y);
    table.head = {{"Recettes", "Dépenses", "Salaires", "Solde"}};
    table.body = {{formatPdfAriary(receipts), formatPdfAriary(expenses), formatPdfAriary(salaries),
                   formatPdfAriary(receipts - expenses - salaries)}};
    table.styles.fontSize = 10;
    table.styles.cellPadding = 4.0;
    table.styles.fontStyle = FontStyle::Bold;
    table.styles.halign = Align::Center;
    // Leaves a gap of 9 under the table for whatever is drawn next.
    y = drawTable(doc, table).finalY + 9;
}

// Draws one journal under its title and moves y below it. The sign is only text put before each
// amount: "-" with 45000 prints "- 45.000 Ar", and the stored amount and the total are untouched.
void drawSection(PdfWriter& doc, const std::string& title, const char* sign, const Journal& journal, double& y) {
    // A title at 230 still fits on the page; one at 231 opens a new page and starts at 20, so that
    // it is not left at the foot without its table.
    if (y > 230) {
        doc.addPage();
        y = 20;
    }
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(11);
    doc.setTextColor(colors::kInk);
    doc.text(title, 14, y);

    TableOptions table = gridTable(y + 3);
    table.head = {{"Date", "Référence", "Libellé", "Montant"}};
    for (const JournalLine& line : journal.lines) {
        table.body.push_back({line.date, line.reference.empty() ? "-" : line.reference, line.label,
                              std::string(sign) + " " + formatPdfAriary(line.amount)});
    }
    // An empty journal still gets one row, so the reader sees that nothing was recorded.
    if (table.body.empty()) table.body.push_back({"", "", "Aucune écriture", ""});
    table.styles.fontSize = 8;
    table.styles.cellPadding = 2.2;
    table.columnStyles[3].halign = Align::Right;
    // The table may have run on to further pages; finalY is then the position on the last of them,
    // where the next section continues.
    y = drawTable(doc, table).finalY + 9;
}

}  // namespace

bool generateAccountingReportPdf(storage::Database& db, shell::Dialogs& dialogs, const Json& year,
                                 const std::string& from, const std::string& to) {
    // Checked again although printReport has done so, since this function can be called on its own
    // and reads year["id"] below.
    if (!year.is_object() || !year.contains("id") || year["id"].is_null()) throw AppError(kSelectAYear);
    if (!from.empty() && !to.empty() && from > to) throw AppError(kPeriodOutOfOrder);

    const SchoolIdentity school = loadSchoolIdentity(db);
    // The bounds go to the queries as given, even when empty.
    const Json params = Json::array({year["id"], from, to});
    const Journal receipts = journalOf(db.select(kReceiptsJournal, params));
    const Journal expenses = journalOf(db.select(kExpensesJournal, params));
    const Journal salaries = journalOf(db.select(kSalariesJournal, params));

    // The year's own dates stand in for open bounds only in the subtitle and the file name. With
    // no bounds, an expense dated 2024-01-05 is still listed in a report headed 2025-09-01.
    const std::string first = from.empty() ? textOf(year, "start_date") : from;
    const std::string last = to.empty() ? textOf(year, "end_date") : to;
    const std::string label = textOf(year, "label");

    PdfWriter doc = newPdfDocument();
    double y = drawHeaderBand(doc, school, "COMPTABILITÉ GÉNÉRALE", first + " au " + last + " · " + label);
    drawSummary(doc, receipts.total, expenses.total, salaries.total, y);
    drawSection(doc, "Recettes encaissées", "+", receipts, y);
    drawSection(doc, "Dépenses diverses", "-", expenses, y);
    drawSection(doc, "Paiements des personnels", "-", salaries, y);
    // Footers come after all sections because they show the total number of pages, as in "Page 1 /
    // 2".
    drawPageFooters(doc, school);
    // The label is free text, so it is made fit for a file name: "2025–2026" becomes "2025_2026".
    return savePdf(dialogs, doc, "Comptabilite_" + first + "_" + last + "_" + safeFileName(label) + ".pdf");
}

}  // namespace tavelune::school
