// The desktop backend on GTK 3 and WebKitGTK: one window, the page served from the host's own
// scheme, the script-message bridge, native dialogs and restart in place.
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <linux/close_range.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include "school/host_facing/content_policy.hpp"
#include "shell/answer_pickup.hpp"
#include "shell/drawing_environment.hpp"
#include "shell/environment_settings.hpp"
#include "shell/platform/desktop_platform.hpp"
#include "shell/platform/embedded_assets.hpp"
#include "shell/page_message.hpp"
#include "shell/platform/gtk_dialogs.hpp"
#include "shell/platform/page_process/answer_message.hpp"
#include "shell/platform/page_menu.hpp"
#include "shell/platform/page_prompts.hpp"
#include "shell/platform/sealed_text_file.hpp"

namespace tavelune::shell {
namespace {

constexpr const char* kBridgeName = "tavelune";
constexpr const char* kReapVariable = "TAVELUNE_REAP_CHILDREN";

constexpr const char* kPageLost =
    "L’affichage de Tavelune s’est arrêté de façon inattendue et a été rechargé. Reconnectez-vous pour "
    "continuer : tout ce qui avait été enregistré est conservé.";
constexpr const char* kPageLostMemory =
    "L’affichage de Tavelune s’est arrêté faute de mémoire et a été rechargé. Reconnectez-vous pour "
    "continuer : tout ce qui avait été enregistré est conservé.";
constexpr const char* kPageLostAgain =
    "L’affichage de Tavelune s’est arrêté avant d’avoir fini de se charger. Fermez Tavelune puis "
    "relancez-le : tout ce qui avait été enregistré est conservé.";

template <class T>
struct GObjectDeleter {
    void operator()(T* p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// A page promise waiting for its answer; holds its own references until answered.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
};

// An answer this large leaves megabytes of freed rows in the allocator's arenas; once the request
// is done, they go back to the system instead of staying with the process.
constexpr std::size_t kLargeAnswerBytes = 1 << 20;

void giveBackFreedMemorySoon() {
    g_idle_add_full(
        G_PRIORITY_LOW, [](gpointer) -> gboolean {
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

void answer(const PendingReply& pending, const Outcome& outcome, AnswerPickup& pickup) {
    if (outcome.ok) {
        const std::string ticket = AnswerPickup::goesByTicket(outcome.text.size())
                                       ? pickup.leave(std::make_shared<const std::string>(outcome.text))
                                       : std::string();
        GPtr<JSCValue> value(jsc_value_new_string(pending.context, ticket.empty() ? outcome.text.c_str() : ticket.c_str()));
        webkit_script_message_reply_return_value(pending.reply, value.get());
        if (outcome.text.size() >= kLargeAnswerBytes) giveBackFreedMemorySoon();
    } else {
        webkit_script_message_reply_return_error_message(pending.reply, outcome.error.c_str());
    }
}

// WebKit's helper processes of a previous image of this process are still our children after a
// restart in place; reap them so they do not linger.
void reapInheritedChildren() {
    const char* list = std::getenv(kReapVariable);
    if (!list) return;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        const long pid = std::strtol(item.c_str(), nullptr, 10);
        if (pid > 0) g_child_watch_add(static_cast<GPid>(pid), [](GPid p, gint, gpointer) { g_spawn_close_pid(p); }, nullptr);
    }
    g_unsetenv(kReapVariable);
}

std::string childrenOfThisProcess() {
    std::string pids;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "children");
        std::string pid;
        while (in >> pid) pids += (pids.empty() ? "" : ",") + pid;
    }
    return pids;
}

// Where OpenGL is emulated on the processor, composing the whole window at every frame costs
// 25–75 ms of several processors; the engine can compose only the areas that changed. (An engine
// without that feature composes as it always did.)
void composeOnlyWhatChanged(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::string_view(webkit_feature_get_identifier(feature)) == "UseDamagingInformationForCompositing") {
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
            break;
        }
    }
    webkit_feature_list_unref(features);
}

// The program's own code for inside the page's process (page_process/) lives in a folder
// beside the executable; WebKit loads what it finds there into each page process it starts.
void loadPageProcessCode(WebKitWebContext* web) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "page-process";
    if (!ec && std::filesystem::is_directory(folder, ec)) webkit_web_context_set_web_extensions_directory(web, folder.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(web, g_variant_new_string(school::kPageOrigin));
}

// An answer's text as message bytes, without a copy: the bytes own the text from here on.
GBytes* ownedBytes(std::shared_ptr<const std::string> text) {
    using Held = std::shared_ptr<const std::string>;
    auto held = std::make_unique<Held>(std::move(text));
    const char* data = (*held)->data();
    const gsize size = (*held)->size();
    return g_bytes_new_with_free_func(data, size, [](gpointer p) { std::unique_ptr<Held>(static_cast<Held*>(p)); }, held.release());
}

class GtkPlatform final : public DesktopPlatform {
public:
    explicit GtkPlatform(const PlatformOptions& options)
        : options_(options), dialogs_([this](std::function<void()> w) { postToMain(std::move(w)); }, options.automation) {}

    void run(const ApplicationContext& context, const StartupHook& hook, RequestHandler onRequest,
             PageLost onPageLost) override {
        context_ = &context;
        onRequest_ = std::move(onRequest);
        onPageLost_ = std::move(onPageLost);
        clearInspectorEnvironment(options_.automation);
        // A display server that resets when its last client leaves refuses connections for a
        // moment (seen under Xvfb right after a restart or another instance closed): try for up
        // to two seconds.
        bool displayOpen = gtk_init_check(nullptr, nullptr);
        for (int attempt = 0; !displayOpen && attempt < 20; ++attempt) {
            g_usleep(100 * 1000);
            displayOpen = gtk_init_check(nullptr, nullptr);
        }
        if (!displayOpen) throw std::runtime_error("impossible d’ouvrir l’affichage (DISPLAY)");
        reapInheritedChildren();

        WebKitWebContext* web = webkit_web_context_get_default();
        // navigator.language, the page's default Intl locale and the look of date and month fields.
        const gchar* const languages[] = {"fr-FR", nullptr};
        webkit_web_context_set_preferred_languages(web, languages);
        loadPageProcessCode(web);
        webkit_web_context_register_uri_scheme(web, context.pageScheme.c_str(), &GtkPlatform::serve, this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
        webkit_security_manager_register_uri_scheme_as_secure(security, context.pageScheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context.pageScheme.c_str());
        if (options_.automation) {
            webkit_web_context_set_automation_allowed(web, TRUE);
            g_signal_connect(web, "automation-started", G_CALLBACK(&GtkPlatform::onAutomationStarted), this);
        }

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        g_signal_connect(content, (std::string("script-message-with-reply-received::") + kBridgeName).c_str(),
                         G_CALLBACK(&GtkPlatform::onMessage), this);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeName, nullptr);

        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                             "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
        g_object_unref(content);
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        if (paintsOnProcessor(readProcessEnvironment)) composeOnlyWhatChanged(settings);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkPlatform::onDecidePolicy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&GtkPlatform::onCreate), this);
        g_signal_connect(view_, "close", G_CALLBACK(&GtkPlatform::onViewClose), this);
        g_signal_connect(view_, "context-menu", G_CALLBACK(&onPageContextMenu), nullptr);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkPlatform::onPageProcessEnded), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkPlatform::onLoadChanged), this);
        g_signal_connect(view_, "user-message-received", G_CALLBACK(&GtkPlatform::onPageProcessMessage), this);

        window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        const WindowSettings& w = context.window;
        gtk_window_set_title(window_, w.title.c_str());
        gtk_window_set_default_size(window_, w.width, w.height);
        GdkGeometry limits{};
        limits.min_width = w.minWidth;
        limits.min_height = w.minHeight;
        gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
        if (w.centred) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
        GPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(context.iconRgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                      context.iconSize, context.iconSize, context.iconSize * 4,
                                                      nullptr, nullptr));
        gtk_window_set_icon(window_, icon.get());
        g_signal_connect(window_, "destroy", G_CALLBACK(&GtkPlatform::onDestroy), this);
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        notice_ = makeNoticeBar();
        gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(notice_), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view_), TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(window_), column);
        dialogs_.setParent(window_);
        prompts_ = {window_, w.title};
        // Under automation the driver answers the engine's own prompts; its dialogs stay.
        if (!options_.automation)
            g_signal_connect(view_, "script-dialog", G_CALLBACK(&onPageScriptDialog), &prompts_);
        gtk_widget_show_all(GTK_WIDGET(window_));

        try {
            hook();
        } catch (const std::exception& e) {
            gtk_widget_destroy(GTK_WIDGET(window_));
            throw StartupHookFailed(e.what());
        }

        pageUri_ = context.pageOrigin + "/" + w.page;
        webkit_web_view_load_uri(view_, pageUri_.c_str());
        if (running_) gtk_main();
    }

    void postToMain(std::function<void()> work) override {
        auto holder = std::make_unique<std::function<void()>>(std::move(work));
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            holder.release(), [](gpointer data) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data)); });
    }

    Dialogs& dialogs() override { return dialogs_; }

    [[noreturn]] void restart() override {
        const std::string children = childrenOfThisProcess();
        if (!children.empty()) g_setenv(kReapVariable, children.c_str(), TRUE);
        syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        std::vector<std::string> args = options_.arguments;
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(0);  // the new process could not start: this one still ends normally
    }

private:
    static void serve(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<GtkPlatform*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        const char* path = webkit_uri_scheme_request_get_path(request);
        std::optional<ServedAsset> asset;
        if (uri && path && school::isOwnPageUri(uri)) {
            if (auto text = self->pickup_.take(path)) return serveAnswer(request, std::move(text));
            asset = loadEmbeddedAsset(path);
        }
        if (!asset) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Ressource introuvable : %s", uri ? uri : "");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        respond(request, g_bytes_new(asset->body.data(), asset->body.size()), asset->mime.c_str(),
                self->context_->contentSecurityPolicy.c_str());
    }

    // A large answer fetched by its ticket, streamed from the text itself (no copy). The page
    // comes this way only when the program's code in its process is missing.
    static void serveAnswer(WebKitURISchemeRequest* request, std::shared_ptr<const std::string> text) {
        respond(request, ownedBytes(std::move(text)), "application/json; charset=utf-8", nullptr);
    }

    // The program's code in the page's process asks for a large answer by its ticket, for the
    // page: the text goes back whole in the reply, or no parameters when no answer waits there.
    static gboolean onPageProcessMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
        if (g_strcmp0(webkit_user_message_get_name(message), page_process::kTakeAnswerMessage) != 0) return FALSE;
        auto* self = static_cast<GtkPlatform*>(data);
        GVariant* ticket = webkit_user_message_get_parameters(message);
        const char* pageUri = webkit_web_view_get_uri(view);
        std::shared_ptr<const std::string> text;
        if (pageUri && school::isOwnPageUri(pageUri) && ticket && g_variant_is_of_type(ticket, G_VARIANT_TYPE_STRING)) {
            text = self->pickup_.takeTicket(g_variant_get_string(ticket, nullptr));
        }
        webkit_user_message_send_reply(message, answerMessage(std::move(text)));
        return TRUE;
    }

    // The text in a sealed file in memory, which the page's process maps; if the system refuses
    // one, its bytes in the message itself.
    static WebKitUserMessage* answerMessage(std::shared_ptr<const std::string> text) {
        if (!text) return webkit_user_message_new(page_process::kTakeAnswerMessage, nullptr);
        const int fd = sealedTextFile(*text);
        if (fd >= 0) {
            GPtr<GUnixFDList> files(G_UNIX_FD_LIST(g_unix_fd_list_new_from_array(&fd, 1)));
            return webkit_user_message_new_with_fd_list(page_process::kTakeAnswerMessage, g_variant_new_handle(0), files.get());
        }
        GBytes* owned = ownedBytes(std::move(text));
        GVariant* bytes = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, owned, TRUE);
        g_bytes_unref(owned);
        return webkit_user_message_new(page_process::kTakeAnswerMessage, bytes);
    }

    // Answers a request of the page's scheme with these bytes (taken over), their type and, when
    // given, the content-security policy.
    static void respond(WebKitURISchemeRequest* request, GBytes* bytes, const char* mime, const char* policy) {
        GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
        const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
        g_bytes_unref(bytes);
        GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
        webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
        webkit_uri_scheme_response_set_content_type(response.get(), mime);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy);
        soup_message_headers_append(headers, "Cache-Control", "no-store");
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    static gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
        auto* self = static_cast<GtkPlatform*>(data);
        auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
        const char* pageUri = webkit_web_view_get_uri(self->view_);
        if (!pageUri || !school::isOwnPageUri(pageUri) || !jsc_value_is_string(value)) {
            answer(*pending, {false, nullptr, "Accès refusé."}, self->pickup_);
            return TRUE;
        }
        gchar* text = jsc_value_to_string(value);
        std::optional<PageMessage> message = readPageMessage(text ? std::string_view(text) : std::string_view());
        g_free(text);
        if (!message) {
            answer(*pending, {false, nullptr, kInvalidRequest}, self->pickup_);
            return TRUE;
        }
        self->onRequest_(message->name, message->args, [self, pending](const Outcome& outcome) { answer(*pending, outcome, self->pickup_); });
        return TRUE;
    }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // The page's forms are sent by its script, never by the engine: a form pressed before
            // the script has taken over the pre-drawn page would otherwise reload it with the
            // fields' values (a password among them) in its address.
            const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
            const bool formSent = kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
            if (!uri || !school::isOwnPageUri(uri) || formSent) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }

    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    // A bar above the page for what the window itself has to say; hidden until then.
    GtkInfoBar* makeNoticeBar() {
        auto* bar = GTK_INFO_BAR(gtk_info_bar_new());
        gtk_info_bar_set_message_type(bar, GTK_MESSAGE_WARNING);
        gtk_info_bar_set_show_close_button(bar, TRUE);
        noticeText_ = GTK_LABEL(gtk_label_new(""));
        gtk_label_set_line_wrap(noticeText_, TRUE);
        gtk_label_set_xalign(noticeText_, 0);
        gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), GTK_WIDGET(noticeText_));
        g_signal_connect(bar, "response", G_CALLBACK(+[](GtkInfoBar* b, gint, gpointer) { gtk_widget_hide(GTK_WIDGET(b)); }),
                         nullptr);
        // Left out when the window is first shown: drawing its close button loads the icon theme,
        // which would delay the page's start.
        gtk_widget_set_no_show_all(GTK_WIDGET(bar), TRUE);
        return bar;
    }

    void showNotice(const char* text) {
        gtk_label_set_text(noticeText_, text);
        gtk_widget_set_no_show_all(GTK_WIDGET(notice_), FALSE);
        gtk_widget_show_all(GTK_WIDGET(notice_));
        dialogs_.noteShown("notice", text);
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkPlatform*>(data)->pageLoaded_ = true;
    }

    // The page's process ended (out of memory, a crash, killed): the page is gone and with it the
    // signed-in screen. The session goes too, the window says so and the page comes back at the
    // sign-in screen. Saved data is in the database, untouched. A page that ends again before it
    // has even loaded is not loaded in a loop.
    static void onPageProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        auto* self = static_cast<GtkPlatform*>(data);
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !self->window_) return;
        if (self->onPageLost_) self->onPageLost_();
        if (!self->pageLoaded_) {
            self->showNotice(kPageLostAgain);
            return;
        }
        self->pageLoaded_ = false;
        self->showNotice(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? kPageLostMemory : kPageLost);
        webkit_web_view_load_uri(self->view_, self->pageUri_.c_str());
    }

    static void onViewClose(WebKitWebView*, gpointer data) {
        auto* self = static_cast<GtkPlatform*>(data);
        if (self->window_) gtk_widget_destroy(GTK_WIDGET(self->window_));
    }

    // The window is gone: its dialogs close with it (a command waiting for one gets "cancelled"),
    // and the event loop ends so that the host can finish its writes and exit.
    static void onDestroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<GtkPlatform*>(data);
        self->dialogs_.closeAll();
        self->window_ = nullptr;
        self->running_ = false;
        if (gtk_main_level() > 0) gtk_main_quit();
    }

    static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "Tavelune");
        webkit_application_info_set_version(info, 1, 9, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkPlatform::onCreateWebView), data);
    }

    static WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer data) {
        return static_cast<GtkPlatform*>(data)->view_;
    }

    PlatformOptions options_;
    GtkDialogs dialogs_;
    const ApplicationContext* context_ = nullptr;
    RequestHandler onRequest_;
    PageLost onPageLost_;
    PromptOwner prompts_;
    std::string pageUri_;
    bool pageLoaded_ = false;
    GtkInfoBar* notice_ = nullptr;
    GtkLabel* noticeText_ = nullptr;
    AnswerPickup pickup_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool running_ = true;
};

}  // namespace

std::unique_ptr<DesktopPlatform> makeDesktopPlatform(const PlatformOptions& options) {
    return std::make_unique<GtkPlatform>(options);
}

}  // namespace tavelune::shell
