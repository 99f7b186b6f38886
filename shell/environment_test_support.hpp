#pragma once
#include <map>
#include <string>

#include "shell/environment_settings.hpp"

namespace tavelune::shell::testing {

// An environment given as a table, for the functions that decide what to set.
using Environment = std::map<std::string, std::string>;

// Reads `env`, which must outlive the reader.
inline EnvironmentReader readerOf(const Environment& env) {
    return [&env](const char* name) -> std::optional<std::string> {
        const auto found = env.find(name);
        if (found == env.end()) return std::nullopt;
        return found->second;
    };
}

}  // namespace tavelune::shell::testing
