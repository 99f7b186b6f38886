#include "shell/text/lower_case.hpp"

#include <gtest/gtest.h>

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

TEST(LowerCaseTest, TextThatIsNotUtf8ComesBackUnchanged) {
    EXPECT_EQ(lowerCase("ABC\xE9"), "ABC\xE9");
    EXPECT_EQ(lowerCase("\xC3"), "\xC3");
}

}  // namespace
}  // namespace tavelune::shell
