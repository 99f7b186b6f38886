#include "shell/text/lower_case.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tavelune::shell {
namespace {

// What the page's toLowerCase gives for the same texts.
TEST(LowerCaseTest, LowersAsThePageDoes) {
    const struct {
        const char* text;
        const char* lower;
    } cases[] = {
        {"", ""},
        {"RAKOTO Hery", "rakoto hery"},
        {"ÉLÈVE Œuvre Ÿves ÇA", "élève œuvre ÿves ça"},
        {"M-2024 D’ARC", "m-2024 d’arc"},
        {"ΟΔΟΣ Σ", "οδο\xCF\x82 \xCF\x83"},  // final sigma at a word's end only
        {"İ", "i\xCC\x87"},              // dotted capital I: i and a combining dot
        {"ǅ ß", "ǆ ß"},
    };
    for (const auto& c : cases) EXPECT_EQ(lowerCase(c.text), c.lower) << c.text;
}

// A text of Latin-1 characters is lowered as the full rules lower it: the same text followed by
// "Ā" (beyond Latin-1, so lowered by those rules as a whole) gives the same, followed by "ā".
TEST(LowerCaseTest, LatinOneTextsLowerAsByTheFullRules) {
    const auto utf8 = [](unsigned point) {
        if (point < 0x80) return std::string(1, static_cast<char>(point));
        return std::string{static_cast<char>(0xC0 | (point >> 6)), static_cast<char>(0x80 | (point & 0x3F))};
    };
    for (unsigned point = 0; point < 0x100; ++point) {
        const std::string text = utf8(point);
        EXPECT_EQ(lowerCase(text) + "ā", lowerCase(text + "Ā")) << point;
    }
    std::mt19937 random(14);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int length = static_cast<int>(random() % 12); length > 0; --length) text += utf8(random() % 0x100);
        EXPECT_EQ(lowerCase(text) + "ā", lowerCase(text + "Ā")) << text;
    }
}

TEST(LowerCaseTest, TextThatIsNotUtf8ComesBackUnchanged) {
    EXPECT_EQ(lowerCase("ABC\xE9"), "ABC\xE9");
    EXPECT_EQ(lowerCase("\xC3"), "\xC3");
    EXPECT_EQ(lowerCase("AB\xC3"), "AB\xC3");
    EXPECT_EQ(lowerCase("\xC3\x41"), "\xC3\x41");
    EXPECT_EQ(lowerCase("\xC0\x80"), "\xC0\x80");  // an overlong NUL
}

}  // namespace
}  // namespace tavelune::shell
