/*
 * Reads, sets and removes variables of this process's own environment through the C library.
 */
#include "shell/environment_settings.hpp"

#include <cstdlib>

namespace tavelune::shell {

std::optional<std::string> readProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // Only an unset variable gives nothing; one set to an empty string comes back as an empty
    // value.
    if (!value) return std::nullopt;
    return std::string(value);
}

void applyEnvironment(const std::vector<EnvironmentSetting>& settings) {
    for (const auto& setting : settings) ::setenv(setting.name.c_str(), setting.value.c_str(), 1);
}

void clearInspectorEnvironment(bool automation) {
    if (automation) return;
    for (const char* name : kInspectorVariables) ::unsetenv(name);
}

}  // namespace tavelune::shell
