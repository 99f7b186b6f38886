#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/dialogs.hpp"

namespace tavelune::shell::testing {

// Dialogs for tests whose commands never ask for a file: every dialog is cancelled.
class NoDialogs final : public Dialogs {
public:
    std::optional<std::filesystem::path> saveFile(const std::string&, const std::string&,
                                                  const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> openFile(const std::string&, const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
};

}  // namespace tavelune::shell::testing
