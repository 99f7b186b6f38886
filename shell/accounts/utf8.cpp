/*
 * Converts between UTF-8 bytes and code points. decode reads a lead byte, gathers its continuation
 * bytes and checks the result before accepting it; encode picks one to four bytes from the size of
 * each code point. Malformed input does not stop decoding, but it comes back from encode as the
 * bytes of U+FFFD, not as the original bytes.
 */
#include "shell/accounts/utf8.hpp"

namespace tavelune::shell::utf8 {

std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = byte(i);
        // 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards would pass U+10FFFF, so
        // they get length 0, like a stray continuation byte.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                         : lead >= 0xF0 && lead < 0xF5   ? 4
                                                                         : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) valid = false;
            else c = (c << 6) | (byte(i + k) & 0x3F);
        }
        if (valid) {
            // Refuses overlong forms: E0 80 80 gives 0, below the 0x800 that three bytes must
            // reach.
            const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
            valid = c >= smallest && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        }
        if (valid) {
            out.push_back(c);
            i += length;
        } else {
            out.push_back(0xFFFD);
            // Only one byte is skipped, so a cut-off E2 82 gives two U+FFFD and a valid character
            // right after a bad byte is still read.
            ++i;
        }
    }
    return out;
}

// U+00E9 falls in the two-byte range: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
std::string encode(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace tavelune::shell::utf8
