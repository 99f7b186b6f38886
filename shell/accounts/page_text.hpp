#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tavelune::shell {

// Text rules as the page's script has always applied them to account fields, so that names and
// answers stored by earlier versions still match.

// White space as the script's trim and \s understand it: the white-space characters of the Unicode
// space separator category, tab, vertical tab, form feed, the byte order mark and the line ends.
bool isPageWhiteSpace(char32_t c);

// The text without leading and trailing white space.
std::string trimBlanks(std::string_view text);

// How many characters (code points) the text holds.
std::size_t characterCount(std::string_view text);

}  // namespace tavelune::shell
