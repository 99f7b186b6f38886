#include "shell/text/lower_case.hpp"
#include "shell/text/utf8.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <optional>

namespace tavelune::shell {
namespace {

// A text of ASCII and Latin-1 characters only (most names, classes and matricules) is lowered
// byte by byte: in that range Unicode lowers A–Z, and À–Þ but × to the letter 32 places on, and
// changes nothing else. Nothing for any other text.
std::optional<std::string> lowerLatin1(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 0x20);
            continue;
        }
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= out.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(out[i + 1]);
        if (next < 0x80 || next > 0xBF) return std::nullopt;
        if (c == 0xC3 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 0x20);
        ++i;
    }
    return out;
}

}  // namespace

std::string lowerCase(std::string_view text) {
    if (auto lowered = lowerLatin1(text)) return std::move(*lowered);
    if (!utf8::isWellFormed(text)) return std::string(text);
    icu::UnicodeString chars = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::string out;
    chars.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace tavelune::shell
