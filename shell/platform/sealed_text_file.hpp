#pragma once

#include <string_view>

namespace tavelune::shell {

// A file in memory holding `text`, sealed so that nothing can change it any more (neither its
// size nor its bytes), for another process to map. Answers its descriptor (close-on-exec; the
// caller owns it), or -1 when the system refuses one.
int sealedTextFile(std::string_view text);

}  // namespace tavelune::shell
