#include "shell/text/lower_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace tavelune::shell {
namespace {

bool isWellFormedUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

std::string lowerCase(std::string_view text) {
    if (!isWellFormedUtf8(text)) return std::string(text);
    icu::UnicodeString chars = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::string out;
    chars.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace tavelune::shell
