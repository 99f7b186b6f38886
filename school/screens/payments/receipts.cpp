#include "school/screens/payments/receipts.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "school/documents/french_texts.hpp"
#include "school/formatting.hpp"
#include "school/pupils_without_photo.hpp"
#include "school/screens/payments/payment_recording.hpp"
#include "shell/json_text.hpp"

namespace tavelune::school {
namespace {

std::string textOf(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }


// A line's label: its category, a monthly line's followed by " · " and its month.
std::string lineLabel(const Json& category, const Json& periodMonth) {
    std::string label = textOf(category);
    const std::string month = textOf(periodMonth);
    if (month.empty()) return label;
    const std::string shown = monthLabel(month);
    return label + " · " + (shown.empty() ? month : shown);
}

std::string paymentLinesSql(const std::string& receiptKey) {
    const std::string ofReceipt = receiptKey.empty() ? "" : std::string(" AND ") + kReceiptKeySql + "=$2";
    return std::string("SELECT p.id, p.receipt_number, p.payment_date, p.period_month, p.amount, p.method, "
                       "p.mobile_operator, p.reference, s.last_name || ' ' || COALESCE(s.first_name,'') AS student, "
                       "c.name AS class_name, COALESCE(pft.name,pc.name,a.name,'Paiement') AS category, ") +
           kReceiptKeySql +
           " AS receipt_key FROM payments p "
           "JOIN enrollments e ON e.id=p.enrollment_id JOIN " + kPupilsWithoutPhoto + " ON s.id=e.student_id "
           "LEFT JOIN classes c ON c.id=e.class_id "
           "LEFT JOIN payment_fee_types pft ON pft.id=p.fee_type_id "
           "LEFT JOIN payment_categories pc ON pc.id=p.category_id "
           "LEFT JOIN activities a ON a.id=p.activity_id "
           "WHERE p.academic_year_id=$1" + ofReceipt + " ORDER BY p.payment_date DESC, p.id DESC";
}

Json paymentParams(const Json& yearId, const std::string& receiptKey) {
    Json params = Json::array({yearId});
    if (!receiptKey.empty()) params.push_back(receiptKey);
    return params;
}

}  // namespace

Json paymentLines(storage::Database& db, const Json& yearId, const std::string& receiptKey) {
    return db.select(paymentLinesSql(receiptKey), paymentParams(yearId, receiptKey));
}

std::string receiptSummaries(storage::Database& db, const Json& yearId, const std::string& receiptKey) {
    // The columns of paymentLinesSql, by position.
    enum Column { Id, ReceiptNumber, PaymentDate, PeriodMonth, Amount, Method, MobileOperator, Reference, Student,
                  ClassName, Category, ReceiptKey };
    // The summary's keys, in order; the values of the last seven repeat from receipt to receipt
    // (a year has a few classes, dates and labels for thousands of receipts): each is written once.
    shell::PackedRows out({"amount", "categories", "class_name", "id", "method", "mobile_operator", "payment_date",
                           "receipt_key", "receipt_number", "reference", "student"},
                          {"categories", "class_name", "method", "mobile_operator", "payment_date", "reference", "student"});
    enum Shared { Categories, SharedClass, SharedMethod, SharedOperator, SharedDate, SharedReference, SharedStudent };
    const auto columnText = [](const storage::RowView& row, int column) {
        shell::JsonText text;
        text.column(row, column);
        return text.take();
    };
    // Besides "amount" and "categories" (added up over the receipt's lines), a summary's values
    // are its first line's.
    struct Summary {
        double amount = 0;
        shell::JsonText categories;
        std::int64_t className = 0, method = 0, mobileOperator = 0, paymentDate = 0, reference = 0, student = 0;
        std::string id, receiptKey, receiptNumber;
    };
    std::vector<Summary> summaries;
    std::unordered_map<std::string, std::size_t> indexOfKey;
    // Rows are read as they come rather than built as a list of objects first.
    db.eachRow(paymentLinesSql(receiptKey), paymentParams(yearId, receiptKey), [&](const storage::RowView& row) {
        const std::string_view key = row.type(ReceiptKey) == storage::RowView::Type::Text ? row.text(ReceiptKey) : "";
        auto [found, isNew] = indexOfKey.try_emplace(std::string(key), summaries.size());
        if (isNew) {
            Summary& summary = summaries.emplace_back();
            summary.categories.beginArray();
            summary.className = out.share(SharedClass, columnText(row, ClassName));
            summary.method = out.share(SharedMethod, columnText(row, Method));
            summary.mobileOperator = out.share(SharedOperator, columnText(row, MobileOperator));
            summary.paymentDate = out.share(SharedDate, columnText(row, PaymentDate));
            summary.reference = out.share(SharedReference, columnText(row, Reference));
            summary.student = out.share(SharedStudent, columnText(row, Student));
            summary.id = columnText(row, Id);
            summary.receiptKey = columnText(row, ReceiptKey);
            summary.receiptNumber = columnText(row, ReceiptNumber);
        }
        Summary& summary = summaries[found->second];
        summary.categories.string(lineLabel(row.value(Category), row.value(PeriodMonth)));
        summary.amount += numberOrZero(row.value(Amount));
    });
    for (Summary& summary : summaries) {
        const std::int64_t categories = out.share(Categories, summary.categories.endArray().text());
        out.row()
            .real(summary.amount)
            .integer(categories)
            .integer(summary.className)
            .written(summary.id)
            .integer(summary.method)
            .integer(summary.mobileOperator)
            .integer(summary.paymentDate)
            .written(summary.receiptKey)
            .written(summary.receiptNumber)
            .integer(summary.reference)
            .integer(summary.student);
        out.endRow();
    }
    return out.take();
}

Json receiptLines(storage::Database& db, const Json& yearId, const std::string& receiptKey) {
    Json lines = Json::array();
    if (receiptKey.empty()) return lines;
    for (const Json& line : paymentLines(db, yearId, receiptKey)) {
        lines.push_back({{"id", line["id"]}, {"label", lineLabel(line["category"], line["period_month"])}, {"amount", numberOrZero(line["amount"])}});
    }
    return lines;
}

}  // namespace tavelune::school
