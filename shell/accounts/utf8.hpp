#pragma once
#include <string>
#include <string_view>

namespace tavelune::shell::utf8 {

// Code points of a UTF-8 text; a byte that starts no valid sequence stands for U+FFFD.
std::u32string decode(std::string_view text);
std::string encode(std::u32string_view chars);

}  // namespace tavelune::shell::utf8
