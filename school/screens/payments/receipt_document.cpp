#include "school/screens/payments/receipt_document.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "school/documents/document_kit.hpp"
#include "school/documents/french_texts.hpp"
#include "school/documents/save_pdf.hpp"
#include "school/documents/table_layout.hpp"
#include "school/documents/text_fit.hpp"
#include "school/shared/formatting.hpp"
#include "school/screens/payments/payment_recording.hpp"
#include "shell/command_env.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using nlohmann::json;
using pdf::Align;
using pdf::FontStyle;
using pdf::PdfWriter;
using pdf::SchoolIdentity;
namespace colors = pdf::colors;

// What a thermal ticket's layout depends on.
struct TicketPaper {
    double width;           // mm
    double baseSize;        // points
    std::size_t lineChars;  // characters of free text a line holds
    std::size_t legalChars; // characters of the legal line a line holds
};

TicketPaper ticketPaper(ReceiptFormat format) {
    return format == ReceiptFormat::Thermal58 ? TicketPaper{58, 6.7, 28, 30} : TicketPaper{80, 8, 42, 45};
}

// Height above the baseline of an accented capital ("É"), as a share of the font size.
constexpr double kAccentedCapHeight = 0.95;
// The least room between two blocks of a ticket that must not touch (logo and name, the last
// block and the thanks), in mm.
constexpr double kTicketGap = 1;
// A pupil's name keeps two lines of the ticket, down to this share of the base size.
constexpr double kTicketNameScale = 0.75;

// Far longer than any ticket can be: the page on which a ticket is measured.
constexpr double kMeasuringStripHeight = 5000;

bool isTicket(ReceiptFormat format) {
    return format == ReceiptFormat::Thermal80 || format == ReceiptFormat::Thermal58;
}

std::size_t characterCount(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::size_t textLinesOf(std::string_view text, std::size_t perLine) {
    return (characterCount(text) + perLine - 1) / perLine;
}

std::string textOf(const json& row, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

std::string joinFilled(const std::vector<std::string>& parts, const char* separator) {
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

struct ReceiptLine {
    std::string text;  // the label, and " - " and the month for a monthly line
    double amount = 0;
};

// The receipt as printed: its head line stands for the whole receipt.
struct Receipt {
    std::string number, date, pupil, registrationNumber, className, yearLabel, method, reference, note;
    std::vector<ReceiptLine> lines;
    double total = 0;
    std::string words;
};

json readReceiptLines(storage::Database& db, const json& receiptKey) {
    return db.select(
        std::string("SELECT p.*, COALESCE(pft.name,pc.name,a.name,'Paiement') AS label, s.registration_number, "
                    "s.last_name, s.first_name, c.name AS class_name, y.label AS year_label FROM payments p "
                    "JOIN enrollments e ON e.id=p.enrollment_id JOIN students s ON s.id=e.student_id "
                    "JOIN classes c ON c.id=e.class_id JOIN academic_years y ON y.id=p.academic_year_id "
                    "LEFT JOIN payment_fee_types pft ON pft.id=p.fee_type_id "
                    "LEFT JOIN payment_categories pc ON pc.id=p.category_id "
                    "LEFT JOIN activities a ON a.id=p.activity_id WHERE ") +
            receiptKeyIsSql(1) + " ORDER BY p.id",
        json::array({receiptKey}));
}

Receipt receiptOf(const json& rows) {
    const json& head = rows.front();
    Receipt receipt;
    receipt.number = textOf(head, "receipt_number");
    receipt.date = numericDate(textOf(head, "payment_date"));
    receipt.pupil = joinFilled({textOf(head, "last_name"), textOf(head, "first_name")}, " ");
    receipt.registrationNumber = textOf(head, "registration_number");
    receipt.className = textOf(head, "class_name");
    receipt.yearLabel = textOf(head, "year_label");
    receipt.method = paymentMethodText(textOf(head, "method"), textOf(head, "mobile_operator"));
    receipt.reference = textOf(head, "reference");
    receipt.note = textOf(head, "notes");
    for (const json& row : rows) {
        std::string text = textOf(row, "label");
        if (const std::string month = textOf(row, "period_month"); !month.empty()) {
            const std::string shown = monthLabel(month);
            text += " - " + (shown.empty() ? month : shown);
        }
        const double amount = numberOrZero(row["amount"]);
        receipt.lines.push_back({std::move(text), amount});
        receipt.total += amount;
    }
    receipt.words = amountInWords(receipt.total);
    return receipt;
}

// Draws a ticket from its top and answers the y of its last text block, before the thanks. Every
// block advances by its own height: a text that wraps pushes the next one down by its extra lines.
double drawTicket(PdfWriter& doc, const Receipt& receipt, const SchoolIdentity& school, const TicketPaper& paper) {
    const double W = paper.width, B = paper.baseSize, X = W / 2, wrap = W - 8;
    double y = 6;
    // Writes a block of lines and moves down by `advance` plus the height of its extra lines.
    const auto block = [&](const std::vector<std::string>& lines, double x, Align align, double advance) {
        doc.text(lines, x, y, align);
        y += advance + pdf::extraLinesHeight(doc, lines.size());
    };
    const auto wrapped = [&](const std::string& text, std::size_t maxLines = pdf::kNameLines) {
        return pdf::fitLines(doc, text, wrap, maxLines);
    };
    doc.setTextColor(colors::kInk);
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(B + 2);
    if (!school.logoData.empty()) {
        pdf::drawSchoolLogo(doc, school, X - 7, y, 14);
        // The name's first line stands a clear millimetre below the logo, its accents included.
        y += 14 + kTicketGap + kAccentedCapHeight * doc.fontSize() / pdf::kPointsPerMm;
    }
    block(wrapped(school.displayName()), X, Align::Center, 5);
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(B - 1);
    if (const std::string contact = joinFilled({school.address, school.phone}, " · "); !contact.empty())
        block(wrapped(contact), X, Align::Center, 5);

    doc.setLineDash({1, 1});
    const auto rule = [&] { doc.line(4, y, W - 4, y); };
    rule();
    y += 6;
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(B + 1);
    doc.text("REÇU DE PAIEMENT", X, y, Align::Center);
    y += 5;

    doc.setFont(FontStyle::Normal);
    doc.setFontSize(B);
    block(wrapped("N° " + receipt.number), 4, Align::Left, 4);
    block(wrapped("Date : " + receipt.date), 4, Align::Left, 4);
    block(pdf::fitWhole(doc, "Élève : " + receipt.pupil, wrap, pdf::kNameLines, B * kTicketNameScale), 4,
          Align::Left, 5);
    doc.setFontSize(B);
    block(wrapped("Matricule : " + receipt.registrationNumber), 4, Align::Left, 4);
    block(wrapped("Classe : " + receipt.className), 4, Align::Left, 4);
    block(wrapped("Année : " + receipt.yearLabel), 4, Align::Left, 5);
    rule();
    y += 5;

    for (const ReceiptLine& line : receipt.lines) {
        const std::vector<std::string> parts = pdf::fitLines(doc, line.text, W - 28, pdf::kFreeTextLines);
        doc.text(parts, 4, y);
        doc.text(formatPdfAriary(line.amount), W - 4, y, Align::Right);
        y += std::max(6.0, static_cast<double>(parts.size()) * 3.5 + 2);
    }
    rule();
    y += 6;
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(B + 1);
    doc.text("TOTAL", 4, y);
    doc.text(formatPdfAriary(receipt.total), W - 4, y, Align::Right);
    y += 5;

    doc.setFont(FontStyle::Normal);
    doc.setFontSize(B - 0.5);
    const std::vector<std::string> words = doc.splitTextToSize("Montant en lettres : " + receipt.words, wrap);
    doc.text(words, 4, y);
    y += static_cast<double>(words.size()) * 3.5 + 2;

    doc.setFontSize(B);
    block(wrapped("Mode : " + receipt.method), 4, Align::Left, 4);
    if (!receipt.reference.empty()) block(wrapped("Réf. : " + receipt.reference), 4, Align::Left, 4);
    if (!receipt.note.empty()) {
        const std::vector<std::string> note = wrapped("Note : " + receipt.note, pdf::kFreeTextLines);
        doc.text(note, 4, y);
        y += static_cast<double>(note.size()) * 3.5 + 2;
    }

    doc.setFontSize(B - 1);
    if (const std::string legal = pdf::legalInfoLine(school); !legal.empty()) {
        rule();
        y += 4;
        const std::vector<std::string> legalLines = wrapped(legal, pdf::kFreeTextLines);
        doc.text(legalLines, X, y, Align::Center);
        y += static_cast<double>(legalLines.size()) * 3.2;
    }
    doc.setLineDash({});
    return y;
}

// "Merci et à bientôt." 4 mm below the last block, or at H − 5 when the page is shorter.
void drawThanks(PdfWriter& doc, const TicketPaper& paper, double lastY, double height) {
    doc.setFontSize(paper.baseSize - 1);
    doc.text("Merci et à bientôt.", paper.width / 2, std::min(height - 5, lastY + 4), Align::Center);
}

// A pupil's name on a sheet: two lines of its column at 9 pt, smaller when it needs more.
constexpr double kSheetNameSmallest = 6.5;

// The head of a sheet: the band, the title, the number and date, and the pupil's identity box.
// It opens every page of the receipt, so that no page of it is without its number and pupil.
// Answers the y where the lines' table starts.
double drawSheetHead(PdfWriter& doc, const Receipt& receipt, const SchoolIdentity& school, bool a4) {
    const double W = doc.pageWidth(), X = W / 2, M = a4 ? 14 : 10, inner = W - 2 * M;

    pdf::BandLayout band;
    band.pageWidth = W;
    band.logoX = M;
    band.centreX = X;
    band.width = W - 55;
    band.nameSize = a4 ? 16 : 13;
    // Below a band whose texts wrapped, the whole sheet moves down by as much.
    const double shift = pdf::drawSchoolBand(doc, school, band);

    doc.setTextColor(colors::kInk);
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(a4 ? 19 : 16);
    doc.text("REÇU DE PAIEMENT", X, 41 + shift, Align::Center);
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(9);
    doc.text(pdf::fitLine(doc, "N° " + receipt.number + " · " + receipt.date, inner), X, 48 + shift, Align::Center);

    // The pupil's name keeps two lines of its half; the other fields one line each.
    const double leftColumn = X + 8 - (M + 5) - 3, rightColumn = W - M - 3 - (X + 8);
    doc.setFillColor(colors::kPaleBlue);
    doc.roundedRect(M, 55 + shift, inner, 25, 3, 3, pdf::Paint::Fill);
    doc.setFont(FontStyle::Bold);
    doc.text(pdf::fitWhole(doc, receipt.pupil, leftColumn, pdf::kNameLines, kSheetNameSmallest), M + 5,
             65 + shift);
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(9);
    doc.text(pdf::fitLine(doc, "Matricule : " + receipt.registrationNumber, leftColumn), M + 5, 73 + shift);
    doc.text(pdf::fitLine(doc, "Classe : " + receipt.className, rightColumn), X + 8, 65 + shift);
    doc.text(pdf::fitLine(doc, "Année : " + receipt.yearLabel, rightColumn), X + 8, 73 + shift);
    return 88 + shift;
}

void drawSheet(PdfWriter& doc, const Receipt& receipt, const SchoolIdentity& school, bool a4) {
    const double W = doc.pageWidth(), H = doc.pageHeight(), X = W / 2, M = a4 ? 14 : 10, inner = W - 2 * M;
    const auto openPage = [&](PdfWriter& page) { return drawSheetHead(page, receipt, school, a4); };

    pdf::TableOptions table;
    table.startY = openPage(doc);
    table.openPage = openPage;
    table.margin.left = M;
    table.margin.right = M;
    table.head = {{"Désignation", "Montant"}};
    for (const ReceiptLine& line : receipt.lines) table.body.push_back({line.text, formatPdfAriary(line.amount)});
    table.styles.fontSize = a4 ? 9 : 8;
    table.styles.cellPadding = pdf::Padding(3);
    table.headStyles.fillColor = colors::kDarkGreen;
    table.headStyles.textColor = colors::kWhite;
    table.alternateRowStyles.fillColor = colors::kPaleBlue;
    table.columnStyles[1].halign = Align::Right;
    table.columnStyles[1].cellWidth = a4 ? 45 : 34;
    double tableEnd = pdf::drawTable(doc, table).finalY;

    // Measure the block below the table first: when it would run into the foot, it goes on a
    // new page of the receipt, under the receipt's head, rather than over the legal line.
    const double wordsSize = a4 ? 8.5 : 7.5;
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(wordsSize);
    const std::vector<std::string> words = doc.splitTextToSize("Montant en lettres : " + receipt.words, inner);
    doc.setFontSize(9);
    std::string method = "Mode de paiement : " + receipt.method;
    if (!receipt.reference.empty()) method += " · Référence : " + receipt.reference;
    const std::vector<std::string> methodLines = pdf::fitLines(doc, method, inner, pdf::kNameLines + 1);
    const std::vector<std::string> noteLines =
        receipt.note.empty() ? std::vector<std::string>{}
                             : pdf::fitLines(doc, "Note : " + receipt.note, inner, pdf::kFreeTextLines);
    const double lineGap = doc.lineHeight();
    // Baselines below the table's end: the method's last line, then the note's.
    const double methodY = 8 + 6 + static_cast<double>(words.size()) * 4 + 4;
    const double methodEnd = methodY + static_cast<double>(methodLines.size() - 1) * lineGap;
    const double noteY = methodEnd + 6;
    const double lastBaseline =
        noteLines.empty() ? methodEnd : noteY + static_cast<double>(noteLines.size() - 1) * lineGap;
    // The signature needs a line of its own below the last text, above H − 28.
    if (tableEnd + lastBaseline + 6 > H - 28) {
        doc.addPage();
        tableEnd = openPage(doc) - 8;
    }

    double y = tableEnd + 8;
    doc.setTextColor(colors::kInk);
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(12);
    doc.text("TOTAL PAYÉ", M, y);
    doc.text(formatPdfAriary(receipt.total), W - M, y, Align::Right);
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(wordsSize);
    doc.text(words, M, tableEnd + 8 + 6);
    doc.setFontSize(9);
    doc.text(methodLines, M, tableEnd + methodY);
    y = tableEnd + methodEnd;
    if (!noteLines.empty()) {
        doc.text(noteLines, M, tableEnd + noteY);
        y = tableEnd + noteY;
    }
    doc.text("Signature de l’établissement", W - M - 25,
             std::max(tableEnd + lastBaseline + 6, std::min(H - 28, y + 22)), Align::Center);

    doc.setDrawColor(colors::kSkyBlue);
    doc.line(M, H - 15, W - M, H - 15);
    doc.setTextColor(colors::kGrey);
    doc.setFontSize(8);
    if (const std::string legal = pdf::legalInfoLine(school); !legal.empty())
        doc.text(pdf::fitLines(doc, legal, inner, 2), X, H - 9, Align::Center);
}

json printReceiptCommand(const json& args, shell::CommandEnv& env) {
    const json key = args.contains("batchId") ? args["batchId"] : json(nullptr);
    return generateReceiptPdf(env.db, env.dialogs, key, textOf(args, "format"));
}

}  // namespace

ReceiptFormat receiptFormatOf(std::string_view format) {
    if (format == "a5") return ReceiptFormat::A5;
    if (format == "thermal80") return ReceiptFormat::Thermal80;
    if (format == "thermal58") return ReceiptFormat::Thermal58;
    return ReceiptFormat::A4;
}

std::string receiptFileName(std::string_view receiptNumber, ReceiptFormat format) {
    const char* suffix = format == ReceiptFormat::A5          ? "A5"
                         : format == ReceiptFormat::Thermal80 ? "Thermique_80mm"
                         : format == ReceiptFormat::Thermal58 ? "Thermique_58mm"
                                                              : "A4";
    return "Recu_" + pdf::safeFileName(receiptNumber) + "_" + suffix + ".pdf";
}

double thermalTicketHeight(ReceiptFormat format, std::size_t lineCount, std::string_view note, std::string_view words,
                           std::string_view legalLine) {
    const TicketPaper paper = ticketPaper(format);
    const double content = 102 + 9.0 * static_cast<double>(lineCount) +
                           4.0 * static_cast<double>(textLinesOf(note, paper.lineChars)) +
                           4.0 * static_cast<double>(textLinesOf(words, paper.lineChars)) +
                           4.0 * static_cast<double>(textLinesOf(legalLine, paper.legalChars));
    return std::max(120.0, content);
}

std::string numericDate(std::string_view isoDate) {
    if (isoDate.empty()) return "-";
    const auto digits = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i)
            if (!std::isdigit(static_cast<unsigned char>(isoDate[i]))) return false;
        return true;
    };
    if (isoDate.size() < 10 || !digits(0, 4) || isoDate[4] != '-' || !digits(5, 2) || isoDate[7] != '-' ||
        !digits(8, 2))
        return std::string(isoDate);
    return std::string(isoDate.substr(8, 2)) + "/" + std::string(isoDate.substr(5, 2)) + "/" +
           std::string(isoDate.substr(0, 4));
}

std::string paymentMethodText(std::string_view method, std::string_view mobileOperator) {
    std::string text(method);
    if (method == "Mobile Money" && !mobileOperator.empty()) text += " · " + std::string(mobileOperator);
    return text;
}

bool generateReceiptPdf(storage::Database& db, shell::Dialogs& dialogs, const json& receiptKey,
                        std::string_view format) {
    if (!receiptKey.is_string() || receiptKey.get<std::string>().empty()) throw AppError(kChooseReceipt);
    const SchoolIdentity school = pdf::loadSchoolIdentity(db);
    const json rows = readReceiptLines(db, receiptKey);
    if (rows.empty()) throw AppError(kReceiptNotFound);
    const Receipt receipt = receiptOf(rows);
    const ReceiptFormat paper = receiptFormatOf(format);

    if (isTicket(paper)) {
        // The ticket's height comes from what it holds: laid out once on a long strip to measure
        // it, then for good on a page of the height found, never shorter than the usual height.
        const TicketPaper ticket = ticketPaper(paper);
        PdfWriter strip = pdf::newPdfDocument({{ticket.width, kMeasuringStripHeight}});
        const double lastY = drawTicket(strip, receipt, school, ticket);
        const double height = std::max(thermalTicketHeight(paper, receipt.lines.size(), receipt.note, receipt.words,
                                                           pdf::legalInfoLine(school)),
                                       std::min(lastY + 4 + 5, kMeasuringStripHeight));
        PdfWriter doc = pdf::newPdfDocument({{ticket.width, height}});
        drawThanks(doc, ticket, drawTicket(doc, receipt, school, ticket), height);
        return pdf::savePdf(dialogs, doc, receiptFileName(receipt.number, paper));
    }
    PdfWriter doc = pdf::newPdfDocument({paper == ReceiptFormat::A5 ? pdf::kA5 : pdf::kA4});
    drawSheet(doc, receipt, school, paper == ReceiptFormat::A4);
    return pdf::savePdf(dialogs, doc, receiptFileName(receipt.number, paper));
}

void registerReceiptDocumentCommands(shell::CommandTable& table) {
    namespace arg = shell::arg;
    table.add({"payments.receiptPdf", shell::Access::SignedIn, shell::Runs::Read,
               {arg::optional(arg::text("batchId")), arg::optional(arg::text("format"))}, printReceiptCommand});
}

}  // namespace tavelune::school
