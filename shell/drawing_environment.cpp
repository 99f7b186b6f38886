#include "shell/drawing_environment.hpp"

#include <filesystem>

namespace tavelune::shell {

namespace {
constexpr const char* kProcessorPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// The C library's allocator instead of the engine's own (which gives freed pages back at once).
constexpr const char* kSystemAllocator = "Malloc";
// Blocks of up to 32 MiB come from the heap, and up to 64 MiB of free heap stays with the process:
// a window's worth of painted buffers (about 5 MiB each) is used again rather than faulted in.
constexpr const char* kAllocatorTunables = "GLIBC_TUNABLES";
constexpr const char* kKeepFreedBuffers = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864";
constexpr const char* kOverlayScrollbars = "GTK_OVERLAY_SCROLLING";
}  // namespace

std::vector<EnvironmentSetting> drawingSettings(const EnvironmentReader& read, bool hasRenderNode) {
    if (hasRenderNode || read(kProcessorPainting)) return {};
    std::vector<EnvironmentSetting> settings{{kProcessorPainting, "1"}};
    const EnvironmentSetting companions[] = {
        {kSystemAllocator, "1"}, {kAllocatorTunables, kKeepFreedBuffers}, {kOverlayScrollbars, "0"}};
    for (const auto& setting : companions) {
        if (!read(setting.name.c_str())) settings.push_back(setting);
    }
    return settings;
}

bool paintsOnProcessor(const EnvironmentReader& read) { return read(kProcessorPainting) == "1"; }

bool machineHasRenderNode() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

void useProcessorDrawingWithoutGpu() { applyEnvironment(drawingSettings(readProcessEnvironment, machineHasRenderNode())); }

}  // namespace tavelune::shell
