/*
 * Pins down which characters the trim functions drop, how blanks are measured in bytes and how
 * text is counted in code points, with ill-formed and empty input among the cases.
 */
#include "shell/text/page_text.hpp"

#include <gtest/gtest.h>

namespace tavelune::shell {
namespace {

TEST(PageTextTest, TrimRemovesEveryPageWhiteSpaceAtBothEndsOnly) {
    // The two inner spaces stay, while blanks of one, two and three bytes go from the ends.
    EXPECT_EQ(trimBlanks("\xC2\xA0\t rasoa  be\xE2\x80\xAF\xE3\x80\x80\n"), "rasoa  be");
    EXPECT_EQ(trimBlanks(" \xEF\xBB\xBF "), "");
    EXPECT_EQ(trimBlanks("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // a zero-width space is not white space
}

TEST(PageTextTest, LengthsCountCharactersNotBytes) {
    EXPECT_EQ(characterCount("Éla"), 3u);
    EXPECT_EQ(characterCount("e\xCC\x81"), 2u);  // as typed: a letter and its mark
    EXPECT_EQ(characterCount(""), 0u);
}

TEST(PageTextTest, TrimsWhatThePageTrims) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  6e A  ", "6e A"},
        {"\t\n 2025–2026\r", "2025–2026"},
        {"\u00a0\u202f\u3000Élève\ufeff\u2003", "Élève"},
        {"a \u00a0 b", "a \u00a0 b"},
        {"   ", ""},
        {"", ""},
        {"\xff x \xff", "\xff x \xff"},  // stray bytes are not blanks
    };
    // A \xFF at either end shields the space next to it, since trimming stops at the first
    // character that is not blank.
    for (const auto& c : cases) EXPECT_EQ(trimBlanks(c.in), c.out) << c.in;
    EXPECT_TRUE(isBlank(" \u00a0\t"));
    EXPECT_FALSE(isBlank(" . "));
}

TEST(PageTextTest, WhiteSpaceAtGivesTheLengthOfOneCharacter) {
    EXPECT_EQ(pageWhiteSpaceAt(" x", 0), 1u);
    // U+202F takes three bytes in UTF-8, hence 3 at its first byte.
    EXPECT_EQ(pageWhiteSpaceAt("x\u202f", 1), 3u);
    EXPECT_EQ(pageWhiteSpaceAt("x\u202f", 0), 0u);
    EXPECT_EQ(pageWhiteSpaceAt("\xE2\x80", 0), 0u);  // a cut sequence is no space
    EXPECT_EQ(pageWhiteSpaceAt("", 0), 0u);
    EXPECT_EQ(trimmedOfBlanks("\u00a0 12 000\ufeff"), "12 000");
}

}  // namespace
}  // namespace tavelune::shell
