#pragma once
#include "shell/text/page_text.hpp"

namespace tavelune::school {

// Blanks are what the page's own trim removes: ASCII white space and line ends, the no-break
// spaces, the other Unicode spaces and the byte-order mark.
using shell::isBlank;
using shell::trimBlanks;

}  // namespace tavelune::school
