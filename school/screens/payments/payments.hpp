#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The payments screen (every command: any signed-in user).
//   payments.receipts      (yearId)                      → the year's receipts, newest first
//   payments.receiptLines  (yearId, receiptKey)          → that receipt's lines {id, label, amount}, newest first
//   payments.classes       (yearId)                      → the year's classes by name
//   payments.pupils        (yearId)                      → enrolments {id, class_id, name, class_name}
//   payments.feeTypes      (yearId)                      → fee types with class_name, by class then name
//   payments.months        (yearId)                      → the year's months [{month, label}]
//   payments.choices       (yearId, classId, enrollmentId?) → what the form offers for that class and pupil
//   payments.paidMonths    (yearId, enrollmentId)        → ["fee-<id>:<YYYY-MM>", …] already paid
//   payments.record        (yearId?, classId?, enrollmentId?, paymentDate, method, mobileOperator?,
//                           reference?, notes?, lines [{key, periodMonth, amount}])
//                                                        → {batchId, receiptNumber, lineCount}
//   payments.createFeeType (yearId?, classId?, name, amount?, frequency) → {id}
// Writes check the year they write to (read from the database) and take every decision from the
// database inside their transaction.
void registerPaymentsCommands(shell::CommandTable& table);

}  // namespace tavelune::school
