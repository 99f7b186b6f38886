#include "school/screens/payments/receipts.hpp"

#include <string>
#include <unordered_map>

#include "school/documents/french_texts.hpp"
#include "school/formatting.hpp"
#include "school/pupils_without_photo.hpp"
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

Json paymentLines(storage::Database& db, const Json& yearId, const std::string& receiptKey) {
    const std::string ofReceipt = receiptKey.empty() ? "" : std::string(" AND ") + kReceiptKeySql + "=$2";
    Json params = Json::array({yearId});
    if (!receiptKey.empty()) params.push_back(receiptKey);
    return db.select(
        std::string("SELECT p.id, p.receipt_number, p.payment_date, p.period_month, p.amount, p.method, "
                    "p.mobile_operator, p.reference, s.last_name || ' ' || COALESCE(s.first_name,'') AS student, "
                    "c.name AS class_name, COALESCE(pft.name,pc.name,a.name,'Paiement') AS category, ") +
            kReceiptKeySql +
            " AS receipt_key FROM payments p "
            "JOIN enrollments e ON e.id=p.enrollment_id JOIN " + kPupilsWithoutPhoto + " ON s.id=e.student_id "
            "LEFT JOIN classes c ON c.id=e.class_id "
            "LEFT JOIN payment_fee_types pft ON pft.id=p.fee_type_id "
            "LEFT JOIN payment_categories pc ON pc.id=p.category_id "
            "LEFT JOIN activities a ON a.id=p.activity_id "
            "WHERE p.academic_year_id=$1" + ofReceipt + " ORDER BY p.payment_date DESC, p.id DESC",
        params);
}

Json receiptSummaries(Json lines) {
    Json summaries = Json::array();
    auto& list = summaries.get_ref<Json::array_t&>();
    std::unordered_map<std::string, std::size_t> indexOfKey;
    indexOfKey.reserve(lines.size());
    // Each summary takes its columns from its receipt's first line, moved rather than copied: the
    // lines are ours and no later line reads them.
    for (Json& line : lines) {
        std::string key = textOf(line, "receipt_key");
        auto [found, isNew] = indexOfKey.try_emplace(std::move(key), list.size());
        if (isNew) {
            Json summary = Json::object();
            auto& fields = summary.get_ref<Json::object_t&>();
            auto& from = line.get_ref<Json::object_t&>();
            for (const char* column : kSummaryColumns) {
                const auto value = from.find(column);
                fields.emplace(column, value != from.end() ? std::move(value->second) : Json());
            }
            fields.emplace("categories", Json::array());
            fields.emplace("amount", 0.0);
            list.push_back(std::move(summary));
        }
        auto& fields = list[found->second].get_ref<Json::object_t&>();
        fields["categories"].push_back(lineLabel(line));
        double& amount = fields["amount"].get_ref<double&>();
        amount += numberOrZero(line["amount"]);
    }
    return summaries;
}

Json receiptLines(storage::Database& db, const Json& yearId, const std::string& receiptKey) {
    Json lines = Json::array();
    if (receiptKey.empty()) return lines;
    for (const Json& line : paymentLines(db, yearId, receiptKey)) {
        lines.push_back({{"id", line["id"]}, {"label", lineLabel(line)}, {"amount", numberOrZero(line["amount"])}});
    }
    return lines;
}

}  // namespace tavelune::school
