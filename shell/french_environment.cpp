#include "shell/french_environment.hpp"

namespace tavelune::shell {

std::vector<EnvironmentSetting> frenchMessageSettings(const EnvironmentReader& read) {
    std::vector<EnvironmentSetting> settings{{"LANGUAGE", "fr"}};
    // The messages locale is the first of these that is set and not empty.
    std::string messages;
    const char* deciding = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = read(name); value && !value->empty()) {
            messages = *value;
            deciding = name;
            break;
        }
    }
    if (messages.empty() || messages == "C" || messages == "POSIX") {
        // LC_ALL outranks LC_MESSAGES, so a plain C there must be replaced where it stands.
        const std::string name = deciding && std::string(deciding) == "LC_ALL" ? "LC_ALL" : "LC_MESSAGES";
        settings.push_back({name, "C.UTF-8"});
    }
    return settings;
}

void useFrenchMessages() { applyEnvironment(frenchMessageSettings(readProcessEnvironment)); }

}  // namespace tavelune::shell
