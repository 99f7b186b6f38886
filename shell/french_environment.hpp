#pragma once
#include <vector>

#include "shell/environment_settings.hpp"

namespace tavelune::shell {

// What makes the web view's own texts (field checks) French on any machine. They come from the
// engine's gettext catalogue, which follows LANGUAGE, except under the plain C or POSIX messages
// locale, where gettext ignores LANGUAGE; C.UTF-8, present on every Debian, does not.
// `read` gives the current value of a variable, or nothing when it is not set.
std::vector<EnvironmentSetting> frenchMessageSettings(const EnvironmentReader& read);

// Applies them to this process, before GTK and WebKit start: the web processes inherit them.
void useFrenchMessages();

}  // namespace tavelune::shell
