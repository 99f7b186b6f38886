/*
 * Looks a path up in the embedded table, by exact match, and decompresses the file anew on each
 * call.
 */
#include "shell/platform/embedded_assets.hpp"

#include <brotli/decode.h>

namespace tavelune::shell {

std::optional<ServedAsset> loadEmbeddedAsset(std::string_view path) {
    if (path.empty() || path == "/") path = "/index.html";
    for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i) {
        const EmbeddedAsset& asset = kEmbeddedAssets[i];
        if (path != asset.path) continue;
        ServedAsset served{asset.mime, std::string(asset.originalSize, '\0')};
        size_t decodedSize = served.body.size();
        // decodedSize goes in as the buffer's capacity and comes back as the bytes written; a
        // result shorter than originalSize is refused, as the body would end in zero bytes.
        if (BrotliDecoderDecompress(asset.size, asset.data, &decodedSize,
                                    reinterpret_cast<uint8_t*>(served.body.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
            decodedSize != asset.originalSize) {
            return std::nullopt;
        }
        return served;
    }
    return std::nullopt;
}

}  // namespace tavelune::shell
