/*
 * Does exact arithmetic on fractions of 128-bit whole numbers. Results are built through ratio,
 * which makes the denominator positive and reduces the fraction; equality, ordering and printing
 * all rely on that form. The operators and the rounding compute through checked helpers that throw
 * AppError on overflow. Doubles enter and leave by way of their decimal digits, not their binary
 * value.
 */
#include "school/shared/exact_decimal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <string_view>
#include <system_error>

#include "school/shared/formatting.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using Whole = ExactDecimal::Whole;

// The tests compare this message word for word, so a change here needs the same change there.
const char* const kTooLarge = "Calcul impossible : un montant dépasse la précision des calculs exacts.";

[[noreturn]] void refuseTooLarge() { throw AppError(kTooLarge); }

Whole add(Whole a, Whole b) {
    Whole sum;
    if (__builtin_add_overflow(a, b, &sum)) refuseTooLarge();
    return sum;
}

Whole multiply(Whole a, Whole b) {
    Whole product;
    if (__builtin_mul_overflow(a, b, &product)) refuseTooLarge();
    return product;
}

Whole magnitude(Whole value) { return value < 0 ? -value : value; }

// Euclid's algorithm on the magnitudes. With one side 0 it returns the other, so gcd(0, 5) is 5.
Whole greatestCommonDivisor(Whole a, Whole b) {
    a = magnitude(a);
    b = magnitude(b);
    while (b != 0) {
        const Whole rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// Division rounded toward minus infinity, for a positive divisor.
Whole floorDivide(Whole dividend, Whole divisor) {
    // C++ division cuts toward zero: -3 / 2 gives -1 with remainder -1, and taking one off gives
    // the floor, -2.
    Whole quotient = dividend / divisor;
    if (dividend % divisor != 0 && dividend < 0) --quotient;
    return quotient;
}

// An exponent of 0 or less gives 1. 10^38 is the last power that fits, so 39 and above are
// refused.
Whole powerOfTen(int exponent) {
    Whole power = 1;
    for (int i = 0; i < exponent; ++i) power = multiply(power, 10);
    return power;
}

std::string wholeText(Whole value) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    std::string digits;
    // Digits from the remainders, which keep the sign of a negative value.
    while (value != 0) {
        const int digit = static_cast<int>(value % 10);
        digits.insert(digits.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
        value /= 10;
    }
    return negative ? "-" + digits : digits;
}

}  // namespace

ExactDecimal ExactDecimal::ratio(Whole numerator, Whole denominator) {
    if (denominator == 0) throw AppError("Calcul impossible : division par zéro.");
    // The sign moves to the numerator, since floorDivide and the comparison need a positive
    // denominator: 6/-4 becomes -6/4, then -3/2.
    if (denominator < 0) {
        numerator = multiply(numerator, -1);
        denominator = multiply(denominator, -1);
    }
    // For a numerator of 0 this is the denominator itself, so every zero is stored as 0/1 and
    // compares equal.
    const Whole common = greatestCommonDivisor(numerator, denominator);
    ExactDecimal value;
    value.numerator_ = common > 1 ? numerator / common : numerator;
    value.denominator_ = common > 1 ? denominator / common : denominator;
    return value;
}

ExactDecimal ExactDecimal::fromDouble(double value) {
    if (!std::isfinite(value) || value == 0) return {};
    char buffer[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double.
    // 2.3 gives "2.3e+00", hence digits "23", exponent 0 and a scale of -1.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    const std::string_view exponentText = text.substr(e + 1);
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                    exponentText.data() + exponentText.size(), exponent);
    // value = digits × 10^scale
    int scale = exponent - static_cast<int>(digits.size()) + 1;
    // The sum is the number of digits before the decimal point, so values from 1e34 up are refused
    // before any power is built.
    if (scale + static_cast<int>(digits.size()) > 34) refuseTooLarge();
    if (scale < -kMostDecimals) {
        // Keep kMostDecimals places, a dropped half going up.
        const int keep = static_cast<int>(digits.size()) + scale + kMostDecimals;
        // The first digit lies beyond the thirteenth place, so the value is less than half of the
        // last kept place.
        if (keep < 0) return {};
        const bool up = keep < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        // With keep at 0 the string is empty here and becomes "1": 0.0000000000006 turns into one
        // unit of the twelfth place. Without the carry it stays empty and the result is 0.
        if (up) incrementDigits(digits);
        if (digits.empty()) return {};
        scale = -kMostDecimals;
    }
    Whole numerator = 0;
    for (char c : digits) numerator = add(multiply(numerator, 10), c - '0');
    // The sign comes back after the rounding, so a dropped half moves a negative value away from
    // zero, unlike in roundedHalfUp.
    if (value < 0) numerator = -numerator;
    return scale >= 0 ? ratio(multiply(numerator, powerOfTen(scale)), 1) : ratio(numerator, powerOfTen(-scale));
}

ExactDecimal ExactDecimal::roundedHalfUp() const { return roundedHalfUp(0); }

ExactDecimal ExactDecimal::roundedHalfUp(int decimals) const {
    const Whole scale = powerOfTen(decimals);
    // floor(x × scale + 1/2) = floor((2 × n × scale + d) / (2 × d))
    const Whole twice = multiply(denominator_, 2);
    // For 87.45, held as 1749/20, at one place: (1749 × 10 × 2 + 20) / 40 = 875 steps of a tenth,
    // or 87.5. For -1/2 at no places: (-2 + 2) / 4 = 0.
    const Whole steps = floorDivide(add(multiply(multiply(numerator_, scale), 2), denominator_), twice);
    return ratio(steps, scale);
}

double ExactDecimal::toDouble() const {
    // Up to this bound rest × 10 in the loop below stays under 2^124; a larger denominator could
    // overflow it, so the parts are divided as long doubles instead.
    if (denominator_ > (Whole{1} << 120)) {
        return static_cast<double>(static_cast<long double>(numerator_) / static_cast<long double>(denominator_));
    }
    // The exact decimal digits (forty places for a fraction that does not end), read back by the
    // correctly rounding parser.
    const Whole whole = numerator_ / denominator_;
    Whole rest = magnitude(numerator_ % denominator_);
    std::string text = wholeText(magnitude(whole));
    if (rest != 0) {
        text += '.';
        for (int place = 0; place < 40 && rest != 0; ++place) {
            rest *= 10;
            text += static_cast<char>('0' + static_cast<int>(rest / denominator_));
            rest %= denominator_;
        }
    }
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    // The sign is taken from the numerator because the whole part of a value such as -2/5 is 0 and
    // has lost it.
    return numerator_ < 0 ? -value : value;
}

std::int64_t ExactDecimal::toInt64() const {
    if (!isWhole() || numerator_ > INT64_MAX || numerator_ < INT64_MIN) refuseTooLarge();
    return static_cast<std::int64_t>(numerator_);
}

std::string ExactDecimal::fixedText(int decimals) const {
    const ExactDecimal rounded = roundedHalfUp(decimals);
    // The rounded denominator divides 10^decimals, so this division is exact: -13/4 at two places
    // gives -13 × 25 = -325 steps.
    const Whole steps = rounded.numerator_ * (powerOfTen(decimals) / rounded.denominator_);
    std::string digits = wholeText(magnitude(steps));
    // Pads until one digit stands before the point: 5 steps at two places become "005", then
    // "0.05".
    if (digits.size() <= static_cast<std::size_t>(decimals)) {
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    }
    if (decimals > 0) digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    // The sign follows the rounded steps, so -0.04 at one place reads "0.0" without a minus.
    return steps < 0 ? "-" + digits : digits;
}

ExactDecimal operator+(const ExactDecimal& a, const ExactDecimal& b) {
    if (a.denominator_ == b.denominator_) return ExactDecimal::ratio(add(a.numerator_, b.numerator_), a.denominator_);
    // Uses the least common denominator to keep the parts small: 1/6 + 1/4 has common 2 and
    // factors 2 and 3, giving 5/12.
    const Whole common = greatestCommonDivisor(a.denominator_, b.denominator_);
    const Whole aFactor = b.denominator_ / common;
    const Whole bFactor = a.denominator_ / common;
    return ExactDecimal::ratio(add(multiply(a.numerator_, aFactor), multiply(b.numerator_, bFactor)),
                               multiply(a.denominator_, aFactor));
}

ExactDecimal ExactDecimal::operator-() const {
    ExactDecimal negated = *this;
    negated.numerator_ = multiply(numerator_, -1);
    return negated;
}

ExactDecimal operator-(const ExactDecimal& a, const ExactDecimal& b) { return a + (-b); }

ExactDecimal operator*(const ExactDecimal& a, const ExactDecimal& b) {
    // Cross reduction first keeps the parts small.
    const Whole left = greatestCommonDivisor(a.numerator_, b.denominator_);
    const Whole right = greatestCommonDivisor(b.numerator_, a.denominator_);
    const Whole l = left == 0 ? 1 : left;
    const Whole r = right == 0 ? 1 : right;
    // 44500 × 23/10 is reduced by 10 beforehand to 4450 × 23.
    return ExactDecimal::ratio(multiply(a.numerator_ / l, b.numerator_ / r),
                               multiply(a.denominator_ / r, b.denominator_ / l));
}

ExactDecimal operator/(const ExactDecimal& a, const ExactDecimal& b) {
    if (b.numerator_ == 0) throw AppError("Calcul impossible : division par zéro.");
    // ratio also moves the sign up when b is negative, as the reciprocal then has a negative
    // denominator.
    return a * ExactDecimal::ratio(b.denominator_, b.numerator_);
}

std::strong_ordering operator<=>(const ExactDecimal& a, const ExactDecimal& b) {
    // Whole parts first, then the remainders through their reciprocals, so that no product of
    // the parts is ever needed and nothing can overflow.
    Whole an = a.numerator_, ad = a.denominator_, bn = b.numerator_, bd = b.denominator_;
    bool reversed = false;
    while (true) {
        const Whole aWhole = floorDivide(an, ad);
        const Whole bWhole = floorDivide(bn, bd);
        if (aWhole != bWhole) {
            const auto order = aWhole <=> bWhole;
            // Comparing 0 with an ordering swaps less and greater. For 1/3 against 1/2 the second
            // round compares 3 with 2, and the reversal turns greater into less.
            return reversed ? 0 <=> order : order;
        }
        const Whole aRest = an - aWhole * ad;  // 0 <= rest < denominator
        const Whole bRest = bn - bWhole * bd;
        // A side without a rest equals its whole part, so it is the smaller one, or equal if both
        // have none. The rests shrink each round as in Euclid's algorithm, so the loop ends.
        if (aRest == 0 || bRest == 0) {
            const auto order = aRest <=> bRest;
            return reversed ? 0 <=> order : order;
        }
        // aRest/ad against bRest/bd is the reverse of ad/aRest against bd/bRest.
        an = ad;
        ad = aRest;
        bn = bd;
        bd = bRest;
        reversed = !reversed;
    }
}

std::ostream& operator<<(std::ostream& out, const ExactDecimal& value) {
    // A fraction ends in decimals when its denominator has no prime factor other than 2 and 5.
    Whole rest = value.denominator_;
    int twos = 0, fives = 0;
    while (rest % 2 == 0) rest /= 2, ++twos;
    while (rest % 5 == 0) rest /= 5, ++fives;
    // The larger count is the number of places needed: 40 is 2 × 2 × 2 × 5, so 1/40 takes three
    // and prints as 0.025.
    if (rest == 1) return out << value.fixedText(std::max(twos, fives));
    return out << wholeText(value.numerator_) << '/' << wholeText(value.denominator_);
}

ExactDecimal percentOf(const ExactDecimal& base, const ExactDecimal& percent) { return base * percent / 100; }

}  // namespace tavelune::school
