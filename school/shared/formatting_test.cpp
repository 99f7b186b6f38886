#include "school/shared/formatting.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

namespace tavelune::school {
namespace {

nlohmann::json sharedCases() {
    std::ifstream in(TAVELUNE_SOURCE_DIR "/tests/cases/numbers.json");
    EXPECT_TRUE(in.good()) << "tests/cases/numbers.json is missing";
    return nlohmann::json::parse(in).at("formatNumber");
}

// The page's formatNumber reads the same table (shell/kit/format.test.ts).
TEST(Formatting, FollowsTheSharedTableOfCases) {
    const nlohmann::json cases = sharedCases();
    ASSERT_GT(cases.size(), 40u);
    for (const auto& entry : cases) {
        const nlohmann::json& value = entry.at("value");
        const std::string expected = entry.at("expected");
        if (entry.contains("maxDecimals")) {
            EXPECT_EQ(formatNumber(value, entry.at("maxDecimals").get<int>()), expected) << entry.dump();
            continue;
        }
        EXPECT_EQ(formatNumber(value), expected) << entry.dump();
        EXPECT_EQ(formatAriary(value), expected + " Ar") << entry.dump();
        if (value.is_number()) {
            EXPECT_EQ(formatNumber(value.get<double>()), expected) << entry.dump();
            EXPECT_EQ(formatAriary(value.get<double>()), expected + " Ar") << entry.dump();
        }
    }
}

TEST(Formatting, NonFiniteNumbersCountAsZero) {
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity()), "0");
    EXPECT_EQ(formatNumber(-std::numeric_limits<double>::infinity()), "0");
    EXPECT_EQ(formatAriary(std::numeric_limits<double>::quiet_NaN()), "0 Ar");
}

TEST(Formatting, ReadsNumericTextsLikeThePage) {
    EXPECT_DOUBLE_EQ(numberFromText(" 1500.5 "), 1500.5);
    EXPECT_DOUBLE_EQ(numberFromText("0b101"), 5.0);
    EXPECT_DOUBLE_EQ(numberFromText("0o17"), 15.0);
    EXPECT_DOUBLE_EQ(numberFromText("1e-400"), 0.0);
    EXPECT_DOUBLE_EQ(numberFromText("0x"), 0.0);
    EXPECT_DOUBLE_EQ(numberFromText("1_000"), 0.0);
    EXPECT_DOUBLE_EQ(numberOrZero(nlohmann::json::array()), 0.0);
}

}  // namespace
}  // namespace tavelune::school
