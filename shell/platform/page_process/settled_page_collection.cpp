// The script engine collects young objects often, but the older ones (a screen's rows and their
// elements, alive as long as the screen is shown) only once its heap has grown well past its size
// at the last full collection. So every screen replaced since then stays in memory, elements
// included: over ten passes over every screen no full collection came, and the page's process kept
// growing. Once the page has settled after some work (the user is reading the screen), the whole
// heap is collected and what that freed goes back to the system.
#include "shell/platform/page_process/settled_page_collection.hpp"

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <time.h>

#include <chrono>

#include "shell/platform/page_process/freed_memory_return.hpp"
#include "shell/platform/page_process/settle_watch.hpp"

namespace tavelune::page_process {
namespace {

using namespace std::chrono_literals;

// Looked at eight times a second; a second without work after at least a tenth of a second of
// it. A collection takes a few tens of milliseconds: after half a second of quiet it often fell on
// the next key of someone reading a list between keys, after a second it seldom does.
constexpr SettleWatch::Limits kLimits{.interval = 125ms, .quietAtMost = 5ms, .quietIntervals = 8, .workAtLeast = 100ms};

// JSGarbageCollect, the engine's documented call, only says a collection would be welcome, and
// the engine often lets it pass. The engine also exports a full collection done on the spot (its
// own test tools use it); where a build of the engine lacks it, the documented call stands in.
using Collection = void (*)(JSContextRef);

Collection fullCollection() {
    static const Collection found = [] {
        void* symbol = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
        return symbol ? reinterpret_cast<Collection>(symbol) : &JSGarbageCollect;
    }();
    return found;
}

// Time used by this thread, the page's own: its scripts, styles, layout and painting run here.
SettleWatch::Duration pageThreadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::duration_cast<SettleWatch::Duration>(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

struct Watcher {
    SettleWatch watch{kLimits};
    WebKitWebPage* page = nullptr;  // cleared by GObject when the page goes
    SettleWatch::Duration lastLook = pageThreadTime();
};

Watcher& watcher() {
    static Watcher only;
    return only;
}

void collect(WebKitWebPage* page) {
    // The engine's C calls take the page's global context, which only these older calls give.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (context) fullCollection()(context);
}

gboolean look(gpointer) {
    Watcher& w = watcher();
    const SettleWatch::Duration now = pageThreadTime();
    const SettleWatch::Duration used = now - w.lastLook;
    w.lastLook = now;
    if (!w.page || !w.watch.settledAfter(used)) return G_SOURCE_CONTINUE;
    collect(w.page);
    returnFreedMemory();
    w.watch.collected();
    w.lastLook = pageThreadTime();  // the collection is not the page's work
    return G_SOURCE_CONTINUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    Watcher& w = watcher();
    if (w.page) g_object_remove_weak_pointer(G_OBJECT(w.page), reinterpret_cast<gpointer*>(&w.page));
    w.page = page;
    g_object_add_weak_pointer(G_OBJECT(page), reinterpret_cast<gpointer*>(&w.page));
}

}  // namespace

void collectWhenThePageSettles(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
    const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(kLimits.interval);
    g_timeout_add_full(G_PRIORITY_LOW, static_cast<guint>(interval.count()), look, nullptr, nullptr);
}

}  // namespace tavelune::page_process
