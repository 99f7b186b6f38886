#include "shell/platform/gtk_dialogs.hpp"

#include <cstdlib>
#include <fstream>
#include <future>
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

struct ChooserRun {
    std::function<void(std::optional<std::filesystem::path>)> done;
};

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<ChooserRun> run(static_cast<ChooserRun*>(data));
    std::optional<std::filesystem::path> answer;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            answer = std::filesystem::path(name);
            g_free(name);
        }
    }
    g_object_unref(dialog);
    run->done(answer);
}

}  // namespace

GtkDialogs::GtkDialogs(PostToMain postToMain, bool scriptedAllowed) : postToMain_(std::move(postToMain)) {
    const char* script = std::getenv("TAVELUNE_DIALOG_SCRIPT");
    if (scriptedAllowed && script && *script) script_ = std::filesystem::path(script);
}

std::optional<std::filesystem::path> GtkDialogs::saveFile(const std::string& title, const std::string& defaultName,
                                                          const std::vector<FileFilter>& filters) {
    if (script_) return scripted("save", title, defaultName);
    return choose(GTK_FILE_CHOOSER_ACTION_SAVE, title, defaultName, filters);
}

std::optional<std::filesystem::path> GtkDialogs::openFile(const std::string& title,
                                                          const std::vector<FileFilter>& filters) {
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
    std::promise<std::optional<std::filesystem::path>> answer;
    auto outcome = answer.get_future();
    const bool onMain = g_main_context_is_owner(g_main_context_default());
    auto open = [&, action] {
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
        auto run = std::make_unique<ChooserRun>();
        run->done = [&answer](std::optional<std::filesystem::path> path) { answer.set_value(std::move(path)); };
        g_signal_connect(dialog, "response", G_CALLBACK(onResponse), run.release());
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    };
    if (onMain) {
        open();
        while (outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready) g_main_context_iteration(nullptr, TRUE);
    } else {
        postToMain_(open);
    }
    return outcome.get();
}

}  // namespace tavelune::shell
