/*
 * Converts between UTF-8, code points and wide strings with ICU's macros. Decoding puts U+FFFD in
 * place of each ill-formed part, and encoding does so for surrogates and values out of range, so
 * bad input is replaced rather than reported. codePointAt and isWellFormed serve callers that must
 * tell broken bytes from a real U+FFFD.
 */
#include "shell/text/utf8.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace tavelune::shell::utf8 {
namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// A char32_t above 0x7FFFFFFF arrives here negative after the cast, hence the lower bound.
bool isScalarValue(UChar32 c) { return c >= 0 && c <= 0x10FFFF && !U_IS_SURROGATE(c); }

template <typename Out>
void forEachCodePoint(std::string_view text, Out&& out) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        // The macro moves i past at least one byte, even on ill-formed input, so the loop ends.
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        out(c);
    }
}

void append(std::string& out, UChar32 c) {
    // U8_APPEND_UNSAFE checks nothing, so this must come first: 0xD800 becomes U+FFFD and is
    // written as EF BF BD.
    if (!isScalarValue(c)) c = kReplacement;
    char units[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(units, length, c);
    out.append(units, static_cast<std::size_t>(length));
}

}  // namespace

// at must lie inside text, as U8_NEXT reads that byte without checking. An ill-formed part yields
// U+FFFD with wellFormed false and a length of at least 1, so a caller's walk still advances.
CodePoint codePointAt(std::string_view text, std::size_t at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto next = static_cast<std::int32_t>(at);
    UChar32 c;
    U8_NEXT(bytes, next, static_cast<std::int32_t>(text.size()), c);
    return {c < 0 ? static_cast<char32_t>(kReplacement) : static_cast<char32_t>(c), static_cast<std::size_t>(next) - at,
            c >= 0};
}

std::u32string decode(std::string_view text) {
    std::u32string out;
    // A code point takes at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    forEachCodePoint(text, [&](UChar32 c) { out.push_back(static_cast<char32_t>(c)); });
    return out;
}

std::string encode(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) append(out, static_cast<UChar32>(c));
    return out;
}

std::wstring toWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](UChar32 c) {
        if constexpr (sizeof(wchar_t) >= 4) {
            out.push_back(static_cast<wchar_t>(c));
        } else {
            // UTF-16 needs two units above U+FFFF: U+1F600 becomes D83D DE00.
            if (U_IS_SUPPLEMENTARY(c)) {
                out.push_back(static_cast<wchar_t>(U16_LEAD(c)));
                out.push_back(static_cast<wchar_t>(U16_TRAIL(c)));
            } else {
                out.push_back(static_cast<wchar_t>(c));
            }
        }
    });
    return out;
}

std::string fromWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    if constexpr (sizeof(wchar_t) >= 4) {
        for (wchar_t c : text) append(out, static_cast<UChar32>(c));
    } else {
        const auto* units = reinterpret_cast<const UChar*>(text.data());
        const auto length = static_cast<std::int32_t>(text.size());
        for (std::int32_t i = 0; i < length;) {
            UChar32 c;
            U16_NEXT(units, i, length, c);  // a lone surrogate stays itself and is replaced below
            append(out, c);
        }
    }
    return out;
}

bool isWellFormed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT reports an ill-formed sequence as a negative c, which no real character, U+FFFD
        // included, can produce.
        if (c < 0) return false;
    }
    return true;
}

}  // namespace tavelune::shell::utf8
