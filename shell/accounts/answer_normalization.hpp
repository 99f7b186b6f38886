#pragma once
#include <string>
#include <string_view>

namespace tavelune::shell {

// The form in which a secret answer is hashed: canonical decomposition, the combining marks
// U+0300–U+036F removed, lower case, and every white-space character removed wherever it stands.
// Capitals, accents and blanks thus make no difference between two answers. The result must
// stay byte for byte what the page's script gave, or stored answers stop matching.
std::string normalizeAnswer(std::string_view text);

}  // namespace tavelune::shell
