#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavelune::school {

// The longest image text stored in a record (photos, logos). The page compresses images to about
// 10 Ko, so this leaves a wide margin while keeping rows, and every list that carries them, small.
inline constexpr std::size_t kMaxPhotoDataUrlLength = 512 * 1024;

// The widest and tallest stored image, in pixels.
inline constexpr unsigned kMaxImageSide = 4000;

struct JpegSize {
    unsigned width = 0;
    unsigned height = 0;
};

// The pixel size a JPEG's header gives, read by libjpeg; nothing when the bytes are no JPEG it reads.
std::optional<JpegSize> readJpegSize(const std::vector<std::uint8_t>& bytes);

// What each screen says when a stored image is refused.
struct StoredImageMessages {
    std::string tooLarge;
    std::string notJpegUrl;  // not a "data:image/jpeg;base64," text
    std::string notJpegBytes;
};

// Accepts an empty text (no image) or a base64 JPEG data URL of at most kMaxPhotoDataUrlLength
// characters whose bytes libjpeg reads as a JPEG of at most kMaxImageSide pixels each way; refuses anything else with the screen's message.
void requireStoredJpeg(std::string_view dataUrl, const StoredImageMessages& messages);

}  // namespace tavelune::school
