/*
 * Builds one pay's PDF and hands it to the save dialog. The pay row is read once, joined to its
 * teacher, and small readers turn its JSON fields into text, amounts and table rows. Drawing runs
 * from top to bottom: each block's vertical position comes from the height of what was drawn
 * before it, so the order of the steps matters and a change of height in one block has to reach
 * those below.
 */
#include "school/screens/payroll/payslip_document.hpp"

#include <string>
#include <vector>

#include "school/documents/document_kit.hpp"
#include "school/documents/french_texts.hpp"
#include "school/documents/save_pdf.hpp"
#include "school/documents/table_layout.hpp"
#include "school/documents/text_fit.hpp"
#include "school/shared/formatting.hpp"
#include "school/screens/payroll/payroll_computation.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;
using namespace pdf;

// A missing or null field reads as empty text. A value that is not a string is printed as its
// JSON, so the number 12 gives "12" and not a type error.
std::string textOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

std::string orText(const std::string& value, const char* fallback) { return value.empty() ? fallback : value; }

double amount(const Json& row, const char* key) {
    const auto found = row.find(key);
    return found == row.end() ? 0 : numberOrZero(*found);
}

TableRow earning(const std::string& label, double value) { return {label, formatPdfAriary(value), "", ""}; }
TableRow deduction(const std::string& label, double value) { return {label, "", formatPdfAriary(value), ""}; }

// Puts the earnings first, then the deductions. The base salary is listed even at 0, the named
// optional amounts only when they differ from 0, and the lines parsed from the two JSON columns
// whatever their amount.
std::vector<TableRow> bodyRows(const Json& pay) {
    std::vector<TableRow> rows{earning("Salaire de base", amount(pay, "base_salary"))};
    if (const double bonuses = amount(pay, "bonuses"); bonuses != 0) rows.push_back(earning("Primes", bonuses));
    if (const double allowances = amount(pay, "allowances"); allowances != 0)
        rows.push_back(earning("Indemnités / avantages", allowances));
    for (const PayLine& line : parsePayLines(textOf(pay, "other_earnings_json"))) rows.push_back(earning(line.label, line.amount));
    if (const double cnaps = amount(pay, "cnaps_employee"); cnaps != 0) rows.push_back(deduction("CNaPS salarié", cnaps));
    if (const double ostie = amount(pay, "ostie_employee"); ostie != 0) rows.push_back(deduction("OSTIE salarié", ostie));
    if (const double irsa = amount(pay, "irsa"); irsa != 0) rows.push_back(deduction("IRSA", irsa));
    for (const PayLine& line : parsePayLines(textOf(pay, "other_deductions_json")))
        rows.push_back(deduction(line.label, line.amount));
    return rows;
}

// The pay's table from y 70; answers the y below it.
double drawPayTable(PdfWriter& doc, const Json& pay, double top) {
    const double gross = amount(pay, "gross_salary");
    const double net = amount(pay, "net_salary");
    TableOptions table;
    table.startY = top;
    table.margin.left = 14;
    table.margin.right = 14;
    table.head = {{"ÉLÉMENTS DE LA RÉMUNÉRATION", "GAINS", "RETENUES", "NET À PAYER"}};
    table.body = bodyRows(pay);
    // The deductions total is the stored gross less the stored net, not a sum of the rows above: a
    // gross of 500000 and a net of 430000 give 70000.
    table.foot = {{"TOTAUX", formatPdfAriary(gross), formatPdfAriary(gross - net), formatPdfAriary(net)}};
    table.styles.fontSize = 9;
    table.styles.cellPadding = 3;
    table.headStyles.fillColor = colors::kDarkGreen;
    table.headStyles.textColor = colors::kWhite;
    table.headStyles.halign = Align::Center;
    table.footStyles.fillColor = colors::kLightBlue;
    table.footStyles.textColor = colors::kInk;
    table.footStyles.fontStyle = FontStyle::Bold;
    // The four widths, 82 + 32 + 32 + 36, add up to 182, the width to which the name and the
    // details are also wrapped.
    table.columnStyles[0].cellWidth = 82;
    for (const auto& [column, width] : {std::pair{1, 32.0}, {2, 32.0}, {3, 36.0}}) {
        table.columnStyles[column].cellWidth = width;
        table.columnStyles[column].halign = Align::Right;
    }
    return drawTable(doc, table).finalY;
}

}  // namespace

bool generatePayslipPdf(storage::Database& db, shell::Dialogs& dialogs, const Json& year, const Json& payrollId) {
    const SchoolIdentity school = loadSchoolIdentity(db);
    // The year is part of the condition, so a pay of another year comes back as null just like an
    // unknown id. A year without an id binds null, which matches no row.
    const Json pay = db.selectOne(
        "SELECT p.*,t.employee_number,t.last_name,t.first_name,t.specialty FROM payrolls p JOIN teachers t ON "
        "t.id=p.teacher_id WHERE p.id=$1 AND p.academic_year_id=$2",
        Json::array({payrollId, year.value("id", Json(nullptr))}));
    if (pay.is_null()) throw AppError(kPayslipNotFound);

    const std::string lastName = textOf(pay, "last_name");
    const std::string firstName = textOf(pay, "first_name");
    const std::string payMonth = textOf(pay, "pay_month");
    // Keeps only the date: "2025-09-30 14:05:00" becomes "2025-09-30". A null value gives empty
    // text, printed later as a dash.
    const std::string paidAt = textOf(pay, "paid_at").substr(0, 10);

    PdfWriter doc = newPdfDocument();
    const double top = drawHeaderBand(doc, school, "BULLETIN DE PAIE",
                                      "Mois " + monthLabel(payMonth) + " · Année scolaire " + textOf(year, "label"));
    // Below a band that wrapped, everything moves down by as much.
    const double shift = top - 55;

    doc.setFont(FontStyle::Bold);
    doc.setFontSize(11);
    // A name on two lines moves what follows down by its second line.
    const std::vector<std::string> name = fitWhole(doc, lastName + " " + firstName, 182, kNameLines, 9);
    doc.text(name, 14, 58 + shift);
    const double nameExtra = extraLinesHeight(doc, name.size());
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(8.5);
    const std::vector<std::string> details =
        fitLines(doc,
                 "Matricule : " + orText(textOf(pay, "employee_number"), "-") + " · Fonction : " +
                     orText(textOf(pay, "specialty"), "Personnel enseignant") + " · Paiement : " + orText(paidAt, "-"),
                 182, kNameLines);
    doc.text(details, 14, 64 + shift + nameExtra);

    double y = drawPayTable(doc, pay, 70 + shift + nameExtra + extraLinesHeight(doc, details.size())) + 10;
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(9);
    const std::vector<std::string> words = doc.splitTextToSize(amountInWords(amount(pay, "net_salary")), 182);
    // The closing block (the sum in words and the signatures) stays whole above the footer.
    if (y + 8 + 4 * static_cast<double>(words.size()) + 20 > kContentBottom) {
        doc.addPage();
        y = 20;
    }
    doc.setFont(FontStyle::Bold);
    doc.text("Arrêté le présent bulletin à la somme de :", 14, y);
    doc.setFont(FontStyle::Normal);
    doc.text(words, 14, y + 6);
    y += 8 + 4 * static_cast<double>(words.size());

    doc.setFont(FontStyle::Bold);
    doc.text("Signature du personnel", 48, y + 20, Align::Center);
    doc.text("Direction", 160, y + 20, Align::Center);

    // Comes after the last possible addPage, when the number of pages is settled.
    drawPageFooters(doc, school);
    return savePdf(dialogs, doc,
                   "Bulletin_paie_" + safeFileName(lastName + "_" + firstName) + "_" + payMonth + ".pdf");
}

}  // namespace tavelune::school
