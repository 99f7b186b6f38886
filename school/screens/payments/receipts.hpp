#pragma once
#include <cstddef>
#include <string>

#include "storage/database.hpp"

namespace tavelune::school {

using storage::Json;

// Every payment line of the year, newest first (payment date, then id), with the columns a receipt
// shows (id, receipt_number, payment_date, period_month, amount, method, mobile_operator,
// reference), `student`, `class_name` (the enrolment's class), `category` (fee type, else legacy
// category, else activity, else "Paiement") and `receipt_key`; only one receipt's lines when
// `receiptKey` is given.
Json paymentLines(storage::Database& db, const Json& yearId, const std::string& receiptKey = {});

// The year's lines (one receipt's when `receiptKey` is given) grouped by receipt key, in the order
// their first (newest) line comes: each summary
// has that line's id, receipt_key, receipt_number, payment_date, student, class_name, method,
// mobile_operator and reference, `categories` (the line labels, a monthly line's followed by " · " and
// its month) and `amount` (the sum). The receipt dialog reads a receipt's lines by receiptLines, so
// that the year's list carries only what its table shows.
// Written as JSON text, straight from the rows: the year's list is the longest the screens load.
std::string receiptSummaries(storage::Database& db, const Json& yearId, const std::string& receiptKey = {});

// The first `count` summaries of the year's list, as receiptSummaries writes them, without reading
// the whole year: the newest lines name the receipts, then each receipt's lines are read by its key.
std::string newestReceiptSummaries(storage::Database& db, const Json& yearId, std::size_t count);

// One receipt's lines {id, label, amount}, newest first, labelled as in its summary's `categories`;
// empty for an unknown key.
Json receiptLines(storage::Database& db, const Json& yearId, const std::string& receiptKey);

}  // namespace tavelune::school
