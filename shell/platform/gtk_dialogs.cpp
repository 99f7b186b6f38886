/*
 * Shows GTK file choosers and a yes/no question, and turns their signals into return values. Each
 * call makes a shared Request; waitFor enters it in waiting_ and has its dialog opened on the main
 * thread, and the response handler settles it, which ends the wait. A caller on the main thread
 * runs the event loop meanwhile, while a worker blocks on the request's condition variable.
 * closeAll sets closed_, which is not cleared again, and settles whatever still waits. With a
 * script file, the answers come from it and no dialog opens.
 */
#include "shell/platform/gtk_dialogs.hpp"

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace tavelune::shell {
namespace {

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which bytes of accented
    // letters are where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data);

}  // namespace

// One call waiting for its answer. The dialog itself is touched on the main thread only.
struct GtkDialogs::Request {
    // Guards done and path. The dialog pointers are atomic instead, since openCount reads them
    // from under another lock.
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::optional<std::filesystem::path> path;
    std::atomic<GtkFileChooserNative*> dialog = nullptr;  // set and cleared on the main thread
    std::atomic<GtkWidget*> question = nullptr;           // likewise, for a yes/no question
    // The response handlers call back through this plain pointer, so the GtkDialogs must still
    // exist when one runs.
    GtkDialogs* owner = nullptr;

    void settle(std::optional<std::filesystem::path> chosen) {
        std::lock_guard lock(mutex);
        // The first answer wins: a cancellation from closeAll cannot undo a choice already made.
        if (done) return;
        done = true;
        path = std::move(chosen);
        answered.notify_all();
    }
    bool settled() {
        std::lock_guard lock(mutex);
        return done;
    }
};

namespace {

using Request = GtkDialogs::Request;

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Copied, because the connection owns the shared_ptr behind data and deletes it when the
    // handler goes.
    const std::shared_ptr<Request> request = *static_cast<std::shared_ptr<Request>*>(data);
    std::optional<std::filesystem::path> answer;
    // Any other response leaves the answer empty, which callers read as cancelled.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            answer = std::filesystem::path(name);
            g_free(name);
        }
    }
    // Cleared before the answer is told, so that openCount does not count a dialog whose caller
    // has already gone on.
    request->dialog = nullptr;
    request->settle(std::move(answer));
    request->owner->forgetRequest(request);
    // Gives up the reference from gtk_file_chooser_native_new; closeAll does so instead when no
    // response came.
    g_object_unref(dialog);
}

void onQuestionResponse(GtkDialog* dialog, gint response, gpointer data) {
    const std::shared_ptr<Request> request = *static_cast<std::shared_ptr<Request>*>(data);
    request->question = nullptr;
    // A yes is told by any path; a no by none.
    request->settle(response == GTK_RESPONSE_ACCEPT ? std::optional<std::filesystem::path>("oui") : std::nullopt);
    request->owner->forgetRequest(request);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void connectRequest(gpointer instance, const char* signal, GCallback callback, const std::shared_ptr<Request>& request) {
    // The connection holds a heap copy of the shared_ptr, which keeps the request alive until the
    // handler is disconnected or the dialog is finalized.
    g_signal_connect_data(
        instance, signal, callback, new std::shared_ptr<Request>(request),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Request>*>(data); }, GConnectFlags(0));
}

}  // namespace

GtkDialogs::GtkDialogs(PostToMain postToMain, bool scriptedAllowed) : postToMain_(std::move(postToMain)) {
    const char* script = std::getenv("TAVELUNE_DIALOG_SCRIPT");
    // The variable alone changes nothing: scriptedAllowed must be set too, and an empty value
    // counts as unset.
    if (scriptedAllowed && script && *script) script_ = std::filesystem::path(script);
}

std::optional<std::filesystem::path> GtkDialogs::saveFile(const std::string& title, const std::string& defaultName,
                                                          const std::vector<FileFilter>& filters) {
    if (closed_) return std::nullopt;
    if (script_) return scripted("save", title, defaultName);
    return choose(GTK_FILE_CHOOSER_ACTION_SAVE, title, defaultName, filters);
}

std::optional<std::filesystem::path> GtkDialogs::openFile(const std::string& title,
                                                          const std::vector<FileFilter>& filters) {
    if (closed_) return std::nullopt;
    if (script_) return scripted("open", title, "");
    return choose(GTK_FILE_CHOOSER_ACTION_OPEN, title, "", filters);
}

bool GtkDialogs::confirmReplace(const std::filesystem::path& existing) {
    if (closed_) return false;
    // Only a line reading exactly OUI is a yes; "oui", an empty line or a used-up script is a no.
    if (script_) return scripted("replace", "", existing.string()) == std::filesystem::path("OUI");
    auto request = std::make_shared<Request>();
    request->owner = this;
    const std::string name = existing.filename().string();
    const std::string folder = existing.parent_path().filename().string();
    auto open = [this, request, name, folder] {
        // closeAll may have come between posting and running; a dialog opened now would be left
        // with nobody waiting for it.
        if (closed_ || request->settled()) return;
        // The name is an argument of the format, so a percent sign in it is shown as it stands.
        GtkWidget* dialog = gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL,
                                                   GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                                   "Un fichier nommé « %s » existe déjà. Voulez-vous le remplacer ?",
                                                   name.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                                 "Le fichier existe déjà dans « %s ». Le remplacer écrasera son contenu.",
                                                 folder.c_str());
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Annuler", GTK_RESPONSE_CANCEL, "_Remplacer", GTK_RESPONSE_ACCEPT,
                               nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        gtk_window_set_title(GTK_WINDOW(dialog), "Tavelune");
        request->question = dialog;
        connectRequest(dialog, "response", G_CALLBACK(onQuestionResponse), request);
        gtk_widget_show(dialog);
    };
    return waitFor(request, open).has_value();
}

void GtkDialogs::noteShown(const char* kind, const std::string& text) {
    // The empty middle column keeps the three columns that scripted() writes.
    if (script_) std::ofstream(script_->string() + ".log", std::ios::app) << kind << "\t\t" << text << '\n';
}

// Tests answer dialogs through a file: each call takes its first line (a path, or empty for
// "cancelled") and notes the question in a log beside it.
std::optional<std::filesystem::path> GtkDialogs::scripted(const char* kind, const std::string& title,
                                                          const std::string& defaultName) {
    // Shared by all instances: taking the first line and writing back the rest must be one step,
    // or two calls could get the same answer. From a file holding "/tmp/a" and "CANCEL", the first
    // call returns /tmp/a and leaves "CANCEL" for the second.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::ifstream in(*script_);
    std::string first, line;
    std::ostringstream rest;
    bool haveFirst = static_cast<bool>(std::getline(in, first));
    while (std::getline(in, line)) rest << line << '\n';
    in.close();
    std::ofstream(*script_, std::ios::trunc) << rest.str();
    std::ofstream(script_->string() + ".log", std::ios::app) << kind << '\t' << title << '\t' << defaultName << '\n';
    if (!haveFirst || first.empty() || first == "CANCEL") return std::nullopt;
    return std::filesystem::path(first);
}

std::optional<std::filesystem::path> GtkDialogs::choose(GtkFileChooserAction action, const std::string& title,
                                                        const std::string& defaultName,
                                                        const std::vector<FileFilter>& filters) {
    auto request = std::make_shared<Request>();
    request->owner = this;
    // Captures copies, because after closeAll the waiting call may return before the main thread
    // gets to this.
    auto open = [this, request, action, title, defaultName, filters] {
        if (closed_ || request->settled()) return;
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            title.c_str(), parent_, action, action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Enregistrer" : "_Ouvrir",
            "_Annuler");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            // A whole path opens its folder with its name; a bare name keeps the chooser's folder.
            const std::filesystem::path suggested(defaultName);
            if (suggested.is_absolute()) {
                gtk_file_chooser_set_current_folder(chooser, suggested.parent_path().c_str());
                gtk_file_chooser_set_current_name(chooser, suggested.filename().c_str());
            } else if (!defaultName.empty()) {
                gtk_file_chooser_set_current_name(chooser, defaultName.c_str());
            }
        }
        for (const auto& filter : filters) {
            GtkFileFilter* f = gtk_file_filter_new();
            gtk_file_filter_set_name(f, filter.name.c_str());
            for (const auto& ext : filter.extensions) {
                // Patterns distinguish case, so "pdf" or "Pdf" adds both *.pdf and *.PDF; a file
                // ending in .Pdf matches neither.
                gtk_file_filter_add_pattern(f, ("*." + lower(ext)).c_str());
                gtk_file_filter_add_pattern(f, ("*." + upper(ext)).c_str());
            }
            // The chooser takes over the filter's floating reference, so f is not released here.
            gtk_file_chooser_add_filter(chooser, f);
        }
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        // Set before the dialog is shown and on the thread closeAll runs on, so that closeAll
        // finds it.
        request->dialog = dialog;
        connectRequest(dialog, "response", G_CALLBACK(onResponse), request);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    };
    return waitFor(request, open);
}

std::optional<std::filesystem::path> GtkDialogs::waitFor(const std::shared_ptr<Request>& request,
                                                         std::function<void()> open) {
    {
        // closeAll sets closed_ under this same mutex: a request is either refused here or already
        // in waiting_ when closeAll takes the set, so none is left waiting for good.
        std::lock_guard lock(mutex_);
        if (closed_) return std::nullopt;
        waiting_.insert(request);
    }
    // The thread that owns the default context must not block on the condition variable: it is the
    // one that delivers the response. It handles events itself until the request is settled.
    if (g_main_context_is_owner(g_main_context_default())) {
        open();
        while (!request->settled()) g_main_context_iteration(nullptr, TRUE);
    } else {
        postToMain_(std::move(open));
        std::unique_lock lock(request->mutex);
        // Testing done covers an answer that came before the wait began, and spurious wake-ups.
        request->answered.wait(lock, [&] { return request->done; });
    }
    // A worker can wake before the handler reaches its own forgetRequest; whichever erases second
    // finds nothing to remove.
    forgetRequest(request);
    std::lock_guard lock(request->mutex);
    return request->path;
}

void GtkDialogs::forgetRequest(const std::shared_ptr<Request>& request) {
    std::lock_guard lock(mutex_);
    waiting_.erase(request);
}

std::size_t GtkDialogs::openCount() const {
    std::lock_guard lock(mutex_);
    std::size_t shown = 0;
    // A request whose dialog has yet to open is in waiting_ with both pointers null and is not
    // counted.
    for (const auto& request : waiting_) shown += request->dialog.load() || request->question.load() ? 1 : 0;
    return shown;
}

void GtkDialogs::closeAll() {
    // Taken out under the lock and walked without it, so that woken callers reaching forgetRequest
    // are not held up by the GTK calls below. The local set also keeps the requests alive until
    // the end.
    std::set<std::shared_ptr<Request>> waiting;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting.swap(waiting_);
    }
    for (const auto& request : waiting) {
        if (GtkFileChooserNative* dialog = request->dialog.exchange(nullptr)) {
            // With its handler gone, onResponse cannot run for this dialog and release it a second
            // time. The match is on the function alone, as each connection has its own data
            // pointer.
            g_signal_handlers_disconnect_matched(dialog, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                                 reinterpret_cast<gpointer>(&onResponse), nullptr);
            gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
            g_object_unref(dialog);
        }
        if (GtkWidget* question = request->question.exchange(nullptr)) {
            g_signal_handlers_disconnect_matched(question, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                                 reinterpret_cast<gpointer>(&onQuestionResponse), nullptr);
            // GTK itself holds the reference to a top-level window, so destroying it is enough;
            // the chooser above needs an unref as well.
            gtk_widget_destroy(question);
        }
        // A request still queued for opening has no dialog and is only settled; its `open` then
        // returns at once.
        request->settle(std::nullopt);
    }
}

}  // namespace tavelune::shell
