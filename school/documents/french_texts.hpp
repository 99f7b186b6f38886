#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavelune::school {

// Values that are not plain numbers (texts, booleans, null) are read as school::numberOrZero
// reads them (formatting.hpp): a numeric text as its number, anything else, or a value that is
// not finite, as 0.

// French words of whole numbers: 0 to 99, 0 to 999.
std::string wordsUnder100(int n);
std::string wordsUnder1000(int n);

// French words of the value rounded to a whole number (halves up), never negative:
// 80 quatre-vingts, 81 quatre-vingt-un, 200000 deux cents mille, 1001000 un million mille.
std::string numberToWords(double value);
std::string numberToWords(const nlohmann::json& value);

// numberToWords followed by " Ariary".
std::string amountInWords(double amount);
std::string amountInWords(const nlohmann::json& amount);

// French digits as printed in documents: "." between thousands, "," before at most maxDecimals
// decimals (halves away from zero, trailing zeros dropped): 1234567.891 gives 1.234.567,89.
std::string formatPdfNumber(double value, int maxDecimals = 2);
std::string formatPdfNumber(const nlohmann::json& value, int maxDecimals = 2);

// formatPdfNumber followed by " Ar".
std::string formatPdfAriary(double value);
std::string formatPdfAriary(const nlohmann::json& value);

// "mars 2026" for "2026-03"; "" unless the text is exactly four digits, "-" and two digits.
// The month is not range-checked: "2026-00" is December 2025, "2026-13" January 2027.
std::string monthLabel(std::string_view month);

// "1 mars 2026" for "2026-03-01"; "-" for an empty text. A text that is not a date fails with
// an AppError.
std::string formatLongDate(std::string_view isoDate);

// Whole years from the birth date to the reference date (a birthday on the reference date
// counts as reached; one on 29 February is reached on 1 March in other years); nothing when the
// birth date is empty, either text is not a date, or the reference is before the birth.
std::optional<int> ageAt(std::string_view birthDate, std::string_view referenceDate);

// Today's date (YYYY-MM-DD) and month (YYYY-MM) in UTC, taken once when the program starts.
const std::string& todayIsoDate();
const std::string& currentMonth();

}  // namespace tavelune::school
