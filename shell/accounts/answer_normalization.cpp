#include "shell/accounts/answer_normalization.hpp"

#include <glib.h>

#include <memory>

#include "shell/accounts/page_text.hpp"
#include "shell/accounts/utf8.hpp"

namespace tavelune::shell {
namespace {

std::string canonicalDecomposition(std::string_view text) {
    std::unique_ptr<gchar, decltype(&g_free)> decomposed(
        g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFD), g_free);
    // Only text that is not UTF-8 fails; it is taken as it is.
    return decomposed ? std::string(decomposed.get()) : std::string(text);
}

bool isCombiningMark(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

bool isCased(char32_t c) {
    return g_unichar_isupper(c) || g_unichar_islower(c) || g_unichar_istitle(c) || (c >= 0x2160 && c <= 0x217F) ||
           (c >= 0x24B6 && c <= 0x24E9);
}

bool isCaseIgnorable(char32_t c) {
    switch (g_unichar_type(c)) {
        case G_UNICODE_NON_SPACING_MARK:
        case G_UNICODE_ENCLOSING_MARK:
        case G_UNICODE_FORMAT:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_MODIFIER_SYMBOL: return true;
        default: break;
    }
    switch (c) {
        case 0x0027: case 0x002E: case 0x003A: case 0x00B7: case 0x0387: case 0x055F: case 0x05F4:
        case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52: case 0xFE55:
        case 0xFF07: case 0xFF0E: case 0xFF1A:
            return true;
        default: return false;
    }
}

// Capital sigma ends a word (and becomes ς) when a cased letter comes before it and none after
// it, case-ignorable characters between them skipped.
bool isFinalSigma(const std::u32string& chars, std::size_t at) {
    std::size_t i = at;
    bool casedBefore = false;
    while (i > 0) {
        const char32_t c = chars[--i];
        if (isCaseIgnorable(c)) continue;
        casedBefore = isCased(c);
        break;
    }
    if (!casedBefore) return false;
    for (std::size_t j = at + 1; j < chars.size(); ++j) {
        if (isCaseIgnorable(chars[j])) continue;
        return !isCased(chars[j]);
    }
    return true;
}

// The letters with a lower case that are not filed as capital letters: Roman numerals and circled
// Latin capitals.
char32_t lowerOfSymbolLetter(char32_t c) {
    if (c >= 0x2160 && c <= 0x216F) return c + 0x10;
    if (c >= 0x24B6 && c <= 0x24CF) return c + 0x1A;
    return static_cast<char32_t>(g_unichar_tolower(c));
}

// Full lower-casing outside the Turkish and Lithuanian rules: after canonical decomposition the
// only mapping that differs from the one-to-one table is the final sigma.
std::u32string lowerCase(const std::u32string& chars) {
    std::u32string out;
    out.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == 0x03A3) out.push_back(isFinalSigma(chars, i) ? 0x03C2 : 0x03C3);
        else if (c == 0x0130) out.append(U"i\u0307");
        else out.push_back(lowerOfSymbolLetter(c));
    }
    return out;
}

}  // namespace

std::string normalizeAnswer(std::string_view text) {
    std::u32string unmarked;
    for (char32_t c : utf8::decode(canonicalDecomposition(text))) {
        if (!isCombiningMark(c)) unmarked.push_back(c);
    }
    std::u32string result;
    for (char32_t c : lowerCase(unmarked)) {
        if (!isPageWhiteSpace(c)) result.push_back(c);
    }
    return utf8::encode(result);
}

}  // namespace tavelune::shell
