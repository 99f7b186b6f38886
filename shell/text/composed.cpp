/*
 * Turns UTF-8 text into NFC through ICU. composed() first asks isComposed(), which settles ASCII
 * without ICU and answers true for whatever cannot be normalized, so the caller then gets a plain
 * copy. Only text found to need a change reaches normalizeUTF8.
 */
#include "shell/text/composed.hpp"
#include "shell/text/utf8.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace tavelune::shell {
namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? instance : nullptr;
}

icu::StringPiece pieceOf(std::string_view text) {
    return icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()));
}

}  // namespace

bool isComposed(std::string_view text) {
    if (isAscii(text)) return true;
    const icu::Normalizer2* normalizer = nfc();
    // Answering true here makes composed() hand ill-formed text back byte for byte, and lets it
    // use nfc() without a null check.
    if (!normalizer || !utf8::isWellFormed(text)) return true;
    UErrorCode status = U_ZERO_ERROR;
    const bool normalized = normalizer->isNormalizedUTF8(pieceOf(text), status);
    return U_FAILURE(status) || normalized;
}

std::string composed(std::string_view text) {
    if (isComposed(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    nfc()->normalizeUTF8(0, pieceOf(text), sink, nullptr, status);
    // A failure may leave out partly filled, so the original is returned.
    if (U_FAILURE(status)) return std::string(text);
    return out;
}

}  // namespace tavelune::shell
