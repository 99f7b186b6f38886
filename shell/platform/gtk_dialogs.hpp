#pragma once
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "shell/dialogs.hpp"

namespace tavelune::shell {

// The desktop's native file chooser. Called from a worker, the dialog opens on the main thread
// and the worker waits for the answer. When the window goes, closeAll() cancels every dialog that
// is open or about to open, and every later one.
class GtkDialogs final : public Dialogs {
public:
    using PostToMain = std::function<void(std::function<void()>)>;
    GtkDialogs(PostToMain postToMain, bool scriptedAllowed);

    void setParent(GtkWindow* parent) { parent_ = parent; }

    std::optional<std::filesystem::path> saveFile(const std::string& title, const std::string& defaultName,
                                                  const std::vector<FileFilter>& filters) override;
    std::optional<std::filesystem::path> openFile(const std::string& title,
                                                  const std::vector<FileFilter>& filters) override;
    // The question the chooser asks itself about a typed name that exists, in the same words.
    bool confirmReplace(const std::filesystem::path& existing) override;

    // Under automation with scripted answers, notes in their log something the window showed
    // that a driver cannot see (a line "<kind>\t\t<text>"); nothing otherwise.
    void noteShown(const char* kind, const std::string& text);

    // On the main thread: every waiting call answers "cancelled", now and from now on.
    void closeAll();
    // Dialogs shown and not yet answered (for tests).
    std::size_t openCount() const;

    struct Request;
    void forgetRequest(const std::shared_ptr<Request>& request);

private:
    std::optional<std::filesystem::path> choose(GtkFileChooserAction action, const std::string& title,
                                                const std::string& defaultName, const std::vector<FileFilter>& filters);
    std::optional<std::filesystem::path> scripted(const char* kind, const std::string& title,
                                                  const std::string& defaultName);
    // Shows the dialog that `open` makes on the main thread and waits for its answer there or here.
    std::optional<std::filesystem::path> waitFor(const std::shared_ptr<Request>& request, std::function<void()> open);


    PostToMain postToMain_;
    GtkWindow* parent_ = nullptr;
    std::atomic<bool> closed_ = false;
    mutable std::mutex mutex_;
    std::set<std::shared_ptr<Request>> waiting_;
    std::optional<std::filesystem::path> script_;  // under automation only: answers read from a file
};

}  // namespace tavelune::shell
