/*
 * Applies the page's white-space rules to UTF-8 text one code point at a time. Each walk advances
 * by the length utf8::codePointAt reports, so ill-formed bytes are stepped over and count as
 * ordinary characters rather than blanks.
 */
#include "shell/text/page_text.hpp"

#include "shell/text/utf8.hpp"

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

std::size_t pageWhiteSpaceAt(std::string_view text, std::size_t at) {
    // codePointAt needs a byte to read, so the end is ruled out first; this 0 also stops the
    // leading trim on an all-blank text.
    if (at >= text.size()) return 0;
    const utf8::CodePoint next = utf8::codePointAt(text, at);
    return next.wellFormed && isPageWhiteSpace(next.value) ? next.length : 0;
}

std::string_view trimmedOfBlanks(std::string_view text) {
    std::size_t begin = 0;
    while (const std::size_t blank = pageWhiteSpaceAt(text, begin)) begin += blank;
    std::size_t end = begin;  // just past the last character that is not white space
    // Inner blanks survive because end jumps past them at the next other character: for " a b "
    // begin is 1 and end moves to 2, then 4, giving "a b".
    for (std::size_t at = begin; at < text.size();) {
        const utf8::CodePoint next = utf8::codePointAt(text, at);
        at += next.length;
        if (!next.wellFormed || !isPageWhiteSpace(next.value)) end = at;
    }
    return text.substr(begin, end - begin);
}

std::string trimBlanks(std::string_view text) { return std::string(trimmedOfBlanks(text)); }

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) at += utf8::codePointAt(text, at).length;
    return count;
}

}  // namespace tavelune::shell
