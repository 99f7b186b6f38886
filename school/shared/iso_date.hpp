#pragma once
#include <string_view>

namespace tavelune::school {

// A real calendar day written as the page's date inputs write it: four-digit year, two-digit month
// and day, joined by hyphens ("2026-02-29" is refused, "2028-02-29" accepted).
bool isIsoDate(std::string_view text);

}  // namespace tavelune::school
