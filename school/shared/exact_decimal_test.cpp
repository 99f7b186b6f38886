/*
 * Checks ExactDecimal from reading a double to writing it back: rounding, ordering, arithmetic,
 * fixed text and refusals. Many expectations go through shown, so they exercise the stream output
 * along with the value. The others compare fractions, doubles or exceptions directly.
 */
#include "school/shared/exact_decimal.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

std::string shown(const ExactDecimal& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

ExactDecimal exact(double value) { return ExactDecimal::fromDouble(value); }

TEST(ExactDecimal, ReadsADoubleAsTheDecimalItWasWrittenFrom) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.3, "2.3"},
        {0.7, "0.7"},
        {0.1 + 0.2, "0.3"},  // binary noise beyond the twelfth place falls away
        {-12.45, "-12.45"},
        {44500, "44500"},
        {1e15, "1000000000000000"},
        {0.000000000000400, "0"},
        {0.000000000000600, "0.000000000001"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(exact(c.value)), c.text) << c.value;
    // Compares the fraction itself, so the reading is checked without relying on the printed form.
    EXPECT_EQ(exact(2.3), ExactDecimal::ratio(23, 10));
}

TEST(ExactDecimal, PercentagesOfOneDecimalComeOutExact) {
    // 20470/20 is deliberately not in lowest terms; ratio reduces it to 2047/2, the form the
    // computed value has.
    EXPECT_EQ(percentOf(44500, exact(2.3)), ExactDecimal::ratio(20470, 20));
    EXPECT_EQ(shown(percentOf(44500, exact(2.3))), "1023.5");
    EXPECT_EQ(shown(percentOf(44500, exact(0.7))), "311.5");
    // What binary arithmetic gives for the same products: just under the half.
    EXPECT_LT(44500 * 2.3 / 100, 1023.5);
    EXPECT_LT(44500 * 0.7 / 100, 311.5);
}

TEST(ExactDecimal, RoundsHalvesUpward) {
    // 20469/20 is 1023.45 and must give 1023: rounding first to 1023.5 and then to a whole number
    // would wrongly give 1024. The negative rows show halves going toward plus infinity, -3/2 to
    // -1.
    const struct {
        ExactDecimal value;
        int decimals;
        const char* rounded;
    } cases[] = {
        {ExactDecimal::ratio(2047, 2), 0, "1024"},
        {ExactDecimal::ratio(623, 2), 0, "312"},
        {ExactDecimal::ratio(20469, 20), 0, "1023"},
        {ExactDecimal::ratio(-1, 2), 0, "0"},
        {ExactDecimal::ratio(-3, 2), 0, "-1"},
        {ExactDecimal::ratio(-7, 10), 0, "-1"},
        {exact(87.45), 1, "87.5"},
        {exact(87.44), 1, "87.4"},
        {ExactDecimal::ratio(37, 3), 2, "12.33"},
        {ExactDecimal::ratio(1, 8), 2, "0.13"},
        {12, 3, "12"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.value.roundedHalfUp(c.decimals)), c.rounded) << c.value;
}

TEST(ExactDecimal, OrdersAndComparesTheExactValues) {
    // 13.7 + 11.1 and 12.4 + 12.4 are both 24.8, although their binary sums differ.
    ASSERT_NE(13.7 + 11.1, 12.4 + 12.4);
    EXPECT_EQ(exact(13.7) + exact(11.1), exact(12.4) + exact(12.4));
    EXPECT_EQ((exact(13.7) + exact(11.1)) / 2, exact(12.4));

    EXPECT_LT(ExactDecimal::ratio(1, 3), ExactDecimal::ratio(1, 2));
    // Both floors are -1, so the rests 2/3 and 1/2 decide.
    EXPECT_GT(ExactDecimal::ratio(-1, 3), ExactDecimal::ratio(-1, 2));
    // The reciprocals both have whole part 3, and only the rest of 1 on the left separates them,
    // so this needs a second round of the comparison.
    EXPECT_LT(ExactDecimal::ratio(333333333333, 1000000000000), ExactDecimal::ratio(1, 3));
    EXPECT_GT(ExactDecimal::ratio(350001, 1), 350000);
    EXPECT_EQ(ExactDecimal::ratio(6, 4), ExactDecimal::ratio(3, 2));
    // Parts far too large for any product between them still compare.
    const ExactDecimal::Whole huge = ExactDecimal::Whole{1} << 120;
    // Cross multiplying would need about 240 bits. Here the whole parts first differ in the third
    // round, as huge - 1 against huge.
    EXPECT_LT(ExactDecimal::ratio(huge - 1, huge), ExactDecimal::ratio(huge, huge + 1));
}

TEST(ExactDecimal, ArithmeticStaysExact) {
    EXPECT_EQ(shown(exact(0.1) + exact(0.2)), "0.3");
    EXPECT_EQ(shown(exact(1.5) * exact(1.5)), "2.25");
    EXPECT_EQ(shown(ExactDecimal(37) / 3), "37/3");
    EXPECT_EQ(shown(exact(1000000) - exact(0.01)), "999999.99");
    EXPECT_EQ(-ExactDecimal::ratio(1, 2), ExactDecimal::ratio(-1, 2));
    // The 0 converts to an ExactDecimal first, so this reaches the operator's own check and not an
    // integer division.
    EXPECT_THROW(ExactDecimal(1) / 0, AppError);
    EXPECT_THROW(ExactDecimal::ratio(1, 0), AppError);
}

TEST(ExactDecimal, ComesBackAsTheDoubleThatReadsTheSame) {
    EXPECT_EQ(ExactDecimal::ratio(2047, 2).toDouble(), 1023.5);
    EXPECT_EQ((exact(13.7) + exact(11.1)).toDouble(), 24.8);
    EXPECT_EQ(ExactDecimal::ratio(-124, 10).toDouble(), -12.4);
    EXPECT_EQ(ExactDecimal::ratio(37, 3).toDouble(), 37.0 / 3);
    // 2^53 + 1 lies halfway between two doubles, and the parser picks the even one, 2^53.
    EXPECT_EQ(ExactDecimal(9007199254740993LL).toDouble(), 9007199254740992.0);
    EXPECT_EQ(ExactDecimal(1024).toInt64(), 1024);
    EXPECT_THROW(ExactDecimal::ratio(1, 2).toInt64(), AppError);
}

TEST(ExactDecimal, WritesAFixedNumberOfDecimals) {
    EXPECT_EQ(ExactDecimal::ratio(875, 10).fixedText(1), "87.5");
    EXPECT_EQ(ExactDecimal(100).fixedText(1), "100.0");
    // 0.025 and, further down, -0.04 both round to zero steps; the second must not print as
    // "-0.0".
    EXPECT_EQ(ExactDecimal::ratio(1, 40).fixedText(1), "0.0");
    EXPECT_EQ(ExactDecimal::ratio(-13, 4).fixedText(2), "-3.25");
    EXPECT_EQ(ExactDecimal::ratio(-1, 25).fixedText(1), "0.0");
    EXPECT_EQ(ExactDecimal(7).fixedText(0), "7");
}

TEST(ExactDecimal, RefusesFiguresBeyondItsPrecisionInFrench) {
    EXPECT_THROW(exact(1e300), AppError);
    // 2^100 fits, but its square, 2^200, does not, and with denominators of 1 no cross reduction
    // can help.
    const ExactDecimal big = ExactDecimal::ratio(ExactDecimal::Whole{1} << 100, 1);
    // Caught by hand rather than with EXPECT_THROW, because the message is checked too.
    try {
        (void)(big * big);
        FAIL() << "the product fits nowhere";
    } catch (const AppError& e) {
        EXPECT_EQ(std::string(e.what()), "Calcul impossible : un montant dépasse la précision des calculs exacts.");
    }
}

}  // namespace
}  // namespace tavelune::school
