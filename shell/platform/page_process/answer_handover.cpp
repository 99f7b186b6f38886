// A large answer fetched from the window's scheme comes in small pieces, each a round trip between
// the processes (about 110 MB/s); asked for here, it comes whole in one message, as a sealed file
// in memory that the page's buffer maps (3.9 MB in about 5 ms).
#include "shell/platform/page_process/answer_handover.hpp"

#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <utility>

#include "shell/platform/page_process/answer_message.hpp"

namespace tavelune::page_process {
namespace {

// Set by handAnswersToTheOwnPage before the signal is connected, then read for each cleared
// window. While it is empty isOfOrigin refuses every address, so no frame would get the function.
std::string& pageOrigin() {
    static std::string origin;
    return origin;
}

// The page a frame's function asks for, without keeping the page alive.
struct PageRef {
    // GLib records the address of this field, so the struct must stay where it was built: hence no
    // copies and a heap allocation.
    GWeakRef page;
    explicit PageRef(WebKitWebPage* p) { g_weak_ref_init(&page, p); }
    ~PageRef() { g_weak_ref_clear(&page); }
    PageRef(const PageRef&) = delete;
    PageRef& operator=(const PageRef&) = delete;
};

// The function's return value is ours to release even though nobody reads it; `value` stays the
// caller's.
void deliverTo(JSCValue* deliver, JSCValue* value) {
    if (JSCValue* result = jsc_value_function_call(deliver, JSC_TYPE_VALUE, value, G_TYPE_NONE)) g_object_unref(result);
}

// A mapping of the window's sealed file, private: the page may even write into its buffer.
struct Mapping {
    void* data;
    std::size_t size;
    Mapping(void* d, std::size_t n) : data(d), size(n) {}
    ~Mapping() { munmap(data, size); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
};

// Any failure gives nullptr, which onAnswer turns into a JavaScript null. `index` is the position
// in the message's descriptor list, not a descriptor; the list hands out a duplicate, so it must
// be closed here.
JSCValue* mappedAnswer(JSCContext* context, GUnixFDList* files, gint32 index) {
    if (!files || index < 0 || index >= g_unix_fd_list_get_length(files)) return nullptr;
    const int fd = g_unix_fd_list_get(files, index, nullptr);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* data = MAP_FAILED;
    // Writes go to private copies of the pages, which is why a write-sealed file can still be
    // mapped writable. mmap refuses a length of zero, so an empty file leaves MAP_FAILED in place.
    if (fstat(fd, &st) == 0 && st.st_size > 0) data = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    // The mapping stays valid without the descriptor.
    close(fd);
    if (data == MAP_FAILED) return nullptr;
    // From here the array buffer owns the mapping: its destroy function deletes the Mapping, which
    // unmaps the memory.
    Mapping* held = std::make_unique<Mapping>(data, static_cast<std::size_t>(st.st_size)).release();
    return jsc_value_new_array_buffer(context, held->data, held->size, [](gpointer p) { std::unique_ptr<Mapping>(static_cast<Mapping*>(p)); }, held);
}

// Ends each request that takeAnswer sent, calling `deliver` once whether the reply failed, was
// empty or carried an answer.
void onAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    JSCValue* deliver = JSC_VALUE(data);  // our own reference, released below
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
    GVariant* bytes = reply ? webkit_user_message_get_parameters(reply) : nullptr;
    JSCContext* context = jsc_value_get_context(deliver);
    JSCValue* value = nullptr;
    // A handle points into the descriptor list sent with the message; a byte string carries the
    // text itself.
    if (bytes && g_variant_is_of_type(bytes, G_VARIANT_TYPE_HANDLE)) {
        value = mappedAnswer(context, webkit_user_message_get_fd_list(reply), g_variant_get_handle(bytes));
    } else if (bytes && g_variant_is_of_type(bytes, G_VARIANT_TYPE_BYTESTRING) && g_variant_get_size(bytes) > 0) {
        // A copy: the page's buffer outlives the message that carried its bytes.
        const gsize size = g_variant_get_size(bytes);
        gpointer copy = g_memdup2(g_variant_get_data(bytes), size);
        value = jsc_value_new_array_buffer(context, copy, size, g_free, copy);
    }
    // Covers a failed send, a reply without parameters, an empty byte string and a file that could
    // not be mapped.
    if (!value) value = jsc_value_new_null(context);
    deliverTo(deliver, value);
    g_object_unref(value);
    if (reply) g_object_unref(reply);
    g_object_unref(deliver);
}

void takeAnswer(const char* ticket, JSCValue* deliver, gpointer data) {
    if (!deliver || !jsc_value_is_function(deliver)) return;
    auto* ref = static_cast<PageRef*>(data);
    // The weak reference yields a strong one, or null once the page is gone, so each path below
    // must release it.
    auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&ref->page));
    if (!page || !ticket) {
        if (page) g_object_unref(page);
        JSCValue* none = jsc_value_new_null(jsc_value_get_context(deliver));
        deliverTo(deliver, none);
        g_object_unref(none);
        return;
    }
    // The extra reference keeps `deliver` alive until the reply comes; onAnswer releases it.
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kTakeAnswerMessage, g_variant_new_string(ticket)), nullptr,
                                         onAnswer, g_object_ref(deliver));
    g_object_unref(page);
}

// Runs anew whenever a frame's window object is cleared, so each new document of the page gets its
// own function.
void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame) || !isOfOrigin(webkit_frame_get_uri(frame), pageOrigin().c_str())) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto ref = std::make_unique<PageRef>(page);
    // The function owns its PageRef and frees it through the destroy function when the engine
    // drops it.
    JSCValue* take = jsc_value_new_function(context, "takeAnswer", G_CALLBACK(takeAnswer), ref.release(),
                                            [](gpointer p) { std::unique_ptr<PageRef>(static_cast<PageRef*>(p)); }, G_TYPE_NONE, 2,
                                            G_TYPE_STRING, JSC_TYPE_VALUE);
    JSCValue* holder = jsc_value_new_object(context, nullptr, nullptr);
    jsc_value_object_set_property(holder, "takeAnswer", take);
    jsc_context_set_value(context, "tavelunePageProcess", holder);
    // The engine now holds the object and its function; only our own references go.
    g_object_unref(holder);
    g_object_unref(take);
    g_object_unref(context);
}

}  // namespace

// The origin is stored before connecting, since the handler reads it. Call this once: a second
// call would add a second handler.
void handAnswersToTheOwnPage(std::string origin) {
    pageOrigin() = std::move(origin);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared), nullptr);
}

}  // namespace tavelune::page_process
