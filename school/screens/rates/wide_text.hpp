#pragma once
#include <string>
#include <string_view>

namespace tavelune::school {

// UTF-8 read into wide characters (UTF-32, or UTF-16 where wchar_t has 16 bits), so that patterns
// count characters rather than bytes. A byte sequence that is not UTF-8 is read as U+FFFD.
std::wstring fromUtf8(std::string_view text);
std::string toUtf8(std::wstring_view text);

}  // namespace tavelune::school
