/*
 * Spells whole numbers in French and turns date texts into labels and ages. A JSON value first
 * goes through numberOrZero; numberToWords then rounds it and replaces negatives by zero, and
 * wholeNumberToWords splits it by scale and leaves the last three digits to wordsUnder1000. Full
 * dates and ages share parseDate, while monthLabel does its own, looser reading. The only shared
 * state is two constants filled at load, the month being cut from the day.
 */
#include "school/documents/french_texts.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "school/shared/formatting.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

// Indexed by the number itself; 17 to 19 are built from "dix-" and an entry of this table.
constexpr std::array<const char*, 17> kUnitWords = {"zéro",  "un",     "deux",     "trois",  "quatre", "cinq",
                                                    "six",   "sept",   "huit",     "neuf",   "dix",    "onze",
                                                    "douze", "treize", "quatorze", "quinze", "seize"};
// Indexed by the tens digit. Entries 0 and 1 are never read, because wordsUnder100 answers
// everything below 20 first.
constexpr std::array<const char*, 7> kTensWords = {"", "", "vingt", "trente", "quarante", "cinquante", "soixante"};

struct Scale {
    double value;
    const char* singular;
    const char* plural;
};
// Must stay in descending order: each step keeps only the remainder for the smaller scales, so
// every count below the billions stays under 1000.
constexpr std::array<Scale, 4> kScales = {{
    {1e12, "billion", "billions"},
    {1e9, "milliard", "milliards"},
    {1e6, "million", "millions"},
    {1e3, "mille", "mille"},
}};

constexpr std::array<const char*, 12> kMonthNames = {"janvier",   "février", "mars",     "avril",
                                                     "mai",       "juin",    "juillet",  "août",
                                                     "septembre", "octobre", "novembre", "décembre"};

// ---- numbers in words ----

double roundHalfUp(double value) {
    // Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2. Comparing the fraction
    // avoids adding 0.5 to the value, an addition that can itself round up.
    double floor = std::floor(value);
    return value - floor >= 0.5 ? floor + 1 : floor;
}

// Expects a finite whole number that is not negative. It calls itself on the count of each scale,
// which ends because the count is far smaller than n: 1e15 has the count 1000 for 1e12 and becomes
// "mille billions".
std::string wholeNumberToWords(double n) {
    // Zero is a word only when it is the whole number; empty groups further down are skipped.
    if (n == 0) return kUnitWords[0];
    std::string words;
    auto add = [&](const std::string& group) {
        if (!words.empty()) words += ' ';
        words += group;
    };
    double remaining = n;
    for (const Scale& scale : kScales) {
        double count = std::floor(remaining / scale.value);
        if (count == 0) continue;
        // One thousand is "mille" without "un", whereas one million keeps it: 1001000 is "un
        // million mille".
        if (scale.value == 1e3 && count == 1) {
            add("mille");
        } else {
            // The count is spelled as the number alone would be: deux cents mille keeps its "s".
            add(wholeNumberToWords(count) + " " + (count > 1 ? scale.plural : scale.singular));
        }
        // fmod is exact, so no rounding error creeps into the lower groups.
        remaining = std::fmod(remaining, scale.value);
    }
    // What is left after the thousands is below 1000, so it fits an int and the range of
    // wordsUnder1000.
    if (remaining > 0) add(wordsUnder1000(static_cast<int>(remaining)));
    return words;
}

// ---- dates ----

struct CivilDate {
    int year = 0, month = 1, day = 1;
};

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to be 1 to 12, since it indexes the table.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The empty test is needed because all_of is true for an empty range.
bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

// Callers pass two or four checked digits, so the conversion can neither fail nor overflow.
int toInt(std::string_view digits) {
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// The date forms that the documents' dates are read in: YYYY-MM-DD, and the shorter YYYY-MM
// and YYYY (first day of the month or year), each a real calendar day.
std::optional<CivilDate> parseDate(std::string_view text) {
    // The length selects the form and also guarantees that the fixed positions read below exist.
    if (text.size() != 4 && text.size() != 7 && text.size() != 10) return std::nullopt;
    if (!allDigits(text.substr(0, 4))) return std::nullopt;
    CivilDate date{toInt(text.substr(0, 4)), 1, 1};
    if (text.size() >= 7) {
        if (text[4] != '-' || !allDigits(text.substr(5, 2))) return std::nullopt;
        date.month = toInt(text.substr(5, 2));
        if (date.month < 1 || date.month > 12) return std::nullopt;
    }
    if (text.size() == 10) {
        if (text[7] != '-' || !allDigits(text.substr(8, 2))) return std::nullopt;
        date.day = toInt(text.substr(8, 2));
        // Must follow the month check, because daysInMonth indexes its table with the month.
        if (date.day < 1 || date.day > daysInMonth(date.year, date.month)) return std::nullopt;
    }
    return date;
}

std::string utcToday() {
    auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    std::chrono::year_month_day date{days};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buffer;
}

// Taken once, when the program is loaded.
const std::string kTodayIsoDate = utcToday();
// Has to stay below kTodayIsoDate: constants of one source file are initialised in order, and this
// one reads the other.
const std::string kCurrentMonth = kTodayIsoDate.substr(0, 7);

}  // namespace

// Expects 0 to 99; a negative number would index outside the table.
std::string wordsUnder100(int n) {
    if (n < 17) return kUnitWords[static_cast<size_t>(n)];
    if (n < 20) return std::string("dix-") + kUnitWords[static_cast<size_t>(n - 10)];
    if (n < 70) {
        int tens = n / 10, units = n % 10;
        std::string word = kTensWords[static_cast<size_t>(tens)];
        if (units == 0) return word;
        if (units == 1) return word + " et un";
        return word + "-" + kUnitWords[static_cast<size_t>(units)];
    }
    // The seventies count on from sixty: 75 leaves 15 and gives "soixante-quinze". Only 71 takes
    // "et".
    if (n < 80) return n == 71 ? "soixante et onze" : "soixante-" + wordsUnder100(n - 60);
    // "vingts" has its "s" only when nothing follows; 81 and 91 take a hyphen and no "et".
    if (n == 80) return "quatre-vingts";
    return "quatre-vingt-" + wordsUnder100(n - 80);
}

std::string wordsUnder1000(int n) {
    if (n < 100) return wordsUnder100(n);
    int hundreds = n / 100, rest = n % 100;
    std::string words = hundreds == 1 ? "cent" : std::string(kUnitWords[static_cast<size_t>(hundreds)]) + " cent";
    // "cent" follows the same pattern: 200 is "deux cents", 201 "deux cent un", and 100 stays
    // "cent".
    if (rest == 0) return hundreds == 1 ? words : words + "s";
    return words + " " + wordsUnder100(rest);
}

std::string numberToWords(double value) {
    // Infinities and NaN become 0 before rounding, so the recursion receives only finite numbers.
    double n = std::isfinite(value) ? roundHalfUp(value) : 0;
    return wholeNumberToWords(n > 0 ? n : 0);
}

std::string numberToWords(const nlohmann::json& value) { return numberToWords(numberOrZero(value)); }

std::string amountInWords(double amount) { return numberToWords(amount) + " Ariary"; }
std::string amountInWords(const nlohmann::json& amount) { return amountInWords(numberOrZero(amount)); }

// The same rule as the screens' numbers.
std::string formatPdfNumber(double value, int maxDecimals) { return formatNumber(value, maxDecimals); }
std::string formatPdfNumber(const nlohmann::json& value, int maxDecimals) { return formatNumber(value, maxDecimals); }

std::string formatPdfAriary(double value) { return formatPdfNumber(value) + " Ar"; }
std::string formatPdfAriary(const nlohmann::json& value) { return formatPdfAriary(numberOrZero(value)); }

std::string monthLabel(std::string_view month) {
    if (month.size() != 7 || month[4] != '-' || !allDigits(month.substr(0, 4)) || !allDigits(month.substr(5, 2)))
        return "";
    // The first day of the month, with month 00 and 13 … 99 carried into the next year.
    int total = toInt(month.substr(0, 4)) * 12 + toInt(month.substr(5, 2)) - 1;
    // Only "0000-00" makes the total negative (-1). Plain division would truncate it to year 0 and
    // leave index -1; this form gives year -1 and index 11.
    int year = total >= 0 ? total / 12 : (total - 11) / 12;
    int index = total - year * 12;
    return std::string(kMonthNames[static_cast<size_t>(index)]) + " " + std::to_string(year);
}

std::string formatLongDate(std::string_view isoDate) {
    if (isoDate.empty()) return "-";
    auto date = parseDate(isoDate);
    if (!date) throw AppError("Date invalide : " + std::string(isoDate));
    return std::to_string(date->day) + " " + kMonthNames[static_cast<size_t>(date->month - 1)] + " " +
           std::to_string(date->year);
}

// Unlike formatLongDate, unreadable dates give nothing instead of an exception. The short forms
// count too: "2015" is read as 1 January 2015.
std::optional<int> ageAt(std::string_view birthDate, std::string_view referenceDate) {
    if (birthDate.empty()) return std::nullopt;
    auto birth = parseDate(birthDate);
    auto reference = parseDate(referenceDate);
    if (!birth || !reference) return std::nullopt;
    int age = reference->year - birth->year;
    bool beforeBirthday =
        reference->month < birth->month || (reference->month == birth->month && reference->day < birth->day);
    if (beforeBirthday) --age;
    // Tested after the decrement, so a birth later in the reference's own year (0 - 1) is also
    // refused.
    if (age < 0) return std::nullopt;
    return age;
}

const std::string& todayIsoDate() { return kTodayIsoDate; }
const std::string& currentMonth() { return kCurrentMonth; }

}  // namespace tavelune::school
