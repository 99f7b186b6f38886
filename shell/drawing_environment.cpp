#include "shell/drawing_environment.hpp"

#include <cstdlib>
#include <filesystem>

namespace tavelune::shell {

namespace {
constexpr const char* kProcessorPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
}

std::vector<EnvironmentSetting> drawingSettings(const std::function<std::optional<std::string>(const char*)>& read,
                                                bool hasRenderNode) {
    if (hasRenderNode || read(kProcessorPainting)) return {};
    return {{kProcessorPainting, "1"}};
}

bool machineHasRenderNode() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

void useProcessorDrawingWithoutGpu() {
    const auto read = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    };
    for (const auto& setting : drawingSettings(read, machineHasRenderNode())) ::setenv(setting.name.c_str(), setting.value.c_str(), 1);
}

}  // namespace tavelune::shell
