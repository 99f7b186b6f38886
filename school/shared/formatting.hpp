#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tavelune::school {

// Adds one to a string of decimal digits, growing it by a leading "1" when every digit carries.
void incrementDigits(std::string& digits);

// French digits as the page writes them: "." between thousands, "," before at most `maxDecimals`
// decimals (halves rounded away from zero on the number's shortest decimal form, trailing zeros
// dropped), "-" before a negative number. A non-finite value counts as 0.
std::string formatNumber(double value, int maxDecimals = 2);

// The same for a value as it comes from a row or a command's arguments: a number, a numeric text
// (an empty text is 0), a boolean (1 or 0); anything else, or a text that is not a number, is 0.
std::string formatNumber(const nlohmann::json& value, int maxDecimals = 2);

// formatNumber followed by " Ar".
std::string formatAriary(double value);
std::string formatAriary(const nlohmann::json& value);

// The number a value stands for under the rule above (0 when it does not convert or is infinite).
double numberOrZero(const nlohmann::json& value);

// The number a text stands for, read the way the page reads numeric texts: surrounding white
// space ignored, empty is 0, decimal with optional sign and exponent, or 0x/0o/0b whole numbers;
// any other text is 0.
double numberFromText(std::string_view text);

}  // namespace tavelune::school
