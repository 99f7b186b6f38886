/*
 * Decomposes a text with ICU, then filters it twice by code point, with the lowering of case in
 * between. Decomposition must come first: a composed É is one code point that the mark filter
 * would keep, but split into E and U+0301 it loses the mark and ends as "e".
 */
#include "shell/accounts/answer_normalization.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <stdexcept>

#include "shell/text/page_text.hpp"

namespace tavelune::shell {
namespace {

bool isCombiningMark(UChar32 c) { return c >= 0x0300 && c <= 0x036F; }

// The normalizer belongs to ICU and must not be deleted. A failure throws, so no partly treated
// answer gets hashed.
icu::UnicodeString canonicalDecomposition(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposed;
    if (U_SUCCESS(status)) {
        decomposed = nfd->normalize(
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))), status);
    }
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU cannot decompose a text: ") + u_errorName(status));
    return decomposed;
}

// The code points of `text` that `keep` accepts.
template <typename Keep>
icu::UnicodeString kept(const icu::UnicodeString& text, Keep keep) {
    icu::UnicodeString out;
    // Steps by whole code points, so a surrogate pair is not split.
    for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (keep(c)) out.append(c);
    }
    return out;
}

}  // namespace

std::string normalizeAnswer(std::string_view text) {
    icu::UnicodeString unmarked = kept(canonicalDecomposition(text), [](UChar32 c) { return !isCombiningMark(c); });
    const icu::UnicodeString result =
        kept(unmarked.toLower(icu::Locale("fr")), [](UChar32 c) { return !isPageWhiteSpace(static_cast<char32_t>(c)); });
    std::string out;
    result.toUTF8String(out);
    return out;
}

}  // namespace tavelune::shell
