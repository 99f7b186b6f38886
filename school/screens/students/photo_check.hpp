#pragma once
#include <cstddef>
#include <string_view>

namespace tavelune::school {

// The longest photo text stored in a pupil record. The page compresses photos to about 10 Ko,
// so this leaves a wide margin while keeping a record (and every list that carries it) small.
inline constexpr std::size_t kMaxPhotoDataUrlLength = 512 * 1024;

// Refuses, with a French message, a photo text that is neither empty (no photo) nor a base64
// JPEG data URL of at most kMaxPhotoDataUrlLength characters whose bytes start like a JPEG file.
void requireStorablePhoto(std::string_view photo);

}  // namespace tavelune::school
