/*
 * Lets an empty text through, then checks length, prefix, base64 decoding and opening bytes in
 * that order, throwing AppError with the caller's message at the first failure.
 */
#include "school/stored_image.hpp"

#include "school/documents/image_data.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {

void requireStoredJpeg(std::string_view dataUrl, const StoredImageMessages& messages) {
    if (dataUrl.empty()) return;
    constexpr std::string_view prefix = "data:image/jpeg;base64,";
    if (dataUrl.size() > kMaxPhotoDataUrlLength) throw AppError(messages.tooLarge);
    if (dataUrl.substr(0, prefix.size()) != prefix) throw AppError(messages.notJpegUrl);
    const auto bytes = pdf::decodeDataUrl(dataUrl);
    if (!bytes || !pdf::looksLikeJpeg(*bytes)) throw AppError(messages.notJpegBytes);
}

}  // namespace tavelune::school
