#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/dialogs.hpp"

namespace tavelune::school::testing {

// A save dialog for document tests: answers the path it is given (nothing: cancelled) and
// remembers the default name and the filters it was offered.
class SaveDialog final : public shell::Dialogs {
public:
    std::optional<std::filesystem::path> answer;
    std::string defaultName;
    std::vector<shell::FileFilter> filters;
    int calls = 0;

    std::optional<std::filesystem::path> saveFile(const std::string&, const std::string& name,
                                                  const std::vector<shell::FileFilter>& offered) override {
        ++calls;
        defaultName = name;
        filters = offered;
        return answer;
    }
    std::optional<std::filesystem::path> openFile(const std::string&, const std::vector<shell::FileFilter>&) override {
        return std::nullopt;
    }
};

}  // namespace tavelune::school::testing
