#pragma once
#include "storage/database.hpp"

namespace tavelune::school {

using storage::Json;

// Every payment line of the year, newest first (payment date, then id), with the columns a receipt
// shows (id, receipt_number, payment_date, period_month, amount, method, mobile_operator,
// reference), `student`, `class_name` (the enrolment's class), `category` (fee type, else legacy
// category, else activity, else "Paiement") and `receipt_key`.
Json paymentLines(storage::Database& db, const Json& yearId);

// The lines grouped by receipt key, in the order their first (newest) line comes: each summary
// has that line's id, receipt_key, receipt_number, payment_date, student, class_name, method,
// mobile_operator and reference, `categories` (the line labels, a monthly line's followed by " · " and
// its month), `amount` (the sum) and `lines` ({id, label, amount} of each line, newest first).
Json receiptSummaries(const Json& lines);

}  // namespace tavelune::school
