#pragma once
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/dialogs.hpp"

namespace tavelune::shell {

// The desktop's native file chooser. Called from a worker, the dialog opens on the main thread
// and the worker waits for the answer.
class GtkDialogs final : public Dialogs {
public:
    using PostToMain = std::function<void(std::function<void()>)>;
    GtkDialogs(PostToMain postToMain, bool scriptedAllowed);

    void setParent(GtkWindow* parent) { parent_ = parent; }

    std::optional<std::filesystem::path> saveFile(const std::string& title, const std::string& defaultName,
                                                  const std::vector<FileFilter>& filters) override;
    std::optional<std::filesystem::path> openFile(const std::string& title,
                                                  const std::vector<FileFilter>& filters) override;

private:
    std::optional<std::filesystem::path> choose(GtkFileChooserAction action, const std::string& title,
                                                const std::string& defaultName, const std::vector<FileFilter>& filters);
    std::optional<std::filesystem::path> scripted(const char* kind, const std::string& title,
                                                  const std::string& defaultName);

    PostToMain postToMain_;
    GtkWindow* parent_ = nullptr;
    std::optional<std::filesystem::path> script_;  // under automation only: answers read from a file
};

}  // namespace tavelune::shell
