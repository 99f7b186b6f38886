#include "shell/text/utf8.hpp"

#include <gtest/gtest.h>

namespace tavelune::shell::utf8 {
namespace {

TEST(Utf8Test, DecodesAndEncodesEveryLength) {
    const std::string text = "a\xC3\xA9\xE2\x80\x99\xF0\x9F\x98\x80";  // a é ’ 😀
    EXPECT_EQ(decode(text), U"a\u00E9\u2019\U0001F600");
    EXPECT_EQ(encode(decode(text)), text);
    EXPECT_EQ(fromWide(toWide(text)), text);
    EXPECT_EQ(toWide(text).size(), sizeof(wchar_t) >= 4 ? 4u : 5u);
    EXPECT_EQ(decode(""), U"");
}

// Each maximal ill-formed part reads as one U+FFFD, as the web view's text decoding reads it.
TEST(Utf8Test, IllFormedBytesReadAsReplacementCharacters) {
    const struct {
        const char* bytes;
        std::u32string chars;
    } cases[] = {
        {"caf\xE9", U"caf\uFFFD"},                       // Latin-1
        {"\xE9t\xE9", U"\uFFFDt\uFFFD"},
        {"cut \xC3", U"cut \uFFFD"},                     // cut at the end
        {"\xE2\x82" "A", U"\uFFFDA"},                    // cut in the middle
        {"\xC0\xAF", U"\uFFFD\uFFFD"},                   // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},         // a surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xFF\xFE", U"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.chars) << c.bytes;
        EXPECT_EQ(fromWide(toWide(c.bytes)), encode(c.chars)) << c.bytes;
    }
}

TEST(Utf8Test, CodePointsNoUtf8CarriesAreWrittenAsReplacementCharacters) {
    EXPECT_EQ(encode(std::u32string{U'a', char32_t(0xD800), char32_t(0x110000)}), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(fromWide(std::wstring{L'a', static_cast<wchar_t>(0xDC00)}), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tavelune::shell::utf8
