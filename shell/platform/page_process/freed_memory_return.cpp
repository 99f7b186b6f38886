// Loaded by WebKit into the page's process (the window points it at the folder beside the
// executable). Each screen shown parses its answers and draws its rows; when the next screen
// replaces it, nearly all of that is freed, but the C allocator keeps the freed pages that lie
// between the ones still in use, so the page's process grew by about a fifth over ten passes over
// every screen although what it held alive did not. Once in a while, when enough is free, those
// pages go back to the system.
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstddef>

namespace {

constexpr guint kEverySeconds = 2;
constexpr std::size_t kWorthReturningBytes = std::size_t{16} << 20;

gboolean returnFreedMemory(gpointer) {
    const struct mallinfo2 held = mallinfo2();
    if (held.fordblks >= kWorthReturningBytes) malloc_trim(0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_timeout_add_seconds_full(G_PRIORITY_LOW, kEverySeconds, returnFreedMemory, nullptr, nullptr);
}
