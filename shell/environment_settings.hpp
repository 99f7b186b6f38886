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

// The variables that make the web engine or the toolkit open an inspector or a debugging port
// (WebKit's remote inspector, its inspector served over HTTP, GTK's interactive inspector). Either
// would hand the signed-in session to whoever reaches it.
inline constexpr const char* kInspectorVariables[] = {
    "WEBKIT_INSPECTOR_SERVER",
    "WEBKIT_INSPECTOR_HTTP_SERVER",
    "GTK_DEBUG",
};

// A normal start removes them from this process, before GTK and WebKit start (the web processes
// inherit what is left); a start for automation keeps them, since the driver attaches through one.
void clearInspectorEnvironment(bool automation);

}  // namespace tavelune::shell
