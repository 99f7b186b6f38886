#pragma once
#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace tavelune::school {

// A number held exactly, as a fraction of two whole numbers in lowest terms, for every figure the
// school rounds or compares: amounts, percentages, grades, coefficients and what is made of them.
//
// A double comes in as the decimal it was written from (its shortest round-trip form, kept to
// kMostDecimals places), so a rate of 2.3 is 23/10 and 2.3 % of 44,500 is exactly 1,023.5. Sums,
// products and quotients stay exact; a quotient such as an average of 37/3 stays a fraction, so
// two averages are equal only when they are the same number. A figure that would not fit in 128
// bits is refused with a French message rather than rounded silently.
class ExactDecimal {
public:
    using Whole = __int128;

    // Decimal places kept from a double: far beyond any amount, rate or grade the school types,
    // short enough that the noise of binary sums (0.30000000000000004) falls away.
    static constexpr int kMostDecimals = 12;

    constexpr ExactDecimal() = default;
    // Whole numbers read as they are.
    template <std::integral Integer>
    constexpr ExactDecimal(Integer whole) : numerator_(whole) {}  // NOLINT(google-explicit-constructor)
    // Say fromDouble, so that no binary value slips in unread.
    template <std::floating_point Binary>
    ExactDecimal(Binary) = delete;

    // The decimal the double stands for; a value that is not finite counts as 0.
    static ExactDecimal fromDouble(double value);
    // numerator / denominator; a zero denominator is refused.
    static ExactDecimal ratio(Whole numerator, Whole denominator);

    Whole numerator() const { return numerator_; }
    Whole denominator() const { return denominator_; }
    bool isWhole() const { return denominator_ == 1; }
    bool isZero() const { return numerator_ == 0; }

    // The nearest whole number, a value exactly halfway going up (1023.5 → 1024, -0.5 → 0).
    ExactDecimal roundedHalfUp() const;
    // The same at `decimals` places (87.45 → 87.5 at one place).
    ExactDecimal roundedHalfUp(int decimals) const;

    // The nearest double: a decimal such as 1023.5 or 12.4 comes out as the double that reads so.
    double toDouble() const;
    // A whole value as a 64-bit integer; refused when it is not whole or does not fit.
    std::int64_t toInt64() const;
    // Rounded half up to `decimals` places and written with exactly that many after a point:
    // "87.5", "100.0", "-3.25".
    std::string fixedText(int decimals) const;

    friend ExactDecimal operator+(const ExactDecimal& a, const ExactDecimal& b);
    friend ExactDecimal operator-(const ExactDecimal& a, const ExactDecimal& b);
    friend ExactDecimal operator*(const ExactDecimal& a, const ExactDecimal& b);
    friend ExactDecimal operator/(const ExactDecimal& a, const ExactDecimal& b);
    ExactDecimal operator-() const;
    ExactDecimal& operator+=(const ExactDecimal& other) { return *this = *this + other; }
    ExactDecimal& operator-=(const ExactDecimal& other) { return *this = *this - other; }

    // Both sides are in lowest terms, so equal values have equal parts.
    friend bool operator==(const ExactDecimal&, const ExactDecimal&) = default;
    friend std::strong_ordering operator<=>(const ExactDecimal& a, const ExactDecimal& b);

    // For test messages: "1023.5", "-12", or "37/3" when the value has no finite decimal form.
    friend std::ostream& operator<<(std::ostream& out, const ExactDecimal& value);

private:
    Whole numerator_ = 0;
    Whole denominator_ = 1;  // always positive
};

// The percentage `percent` of `base` (base × percent ÷ 100), exact.
ExactDecimal percentOf(const ExactDecimal& base, const ExactDecimal& percent);

}  // namespace tavelune::school
