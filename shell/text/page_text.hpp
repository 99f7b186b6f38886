#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tavelune::shell {

// Text rules as the page's script has always applied them (to account fields, to the names the
// screens trim), so that names and answers stored by earlier versions still match.

// White space as the script's trim and \s understand it: the white-space characters of the Unicode
// space separator category, tab, vertical tab, form feed, the byte order mark and the line ends.
bool isPageWhiteSpace(char32_t c);

// The length in bytes of the white-space character at byte `at`, 0 when there is none.
std::size_t pageWhiteSpaceAt(std::string_view text, std::size_t at);

// The text without leading and trailing white space; bytes that are not UTF-8 are not white space
// and stay as they are.
std::string trimBlanks(std::string_view text);
std::string_view trimmedOfBlanks(std::string_view text);  // the same, as a part of `text`

// True when the text holds nothing but white space (or nothing at all).
inline bool isBlank(std::string_view text) { return trimmedOfBlanks(text).empty(); }

// How many characters (code points) the text holds; each ill-formed part counts as one.
std::size_t characterCount(std::string_view text);

}  // namespace tavelune::shell
