#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tavelune::shell::utf8 {

// The code point that starts at byte `at` and how many bytes it takes. An ill-formed part is one
// maximal run of bytes that starts no valid sequence; it reads as U+FFFD and is not well formed.
struct CodePoint {
    char32_t value;
    std::size_t length;
    bool wellFormed;
};
CodePoint codePointAt(std::string_view text, std::size_t at);

// True when every byte belongs to a valid UTF-8 sequence.
bool isWellFormed(std::string_view text);

// Code points of a UTF-8 text. Ill-formed bytes read as U+FFFD, one for each maximal ill-formed
// part, as the web view's own text decoding reads them.
std::u32string decode(std::string_view text);
// A code point that no UTF-8 can carry (a surrogate, beyond U+10FFFF) is written as U+FFFD.
std::string encode(std::u32string_view chars);

// The same over wide characters (UTF-32, or UTF-16 where wchar_t has 16 bits), for the standard
// library's wide regular expressions, which count characters rather than bytes.
std::wstring toWide(std::string_view text);
std::string fromWide(std::wstring_view text);

}  // namespace tavelune::shell::utf8
