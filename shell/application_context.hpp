#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavelune::shell {

struct WindowSettings {
    std::string label = "main";
    std::string page = "index.html";
    std::string title = "Tavelune";
    int width = 1440, height = 900;
    int minWidth = 1100, minHeight = 700;
    bool centred = true;
};

// Built once at start-up and never changed while the program runs.
struct ApplicationContext {
    std::string productName = "Tavelune";
    std::string version = "1.9.0";
    std::string description = "Gestion d'établissement scolaire hors ligne";
    std::string identifier;  // reverse-domain name naming the per-user folders
    WindowSettings window;
    std::vector<std::uint8_t> iconRgba;  // 32 × 32 RGBA
    int iconSize = 32;
    std::string contentSecurityPolicy;
    std::string pageScheme;
    std::string pageOrigin;
};

inline constexpr const char* kApplicationIdentifier = "mg.tavelune.desktop";

ApplicationContext make_application_context();

// $XDG_DATA_HOME (else ~/.local/share) joined with the application identifier.
std::filesystem::path resolveDataDirectory(const ApplicationContext& context);

}  // namespace tavelune::shell
