#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/dialogs.hpp"

namespace tavelune::school::testing {

// A save dialog for document tests: answers the path it is given (nothing: cancelled) and
// remembers the default name it was offered.
class SaveDialog final : public shell::Dialogs {
public:
    std::optional<std::filesystem::path> answer;
    std::string defaultName;
    int calls = 0;

    std::optional<std::filesystem::path> saveFile(const std::string&, const std::string& name,
                                                  const std::vector<shell::FileFilter>&) override {
        ++calls;
        defaultName = name;
        return answer;
    }
    std::optional<std::filesystem::path> openFile(const std::string&, const std::vector<shell::FileFilter>&) override {
        return std::nullopt;
    }
};

}  // namespace tavelune::school::testing
