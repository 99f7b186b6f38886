#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/command_table.hpp"
#include "shell/dialogs.hpp"
#include "storage/database.hpp"

namespace tavelune::school {

inline constexpr const char* kChooseReceipt = "Sélectionnez un reçu.";
inline constexpr const char* kReceiptNotFound = "Le reçu sélectionné est introuvable.";

// The four papers a receipt prints on: A4 and A5 sheets, 80 mm and 58 mm thermal tickets.
enum class ReceiptFormat { A4, A5, Thermal80, Thermal58 };

// "a4", "a5", "thermal80", "thermal58"; anything else is the A4 sheet.
ReceiptFormat receiptFormatOf(std::string_view format);

// "Recu_", the receipt number made safe for a file name, "_", the format's suffix ("A4", "A5",
// "Thermique_80mm", "Thermique_58mm") and ".pdf".
std::string receiptFileName(std::string_view receiptNumber, ReceiptFormat format);

// The height in mm of a thermal ticket: at least 120, else room for the head, each line, and the
// note, the amount in words and the legal line at so many characters a text line.
double thermalTicketHeight(ReceiptFormat format, std::size_t lineCount, std::string_view note,
                           std::string_view words, std::string_view legalLine);

// "01/03/2026" for "2026-03-01", "-" for an empty date; a text that is no date prints as it is.
std::string numericDate(std::string_view isoDate);

// The method, followed by " · " and the operator for Mobile Money with an operator stored.
std::string paymentMethodText(std::string_view method, std::string_view mobileOperator);

// Lays out the receipt of one receipt key (a batch identifier or "LEGACY-<id>") in the format
// and asks for a path in the save dialog: true when written, false when the dialog was
// cancelled. Fails with kChooseReceipt without a key and kReceiptNotFound when no line has it.
bool generateReceiptPdf(storage::Database& db, shell::Dialogs& dialogs, const nlohmann::json& receiptKey,
                        std::string_view format);

// payments.receiptPdf (batchId?, format?) → saved; any signed-in user, a closed year included.
void registerReceiptDocumentCommands(shell::CommandTable& table);

}  // namespace tavelune::school
