#pragma once
#include <string>
#include <string_view>

namespace tavelune::school::pdf {

// The standard PDF fonts print single bytes in the Windows-1252 ("WinAnsi") encoding. Program
// text is UTF-8; these convert between the two through the C library's iconv.
//
// The text is first put in Unicode's composed form (NFC), so that "e" followed by a combining
// accent prints as "é". A character that Windows-1252 lacks becomes "?", and so does each byte that is not valid
// UTF-8, so a text never breaks. The narrow no-break space U+202F, which the French number
// format puts between digit groups, becomes the no-break space 0xA0.
std::string toWinAnsi(std::string_view utf8);

// Back to UTF-8; the five bytes that Windows-1252 leaves undefined become "?".
std::string fromWinAnsi(std::string_view winAnsi);

}  // namespace tavelune::school::pdf
