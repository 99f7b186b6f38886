#pragma once

#include <webkit2/webkit-web-extension.h>

namespace tavelune::page_process {

// From now on, once the page settles after some work, the script engine collects the whole heap
// and the memory that freed goes back to the system.
void collectWhenThePageSettles(WebKitWebExtension* extension);

}  // namespace tavelune::page_process
