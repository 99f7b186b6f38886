#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/database.hpp"

namespace tavelune::school {

using storage::Json;

// The key of the receipt a payments row (alias p) belongs to: its batch identifier, or
// "LEGACY-" and the row id for rows written before batches existed.
inline constexpr const char* kReceiptKeySql = "COALESCE(NULLIF(p.batch_id,''),'LEGACY-'||p.id)";

// The rows of the receipt whose key is parameter `$n`, found through the indexes: the key's own
// condition, led by one the indexes answer and that every row of the receipt meets (its batch, or
// the row a legacy key names), so that a receipt is found without reading every payment.
std::string receiptKeyIsSql(int parameter);

// The months from the month of `from` to the month of `to`, both included, as YYYY-MM; empty when
// either text does not begin with YYYY-MM or when `from` comes after `to`.
std::vector<std::string> monthRange(std::string_view from, std::string_view to);

// One multi-row INSERT INTO payments of the given rows, each a list of the 14 written columns in
// their order; the placeholders of row i are $14i+1 … $14i+14.
struct PaymentInsert {
    std::string sql;
    Json params;
};
PaymentInsert buildPaymentInsert(const Json& rows);

// A random version-4 UUID in its 36-character lower-case form, from OpenSSL's random source; the
// "PAY-" form below when that source fails.
std::string newBatchId(std::int64_t clockMs);
// "PAY-", the clock, "-" and the hexadecimal digits of a fraction in [0, 1).
std::string fallbackBatchId(std::int64_t clockMs, double fraction);

// "REC-", the payment date without its hyphens, "-" and the clock's last six digits.
std::string receiptNumber(std::string_view paymentDate, std::int64_t clockMs);

// Milliseconds since 1970-01-01 UTC.
std::int64_t systemClockMs();

// Something the payment form offers: a fee type of the class or an activity of the pupil.
struct PaymentChoice {
    std::string key;        // "fee-<id>" or "activity-<id>"
    std::string kind;       // "fee" or "activity"
    std::int64_t id = 0;
    std::string label;
    double amount = 0;
    std::string frequency;  // "unique", "mensuel" or "trimestriel"; "unique" for an activity
};

// The fee types of the class in the year (by name), then the activities of the year the enrolment
// takes part in (by name); no activity without an enrolment (null).
using SelectRows = std::function<Json(const std::string& sql, const Json& params)>;
std::vector<PaymentChoice> paymentChoices(const SelectRows& select, const Json& yearId, const Json& classId,
                                          const Json& enrollmentId);
Json choiceToJson(const PaymentChoice& choice);

// What the payment form sends. Ids are as the page gave them (a number, or null when not chosen);
// each line is {key, periodMonth, amount}, the amount as typed (text) or a number.
struct PaymentRequest {
    Json yearId;
    Json classId;
    Json enrollmentId;
    std::string paymentDate;
    std::string method;
    std::string mobileOperator;
    std::string reference;
    std::string notes;
    Json lines = Json::array();
};

struct RecordedPayment {
    std::string batchId;
    std::string receiptNumber;
    std::int64_t lineCount = 0;
};

// Checks the request against the database and writes its lines as one receipt, in one
// transaction: every line or none.
RecordedPayment recordPayment(storage::Database& db, const PaymentRequest& request,
                              const std::function<std::int64_t()>& clockMs = systemClockMs);

}  // namespace tavelune::school
