// Each screen shown parses its answers and draws its rows; when the next screen replaces it,
// nearly all of that is freed, but the C allocator keeps the freed pages that lie between the
// ones still in use, so the page's process grew by about a fifth over ten passes over every
// screen although what it held alive did not. Once in a while, when enough is free, those pages
// go back to the system.
#include "shell/platform/page_process/freed_memory_return.hpp"

#include <glib.h>
#include <malloc.h>

#include <cstddef>

namespace tavelune::page_process {
namespace {

constexpr guint kEverySeconds = 2;
constexpr std::size_t kWorthReturningBytes = std::size_t{16} << 20;

gboolean returnWhenWorthIt(gpointer) {
    const struct mallinfo2 held = mallinfo2();
    if (held.fordblks >= kWorthReturningBytes) returnFreedMemory();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void returnFreedMemory() { malloc_trim(0); }

void keepReturningFreedMemory() {
    g_timeout_add_seconds_full(G_PRIORITY_LOW, kEverySeconds, returnWhenWorthIt, nullptr, nullptr);
}

}  // namespace tavelune::page_process
