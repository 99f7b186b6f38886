#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavelune::shell {

// One file of the built page, stored brotli-compressed in the executable.
struct EmbeddedAsset {
    const char* path;  // "/index.html", "/assets/…"
    const char* mime;
    const unsigned char* data;
    std::size_t size;
    std::size_t originalSize;
};

extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;

struct ServedAsset {
    std::string mime;
    std::string body;
};

// The decompressed file served under a path ("/" serves "/index.html"), or nothing.
std::optional<ServedAsset> loadEmbeddedAsset(std::string_view path);

}  // namespace tavelune::shell
