#pragma once
#include <string>
#include <string_view>

namespace tavelune::shell {

// The UTF-8 text in Unicode's canonical composed form (NFC): "e" followed by a combining acute accent
// becomes the one letter "é", so that a name typed either way is the same text in searches, orders
// and documents. A text that is not valid UTF-8 comes back unchanged.
std::string composed(std::string_view text);

// Whether composed(text) would change nothing (cheap for ASCII and for most composed texts).
bool isComposed(std::string_view text);

}  // namespace tavelune::shell
