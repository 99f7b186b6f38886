#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavelune::school::pdf {

// The bytes of a base64 data URL ("data:<type>;base64,<data>"), or nothing when it is not one.
std::optional<std::vector<std::uint8_t>> decodeDataUrl(std::string_view dataUrl);

// Whether libpng decodes these bytes to the end without an error. The PDF library aborts the
// process on a damaged PNG, so every PNG is checked here before it is handed over.
bool isDecodablePng(const std::vector<std::uint8_t>& bytes);

// Whether the bytes start like a JPEG file (start-of-image marker, then another marker).
bool looksLikeJpeg(const std::vector<std::uint8_t>& bytes);

}  // namespace tavelune::school::pdf
