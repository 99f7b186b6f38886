#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavelune::shell {

struct FileFilter {
    std::string name;                     // "Document PDF"
    std::vector<std::string> extensions;  // without dot: {"pdf"}
};

// The desktop's file dialogs. Callable from any thread: the call waits until the user answers.
// An empty answer means the dialog was cancelled.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual std::optional<std::filesystem::path> saveFile(const std::string& title, const std::string& defaultName,
                                                          const std::vector<FileFilter>& filters) = 0;
    virtual std::optional<std::filesystem::path> openFile(const std::string& title,
                                                          const std::vector<FileFilter>& filters) = 0;
    // Asks whether an existing file may be replaced by a file saved under its name; false keeps it.
    // Only the desktop asks: elsewhere (tests that do not ask about it) the answer is yes.
    virtual bool confirmReplace(const std::filesystem::path& /*existing*/) { return true; }
};

}  // namespace tavelune::shell
