// A bare WebKitGTK window that loads the program's own page, served from the same embedded files
// under the same scheme with the same headers, in a web view set up as the program sets up its own
// (languages, settings, window size; with --automation, the same automation and inspector
// settings), but without a core behind it: the yardstick of the cold-start benchmark.
// Prints "shown <epoch ms>" once the page has drawn its first screen (#root holds something other
// than the loading screen), then quits.
//
// With --minimal, it loads instead a minimal page of its own that asks one question through the
// same kind of bridge (a script message with a reply, answered at once) and draws the answer: what
// any WebKitGTK window with a bridge costs, the goal of the program's cold start.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "school/host_facing/content_policy.hpp"
#include "shell/application_context.hpp"
#include "shell/platform/embedded_assets.hpp"

namespace {

// The script measures nothing until #root has a child and no .app-loading element is left. If the
// document is still loading it starts at DOMContentLoaded, since #root may not be parsed yet. If
// the screen is not there at that point, a MutationObserver tests again after each DOM change and
// disconnects at the first success, so one load reports once. The report waits for the next
// animation frame and sends timeOrigin plus now(), which is wall-clock time in epoch milliseconds.
constexpr const char* kReadyScript = R"js(
(() => {
  const report = () => window.webkit.messageHandlers.bare.postMessage(String(performance.timeOrigin + performance.now()));
  const shown = () => {
    const root = document.getElementById("root");
    return root && root.children.length > 0 && !document.querySelector(".app-loading");
  };
  const watch = () => {
    if (shown()) return requestAnimationFrame(report);
    new MutationObserver((_, observer) => {
      if (!shown()) return;
      observer.disconnect();
      requestAnimationFrame(report);
    }).observe(document, { childList: true, subtree: true });
  };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", watch);
  else watch();
})();
)js";

constexpr const char* kMinimalPath = "/minimal.html";
// #root stays empty until the bridge has answered, so the ready script counts this page as shown
// only after the full round trip. postMessage returns a promise here because the handler is
// registered with a reply.
constexpr const char* kMinimalPage = R"html(<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Tavelune</title></head>
<body><div id="root"></div><script>
window.webkit.messageHandlers.tavelune.postMessage(JSON.stringify({ command: "app.start" })).then((answer) => {
  const shown = document.createElement("p");
  shown.textContent = answer;
  document.getElementById("root").appendChild(shown);
});
</script></body></html>
)html";

// The answer is the same whatever the message says. It has to be created in the message's own
// JavaScript context, and returning TRUE tells WebKit that the reply has been dealt with.
gboolean answerAtOnce(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), "{\"ok\":true}");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

// Answers each request on the page scheme from memory. The minimal page is matched first and goes
// out without the policy and cache headers, while other paths are looked up among the embedded
// files.
void serve(WebKitURISchemeRequest* request, gpointer) {
    if (std::strcmp(webkit_uri_scheme_request_get_path(request), kMinimalPath) == 0) {
        // No free function is given because the text is a constant that outlives the stream.
        GInputStream* stream = g_memory_input_stream_new_from_data(kMinimalPage, static_cast<gssize>(std::strlen(kMinimalPage)), nullptr);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(std::strlen(kMinimalPage)));
        webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        return;
    }
    const auto asset = tavelune::shell::loadEmbeddedAsset(webkit_uri_scheme_request_get_path(request));
    if (!asset) {
        // A path with no embedded file ends as a failed load, not as an HTTP 404 response.
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // g_bytes_new copies the body. WebKit may still be reading the stream after this function has
    // returned and the local asset is gone, so the stream must not point into it.
    GBytes* bytes = g_bytes_new(asset->body.data(), asset->body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->body.size()));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
    // Built at the first embedded file served, then reused for the later ones.
    static const std::string policy = tavelune::school::contentSecurityPolicy();
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // The response takes ownership of the headers, so unlike the response and the stream they are
    // not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Receives the time sent by the ready script. Flushing hands the line to a reading process at
// once, even through a pipe, and quitting the main loop lets main return.
void onShown(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::printf("shown %s\n", text);
    std::fflush(stdout);
    g_free(text);
    gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    bool minimal = false;
    // The flags may come in any order and be combined; other arguments are ignored.
    for (int i = 1; i < argc; ++i) {
        automation = automation || std::strcmp(argv[i], "--automation") == 0;
        minimal = minimal || std::strcmp(argv[i], "--minimal") == 0;
    }
    // Must happen before WebKit starts, because it takes the inspector address from the
    // environment.
    if (!automation) g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    gtk_init(&argc, &argv);
    WebKitWebContext* web = webkit_web_context_get_default();
    const gchar* const languages[] = {"fr-FR", nullptr};
    webkit_web_context_set_preferred_languages(web, languages);
    // The scheme has to be registered before the load at the end of main, or WebKit would not know
    // how to fetch the page.
    webkit_web_context_register_uri_scheme(web, tavelune::school::kPageScheme, &serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    // Pages of a custom scheme are not a secure context by default; this gives them the standing
    // of https pages, and the next call lets the scheme take CORS requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, tavelune::school::kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, tavelune::school::kPageScheme);
    if (automation) webkit_web_context_set_automation_allowed(web, TRUE);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The signal is connected before the handler is registered, so that no message can arrive
    // unheard. The detail after "::" must match the name the script uses under messageHandlers.
    g_signal_connect(content, "script-message-received::bare", G_CALLBACK(&onShown), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "bare");
    if (minimal) {
        g_signal_connect(content, "script-message-with-reply-received::tavelune", G_CALLBACK(&answerAtOnce), nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "tavelune", nullptr);
    }
    // Injected at document start, before the page's own scripts run, and in the top frame only, so
    // a nested frame cannot report a time.
    WebKitUserScript* script = webkit_user_script_new(kReadyScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    // These properties can only be set at construction, which is why the view comes from
    // g_object_new and not from a plain constructor call.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                              "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    // The view holds its own reference to the manager from here on.
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Default-constructed, so the window takes the title, size and position that WindowSettings
    // declares.
    const tavelune::shell::WindowSettings size;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), size.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
    if (size.centred) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(window), view);
    // Closing the window before the page is shown also ends the loop, in which case no "shown"
    // line is printed.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    // kMinimalPath already starts with a slash, whereas size.page gets one added before it is
    // joined to the origin.
    const std::string page = minimal ? std::string(kMinimalPath) : "/" + size.page;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(tavelune::school::kPageOrigin) + page).c_str());
    gtk_main();
    return 0;
}
