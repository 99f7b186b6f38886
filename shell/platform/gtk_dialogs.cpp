#include "shell/platform/gtk_dialogs.hpp"

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace tavelune::shell {
namespace {

std::string lower(std::string s) {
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
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::optional<std::filesystem::path> path;
    std::atomic<GtkFileChooserNative*> dialog = nullptr;  // set and cleared on the main thread
    GtkDialogs* owner = nullptr;

    void settle(std::optional<std::filesystem::path> chosen) {
        std::lock_guard lock(mutex);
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
    const std::shared_ptr<Request> request = *static_cast<std::shared_ptr<Request>*>(data);
    std::optional<std::filesystem::path> answer;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            answer = std::filesystem::path(name);
            g_free(name);
        }
    }
    request->dialog = nullptr;
    request->settle(std::move(answer));
    request->owner->forgetRequest(request);
    g_object_unref(dialog);
}

}  // namespace

GtkDialogs::GtkDialogs(PostToMain postToMain, bool scriptedAllowed) : postToMain_(std::move(postToMain)) {
    const char* script = std::getenv("TAVELUNE_DIALOG_SCRIPT");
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

// Tests answer dialogs through a file: each call takes its first line (a path, or empty for
// "cancelled") and notes the question in a log beside it.
std::optional<std::filesystem::path> GtkDialogs::scripted(const char* kind, const std::string& title,
                                                          const std::string& defaultName) {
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
    {
        std::lock_guard lock(mutex_);
        if (closed_) return std::nullopt;
        waiting_.insert(request);
    }
    auto open = [this, request, action, title, defaultName, filters] {
        if (closed_ || request->settled()) return;
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            title.c_str(), parent_, action, action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Enregistrer" : "_Ouvrir",
            "_Annuler");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            if (!defaultName.empty()) gtk_file_chooser_set_current_name(chooser, defaultName.c_str());
        }
        for (const auto& filter : filters) {
            GtkFileFilter* f = gtk_file_filter_new();
            gtk_file_filter_set_name(f, filter.name.c_str());
            for (const auto& ext : filter.extensions) {
                gtk_file_filter_add_pattern(f, ("*." + lower(ext)).c_str());
                gtk_file_filter_add_pattern(f, ("*." + upper(ext)).c_str());
            }
            gtk_file_chooser_add_filter(chooser, f);
        }
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        request->dialog = dialog;
        g_signal_connect_data(
            dialog, "response", G_CALLBACK(onResponse), new std::shared_ptr<Request>(request),
            [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Request>*>(data); }, GConnectFlags(0));
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    };
    if (g_main_context_is_owner(g_main_context_default())) {
        open();
        while (!request->settled()) g_main_context_iteration(nullptr, TRUE);
    } else {
        postToMain_(open);
        std::unique_lock lock(request->mutex);
        request->answered.wait(lock, [&] { return request->done; });
    }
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
    for (const auto& request : waiting_) shown += request->dialog.load() ? 1 : 0;
    return shown;
}

void GtkDialogs::closeAll() {
    std::set<std::shared_ptr<Request>> waiting;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting.swap(waiting_);
    }
    for (const auto& request : waiting) {
        if (GtkFileChooserNative* dialog = request->dialog.exchange(nullptr)) {
            g_signal_handlers_disconnect_matched(dialog, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                                 reinterpret_cast<gpointer>(&onResponse), nullptr);
            gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
            g_object_unref(dialog);
        }
        request->settle(std::nullopt);
    }
}

}  // namespace tavelune::shell
