#pragma once
#include <string>
#include <string_view>

namespace tavelune::school {

// The text without the blanks around it, blanks being what the page's own trim removes: ASCII
// white space and line ends, the no-break spaces, the other Unicode spaces and the byte-order mark.
std::string trimBlanks(std::string_view text);

// True when the text holds nothing but such blanks (or nothing at all).
inline bool isBlank(std::string_view text) { return trimBlanks(text).empty(); }

}  // namespace tavelune::school
