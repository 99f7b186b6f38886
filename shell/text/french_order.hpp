#pragma once
#include <string>
#include <string_view>

namespace tavelune::shell {

// Compares two UTF-8 texts as the page's engine orders them with localeCompare(…, "fr"): ICU's
// French collation with its default options (tertiary strength, punctuation not ignored, no
// numeric ordering, canonical equivalents equal). Letters order by their base letter whatever
// their accent or case ("Éric" between "Eric" and "Fara"), then by accent, then lower case before
// upper case; white space and punctuation come before digits, digits before letters.
// Answers < 0, 0 or > 0.
int compareFrench(std::string_view left, std::string_view right);

// A key that orders as compareFrench does when two keys are compared byte by byte (as std::string
// compares): for sorting thousands of names, each made once rather than at every comparison.
std::string frenchSortKey(std::string_view text);

}  // namespace tavelune::shell
