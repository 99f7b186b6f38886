#include "school/screens/payments/receipts.hpp"

#include <map>
#include <string>

#include "school/documents/french_texts.hpp"
#include "school/formatting.hpp"
#include "school/screens/payments/payment_recording.hpp"

namespace tavelune::school {
namespace {

std::string textOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    return found != row.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string lineLabel(const Json& line) {
    std::string label = textOf(line, "category");
    const std::string month = textOf(line, "period_month");
    if (month.empty()) return label;
    const std::string shown = monthLabel(month);
    return label + " · " + (shown.empty() ? month : shown);
}

// What the receipts table, its search and the receipt dialog show of a receipt's newest line.
constexpr const char* kSummaryColumns[] = {"id",      "receipt_key", "receipt_number", "payment_date",   "student",
                                           "class_name", "method",   "mobile_operator", "reference"};

}  // namespace

Json paymentLines(storage::Database& db, const Json& yearId) {
    return db.select(
        std::string("SELECT p.id, p.receipt_number, p.payment_date, p.period_month, p.amount, p.method, "
                    "p.mobile_operator, p.reference, s.last_name || ' ' || COALESCE(s.first_name,'') AS student, "
                    "c.name AS class_name, COALESCE(pft.name,pc.name,a.name,'Paiement') AS category, ") +
            kReceiptKeySql +
            " AS receipt_key FROM payments p "
            "JOIN enrollments e ON e.id=p.enrollment_id JOIN students s ON s.id=e.student_id "
            "LEFT JOIN classes c ON c.id=e.class_id "
            "LEFT JOIN payment_fee_types pft ON pft.id=p.fee_type_id "
            "LEFT JOIN payment_categories pc ON pc.id=p.category_id "
            "LEFT JOIN activities a ON a.id=p.activity_id "
            "WHERE p.academic_year_id=$1 ORDER BY p.payment_date DESC, p.id DESC",
        Json::array({yearId}));
}

Json receiptSummaries(const Json& lines) {
    Json summaries = Json::array();
    std::map<std::string, std::size_t> indexOfKey;
    for (const Json& line : lines) {
        const std::string key = textOf(line, "receipt_key");
        auto [found, isNew] = indexOfKey.try_emplace(key, summaries.size());
        if (isNew) {
            Json summary = Json::object();
            for (const char* column : kSummaryColumns) summary[column] = line.value(column, Json());
            summary["categories"] = Json::array();
            summary["amount"] = 0.0;
            summary["lines"] = Json::array();
            summaries.push_back(std::move(summary));
        }
        Json& summary = summaries[found->second];
        const std::string label = lineLabel(line);
        const double amount = numberOrZero(line["amount"]);
        summary["categories"].push_back(label);
        summary["amount"] = summary["amount"].get<double>() + amount;
        summary["lines"].push_back({{"id", line["id"]}, {"label", label}, {"amount", amount}});
    }
    return summaries;
}

}  // namespace tavelune::school
