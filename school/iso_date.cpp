/*
 * Accepts a text only when it has the form YYYY-MM-DD and names a day that exists in the calendar.
 */
#include "school/iso_date.hpp"

namespace tavelune::school {
namespace {

bool isLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Does no checking of its own, so callers must pass digits only.
int digitsValue(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

}  // namespace

bool isIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const int year = digitsValue(text.substr(0, 4));
    const int month = digitsValue(text.substr(5, 2));
    const int day = digitsValue(text.substr(8, 2));
    // The month must be in range before it indexes lengths below.
    if (month < 1 || month > 12 || day < 1) return false;
    constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000-02-29 passes, while 1900-02-29 fails because 1900 is not a leap year.
    return day <= (month == 2 && isLeapYear(year) ? 29 : lengths[month - 1]);
}

}  // namespace tavelune::school
