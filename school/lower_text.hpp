#pragma once
#include <string>
#include <string_view>

namespace tavelune::school {

// The UTF-8 text in lower case by Unicode's rules, as the page's toLowerCase makes it ("Élève" →
// "élève"); a text that is not valid UTF-8 comes back unchanged.
std::string lowerText(std::string_view text);

}  // namespace tavelune::school
