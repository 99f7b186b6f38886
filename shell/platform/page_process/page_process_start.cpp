// Loaded by WebKit into the page's process (the window points it at the folder beside the
// executable); everything here runs on the page's own thread.
#include <webkit2/webkit-web-extension.h>

#include "shell/platform/page_process/freed_memory_return.hpp"
#include "shell/platform/page_process/settled_page_collection.hpp"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    tavelune::page_process::keepReturningFreedMemory();
    tavelune::page_process::collectWhenThePageSettles(extension);
}
