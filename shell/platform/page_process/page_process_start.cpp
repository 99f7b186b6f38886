// Loaded by WebKit into the page's process (the window points it at the folder beside the
// executable); everything here runs on the page's own thread.
#include <webkit2/webkit-web-extension.h>

#include "shell/platform/page_process/answer_handover.hpp"
#include "shell/platform/page_process/freed_memory_return.hpp"
#include "shell/platform/page_process/settled_page_collection.hpp"

// The window gives the page's origin.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension, GVariant* data) {
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) tavelune::page_process::handAnswersToTheOwnPage(g_variant_get_string(data, nullptr));
    tavelune::page_process::keepReturningFreedMemory();
    tavelune::page_process::collectWhenThePageSettles(extension);
}
