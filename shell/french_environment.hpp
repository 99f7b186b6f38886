#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavelune::shell {

struct EnvironmentSetting {
    std::string name;
    std::string value;
    bool operator==(const EnvironmentSetting&) const = default;
};

// What makes the web view's own texts (field checks) French on any machine. They come from the
// engine's gettext catalogue, which follows LANGUAGE, except under the plain C or POSIX messages
// locale, where gettext ignores LANGUAGE; C.UTF-8, present on every Debian, does not.
// `read` gives the current value of a variable, or nothing when it is not set.
std::vector<EnvironmentSetting> frenchMessageSettings(const std::function<std::optional<std::string>(const char*)>& read);

// Applies them to this process, before GTK and WebKit start: the web processes inherit them.
void useFrenchMessages();

}  // namespace tavelune::shell
