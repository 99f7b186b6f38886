/*
 * Works on decoded code points instead of UTF-8 bytes, so that a no-break space is trimmed whole
 * and É counts as one character.
 */
#include "shell/accounts/page_text.hpp"

#include "shell/accounts/utf8.hpp"

namespace tavelune::shell {

bool isPageWhiteSpace(char32_t c) {
    switch (c) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020:
        case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
        case 0x3000: case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// For a text of blanks only, the first loop reaches the end and the result is empty. Blanks inside
// the text stay.
std::string trimBlanks(std::string_view text) {
    const std::u32string chars = utf8::decode(text);
    std::size_t begin = 0, end = chars.size();
    while (begin < end && isPageWhiteSpace(chars[begin])) ++begin;
    while (end > begin && isPageWhiteSpace(chars[end - 1])) --end;
    return utf8::encode(std::u32string_view(chars).substr(begin, end - begin));
}

std::size_t characterCount(std::string_view text) { return utf8::decode(text).size(); }

}  // namespace tavelune::shell
