#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tavelune::school {

// The longest image text stored in a record (photos, logos). The page compresses images to about
// 10 Ko, so this leaves a wide margin while keeping rows, and every list that carries them, small.
inline constexpr std::size_t kMaxPhotoDataUrlLength = 512 * 1024;

// What each screen says when a stored image is refused.
struct StoredImageMessages {
    std::string tooLarge;
    std::string notJpegUrl;  // not a "data:image/jpeg;base64," text
    std::string notJpegBytes;
};

// Accepts an empty text (no image) or a base64 JPEG data URL of at most kMaxPhotoDataUrlLength
// characters whose bytes start like a JPEG file; refuses anything else with the screen's message.
void requireStoredJpeg(std::string_view dataUrl, const StoredImageMessages& messages);

}  // namespace tavelune::school
