/*
 * Converts between numbers and the text shown to users, with points between thousands and a comma
 * before the decimals. Input from text or JSON passes through numberFromText or numberOrZero,
 * where whatever cannot be read, or is not finite, becomes 0 rather than an error. Output goes
 * through formatNumber, which rounds on the decimal digits so that the result matches the number
 * as it reads.
 */
#include "school/shared/formatting.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>

#include "shell/text/page_text.hpp"

namespace tavelune::school {

namespace {

// Digits on either side of the decimal point, without sign or separators. The fraction is empty
// when no decimals remain.
struct RoundedParts {
    std::string whole;
    std::string fraction;
};

// Rounds the shortest round-trip decimal form of `magnitude` (>= 0), so 1.005 rounds as it reads.
RoundedParts roundedParts(double magnitude, int maxDecimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const auto ePos = text.find('e');
    std::string digits;
    for (char c : text.substr(0, ePos))
        if (c != '.') digits += c;
    int exponent = 0;
    const std::string_view exponentText = text.substr(ePos + 1);
    std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                    exponentText.data() + exponentText.size(), exponent);
    const int pointAt = exponent + 1;  // digits before the decimal point

    RoundedParts parts;
    const auto count = static_cast<int>(digits.size());
    // The point falls before the first digit: 0.05 has digits "5" and pointAt -1, so one zero goes
    // in front and the fraction is "05".
    if (pointAt <= 0) {
        parts.whole = "0";
        parts.fraction = std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
    } else if (pointAt >= count) {
        // The digits end before the point: 44500 has digits "445" and pointAt 5, so two zeros are
        // appended.
        parts.whole = digits + std::string(static_cast<std::size_t>(pointAt - count), '0');
    } else {
        parts.whole = digits.substr(0, static_cast<std::size_t>(pointAt));
        parts.fraction = digits.substr(static_cast<std::size_t>(pointAt));
    }

    // maxDecimals must not be negative, or this cast would give a huge count; formatNumber clamps
    // it beforehand.
    const auto keep = static_cast<std::size_t>(maxDecimals);
    if (parts.fraction.size() > keep) {
        const bool roundUp = parts.fraction[keep] >= '5';
        parts.fraction.resize(keep);
        if (roundUp) {
            // Both parts are joined so that a carry can cross the point. 9.99 at one place becomes
            // "99", then "100", which is split again from the right into "10" and "0".
            std::string all = parts.whole + parts.fraction;
            incrementDigits(all);
            parts.whole = all.substr(0, all.size() - keep);
            parts.fraction = all.substr(all.size() - keep);
        }
    }
    while (!parts.fraction.empty() && parts.fraction.back() == '0') parts.fraction.pop_back();
    return parts;
}

std::string groupThousands(const std::string& whole) {
    std::string grouped;
    const std::size_t n = whole.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Counted from the right: 1234567 gets a point before the digits that have six and three
        // places left, giving 1.234.567.
        if (i > 0 && (n - i) % 3 == 0) grouped += '.';
        grouped += whole[i];
    }
    return grouped;
}

// Summing in a double means long input cannot overflow an integer; past 2^53 it loses precision,
// and it may reach infinity, which the caller turns into 0.
std::optional<double> wholeInBase(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    double value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        // Rejects digits the base does not have, such as the 2 in "0b12".
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// A decimal literal: optional sign, digits with an optional point (at least one digit), optional
// exponent; or "Infinity". Anything else (inner blanks, commas, trailing letters) is not a number.
std::optional<double> decimalLiteral(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text == "Infinity") return negative ? -HUGE_VAL : HUGE_VAL;
    std::size_t i = 0;
    std::size_t mantissaDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++mantissaDigits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++mantissaDigits;
    }
    // "5." and ".5" pass, a lone point does not. Scanning the form first also keeps out "inf" and
    // "nan", which from_chars would accept.
    if (mantissaDigits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    double value = 0;
    // The sign was removed above because from_chars does not take a plus; it is applied again at
    // the return.
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Too large reads as infinite, too small as zero; tell them apart by the exponent's sign.
        const auto e = text.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace

// Adds one to a string of decimal digits, growing it by a leading "1" when every digit carries.
void incrementDigits(std::string& digits) {
    // "199" becomes "200" by carrying over the nines. An empty string becomes "1", which
    // ExactDecimal::fromDouble relies on.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

double numberFromText(std::string_view text) {
    text = shell::trimmedOfBlanks(text);
    if (text.empty()) return 0.0;
    // A prefix needs at least one digit after it; "0x" alone goes on to decimalLiteral, is refused
    // there and reads as 0. A signed "-0x10" takes the same path.
    if (text.size() > 2 && text[0] == '0') {
        const char kind = text[1];
        const int base = (kind == 'x' || kind == 'X') ? 16 : (kind == 'o' || kind == 'O') ? 8 : (kind == 'b' || kind == 'B') ? 2 : 0;
        if (base != 0) return finiteOrZero(wholeInBase(text.substr(2), base).value_or(0.0));
    }
    return finiteOrZero(decimalLiteral(text).value_or(0.0));
}

// True counts as 1 and false as 0; null, arrays and objects fall through to 0.
double numberOrZero(const nlohmann::json& value) {
    if (value.is_number()) return finiteOrZero(value.get<double>());
    if (value.is_string()) return numberFromText(value.get_ref<const std::string&>());
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    return 0.0;
}

std::string formatNumber(double value, int maxDecimals) {
    value = finiteOrZero(value);
    maxDecimals = std::clamp(maxDecimals, 0, 20);
    const RoundedParts parts = roundedParts(std::fabs(value), maxDecimals);
    // Tested after rounding, so -0.4 without decimals shows "0" and not "-0".
    const bool isZero = parts.fraction.empty() && std::all_of(parts.whole.begin(), parts.whole.end(), [](char c) { return c == '0'; });
    std::string text = value < 0 && !isZero ? "-" : "";
    text += groupThousands(parts.whole);
    if (!parts.fraction.empty()) text += ',' + parts.fraction;
    return text;
}

std::string formatNumber(const nlohmann::json& value, int maxDecimals) {
    return formatNumber(numberOrZero(value), maxDecimals);
}

std::string formatAriary(double value) { return formatNumber(value) + " Ar"; }

std::string formatAriary(const nlohmann::json& value) { return formatAriary(numberOrZero(value)); }

}  // namespace tavelune::school
