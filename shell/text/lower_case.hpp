#pragma once
#include <string>
#include <string_view>

namespace tavelune::shell {

// The UTF-8 text in lower case by Unicode's full rules (final sigma included), as the page's
// toLowerCase makes it ("Élève" → "élève"); a text that is not valid UTF-8 comes back unchanged.
std::string lowerCase(std::string_view text);

}  // namespace tavelune::shell
