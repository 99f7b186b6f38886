#include "shell/drawing_environment.hpp"

#include <filesystem>

namespace tavelune::shell {

namespace {
constexpr const char* kProcessorPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
}

std::vector<EnvironmentSetting> drawingSettings(const EnvironmentReader& read, bool hasRenderNode) {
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

void useProcessorDrawingWithoutGpu() { applyEnvironment(drawingSettings(readProcessEnvironment, machineHasRenderNode())); }

}  // namespace tavelune::shell
