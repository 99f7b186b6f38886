#pragma once
#include <string_view>

namespace tavelune::school {

// Compares two UTF-8 texts the way a French reader orders names: letters first by their base
// letter whatever their accent or case ("Éric" between "Eric" and "Fara"), then accents, then
// lower case before upper case. White space and punctuation come before digits, digits before
// letters. Answers < 0, 0 or > 0.
int compareFrench(std::string_view left, std::string_view right);

}  // namespace tavelune::school
