#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavelune::shell {

// A variable this process sets for itself and the web processes it starts, before WebKit starts.
struct EnvironmentSetting {
    std::string name;
    std::string value;
    bool operator==(const EnvironmentSetting&) const = default;
};

// Gives a variable's value, or nothing when it is not set.
using EnvironmentReader = std::function<std::optional<std::string>(const char*)>;

// This process's own environment.
std::optional<std::string> readProcessEnvironment(const char* name);

// Sets them in this process, replacing a value already there.
void applyEnvironment(const std::vector<EnvironmentSetting>& settings);

}  // namespace tavelune::shell
