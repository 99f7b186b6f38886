/*
 * Converts between UTF-8 and wide strings one code point at a time. fromUtf8 lets decodeAt read
 * and advance, then appendWide write; toUtf8 joins surrogate pairs where wchar_t is narrow, then
 * calls appendUtf8. Malformed input is replaced rather than refused, so a round trip does not
 * restore bad bytes.
 */
#include "school/screens/rates/wide_text.hpp"

#include <cstdint>

namespace tavelune::school {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point that starts at `i`, and where the next one starts.
char32_t decodeAt(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        // A stray continuation byte or an impossible lead uses up one byte, so decoding resumes at
        // the next.
        ++i;
        return kReplacement;
    }
    std::size_t k = 1;
    // Stops before a byte that does not continue the sequence, so C3 41 gives U+FFFD and then "A".
    // The complete C3 A9 gives (3 << 6) | 0x29 = U+00E9.
    for (; k < length && i + k < text.size() && isContinuation(static_cast<unsigned char>(text[i + k])); ++k) {
        value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (k < length) {  // cut short: the bytes read so far stand for one replacement character
        i += k;
        return kReplacement;
    }
    i += length;
    // Refuses overlong forms, values past Unicode's end and surrogates: E0 80 80 decodes to 0,
    // below 0x800.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
    return value;
}

void appendWide(std::wstring& out, char32_t c) {
    if constexpr (sizeof(wchar_t) >= 4) {
        out.push_back(static_cast<wchar_t>(c));
    } else if (c < 0x10000) {
        out.push_back(static_cast<wchar_t>(c));
    } else {
        // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    }
}

void appendUtf8(std::string& out, char32_t c) {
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

}  // namespace

std::wstring fromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    // decodeAt moves i on by at least one byte, so the loop ends without an increment of its own.
    for (std::size_t i = 0; i < text.size();) appendWide(out, decodeAt(text, i));
    return out;
}

std::string toUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) < 4) {
            // Drops the sign extension a signed 16-bit wchar_t would bring.
            c &= 0xFFFF;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
                const auto low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        // Catches surrogates left without a partner, which UTF-8 may not encode.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace tavelune::school
