#include "school/screens/payments/receipt_document.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "school/documents/document_kit.hpp"
#include "school/documents/french_texts.hpp"
#include "school/documents/save_pdf.hpp"
#include "school/documents/table_layout.hpp"
#include "school/formatting.hpp"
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
            kReceiptKeySql + "=$1 ORDER BY p.id",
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

void drawTicket(PdfWriter& doc, const Receipt& receipt, const SchoolIdentity& school, const TicketPaper& paper,
                double height) {
    const double W = paper.width, B = paper.baseSize, X = W / 2, wrap = W - 8;
    double y = 6;
    if (!school.logoData.empty()) {
        pdf::drawSchoolLogo(doc, school, X - 7, y, 14);
        y += 17;
    }
    doc.setTextColor(colors::kInk);
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(B + 2);
    doc.text(school.displayName(), X, y, {Align::Center, wrap});
    y += 5;
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(B - 1);
    if (const std::string contact = joinFilled({school.address, school.phone}, " · "); !contact.empty()) {
        doc.text(contact, X, y, {Align::Center, wrap});
        y += 5;
    }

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
    doc.text("N° " + receipt.number, 4, y);
    y += 4;
    doc.text("Date : " + receipt.date, 4, y);
    y += 4;
    doc.text("Élève : " + receipt.pupil, 4, y, {Align::Left, wrap});
    y += 5;
    doc.text("Matricule : " + receipt.registrationNumber, 4, y);
    y += 4;
    doc.text("Classe : " + receipt.className, 4, y);
    y += 4;
    doc.text("Année : " + receipt.yearLabel, 4, y);
    y += 5;
    rule();
    y += 5;

    for (const ReceiptLine& line : receipt.lines) {
        const std::vector<std::string> parts = doc.splitTextToSize(line.text, W - 28);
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
    doc.text("Mode : " + receipt.method, 4, y);
    y += 4;
    if (!receipt.reference.empty()) {
        doc.text("Réf. : " + receipt.reference, 4, y, {Align::Left, wrap});
        y += 4;
    }
    if (!receipt.note.empty()) {
        const std::vector<std::string> note = doc.splitTextToSize("Note : " + receipt.note, wrap);
        doc.text(note, 4, y);
        y += static_cast<double>(note.size()) * 3.5 + 2;
    }

    doc.setFontSize(B - 1);
    if (const std::string legal = pdf::legalInfoLine(school); !legal.empty()) {
        rule();
        y += 4;
        const std::vector<std::string> legalLines = doc.splitTextToSize(legal, wrap);
        doc.text(legalLines, X, y, Align::Center);
        y += static_cast<double>(legalLines.size()) * 3.2;
    }
    doc.setLineDash({});
    doc.text("Merci et à bientôt.", X, std::min(height - 5, y + 4), Align::Center);
}

void drawSheet(PdfWriter& doc, const Receipt& receipt, const SchoolIdentity& school, bool a4) {
    const double W = doc.pageWidth(), H = doc.pageHeight(), X = W / 2, M = a4 ? 14 : 10, inner = W - 2 * M;

    doc.setFillColor(colors::kDarkGreen);
    doc.rect(0, 0, W, 28, pdf::Paint::Fill);
    pdf::drawSchoolLogo(doc, school, M, 4, 20);
    doc.setTextColor(colors::kWhite);
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(a4 ? 16 : 13);
    doc.text(school.displayName(), X, 11, {Align::Center, W - 55});
    std::vector<std::string> contacts;
    if (!school.address.empty()) contacts.push_back(school.address);
    if (std::string reach = joinFilled({school.phone, school.email}, " · "); !reach.empty())
        contacts.push_back(std::move(reach));
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(8);
    doc.text(contacts, X, 18, Align::Center);

    doc.setTextColor(colors::kInk);
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(a4 ? 19 : 16);
    doc.text("REÇU DE PAIEMENT", X, 41, Align::Center);
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(9);
    doc.text("N° " + receipt.number + " · " + receipt.date, X, 48, Align::Center);

    doc.setFillColor(colors::kPaleBlue);
    doc.roundedRect(M, 55, inner, 25, 3, 3, pdf::Paint::Fill);
    doc.setFont(FontStyle::Bold);
    doc.text(receipt.pupil, M + 5, 65);
    doc.setFont(FontStyle::Normal);
    doc.text("Matricule : " + receipt.registrationNumber, M + 5, 73);
    doc.text("Classe : " + receipt.className, X + 8, 65);
    doc.text("Année : " + receipt.yearLabel, X + 8, 73);

    pdf::TableOptions table;
    table.startY = 88;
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
    // page of its own rather than over the legal line or off the sheet.
    const double wordsSize = a4 ? 8.5 : 7.5;
    doc.setFontSize(wordsSize);
    const std::vector<std::string> words = doc.splitTextToSize("Montant en lettres : " + receipt.words, inner);
    doc.setFontSize(9);
    std::string method = "Mode de paiement : " + receipt.method;
    if (!receipt.reference.empty()) method += " · Référence : " + receipt.reference;
    const std::vector<std::string> methodLines = doc.splitTextToSize(method, inner);
    const std::vector<std::string> noteLines =
        receipt.note.empty() ? std::vector<std::string>{} : doc.splitTextToSize("Note : " + receipt.note, inner);
    const double lineGap = doc.lineHeight();
    const double methodY = 8 + 6 + static_cast<double>(words.size()) * 4 + 4;
    const double lastBaseline = noteLines.empty()
                                    ? methodY + static_cast<double>(methodLines.size() - 1) * lineGap
                                    : methodY + 6 + static_cast<double>(noteLines.size() - 1) * lineGap;
    if (tableEnd + lastBaseline > H - 28) {
        doc.addPage();
        tableEnd = pdf::kDefaultTableMargin;
    }

    double y = tableEnd + 8;
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(12);
    doc.text("TOTAL PAYÉ", M, y);
    doc.text(formatPdfAriary(receipt.total), W - M, y, Align::Right);
    y += 6;
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(wordsSize);
    doc.text(words, M, y);
    y += static_cast<double>(words.size()) * 4 + 4;
    doc.setFontSize(9);
    doc.text(methodLines, M, y);
    if (!noteLines.empty()) {
        y += 6;
        doc.text(noteLines, M, y);
    }
    doc.text("Signature de l’établissement", W - M - 25, std::min(H - 28, y + 22), Align::Center);

    doc.setDrawColor(colors::kSkyBlue);
    doc.line(M, H - 15, W - M, H - 15);
    doc.setTextColor(colors::kGrey);
    doc.setFontSize(8);
    if (const std::string legal = pdf::legalInfoLine(school); !legal.empty())
        doc.text(legal, X, H - 9, {Align::Center, inner});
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

    pdf::DocumentOptions options;
    if (isTicket(paper)) {
        const TicketPaper ticket = ticketPaper(paper);
        options.format = {ticket.width, thermalTicketHeight(paper, receipt.lines.size(), receipt.note, receipt.words,
                                                            pdf::legalInfoLine(school))};
    } else {
        options.format = paper == ReceiptFormat::A5 ? pdf::kA5 : pdf::kA4;
    }
    PdfWriter doc = pdf::newPdfDocument(options);
    if (isTicket(paper))
        drawTicket(doc, receipt, school, ticketPaper(paper), options.format.height);
    else
        drawSheet(doc, receipt, school, paper == ReceiptFormat::A4);
    return pdf::savePdf(dialogs, doc, receiptFileName(receipt.number, paper));
}

void registerReceiptDocumentCommands(shell::CommandTable& table) {
    namespace arg = shell::arg;
    table.add({"payments.receiptPdf", shell::Access::SignedIn, shell::Runs::Read,
               {arg::optional(arg::text("batchId")), arg::optional(arg::text("format"))}, printReceiptCommand});
}

}  // namespace tavelune::school
