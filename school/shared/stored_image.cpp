/*
 * Decides whether an image text may be stored, throwing AppError with the caller's wording when it
 * may not. requireStoredJpeg goes from cheap checks to costly ones: length, prefix, base64
 * decoding, opening bytes, then readJpegSize, which has libjpeg parse the header alone, so no
 * pixels are decoded.
 */
#include "school/shared/stored_image.hpp"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "school/documents/image_data.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

// libjpeg reports a fault by calling error_exit, which must not return: it jumps back here.
struct JumpingErrors {
    // Must stay the first member: jumpBack casts the pointer libjpeg holds to this manager back to
    // the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void jumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->back, 1); }
void keepQuiet(j_common_ptr) {}

}  // namespace

std::optional<JpegSize> readJpegSize(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return std::nullopt;
    jpeg_decompress_struct info{};
    JumpingErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    // Set after jpeg_std_error, which fills in every handler and would overwrite these two.
    errors.manager.error_exit = jumpBack;
    errors.manager.output_message = keepQuiet;
    // Nothing with a destructor lives between setjmp and the calls that may jump.
    if (setjmp(errors.back)) {
        // Reached by a jump from a libjpeg call below, so whatever the decoder had allocated by
        // then is released here.
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    const JpegSize size{info.image_width, info.image_height};
    jpeg_destroy_decompress(&info);
    return size;
}

void requireStoredJpeg(std::string_view dataUrl, const StoredImageMessages& messages) {
    if (dataUrl.empty()) return;
    constexpr std::string_view prefix = "data:image/jpeg;base64,";
    if (dataUrl.size() > kMaxPhotoDataUrlLength) throw AppError(messages.tooLarge);
    if (dataUrl.substr(0, prefix.size()) != prefix) throw AppError(messages.notJpegUrl);
    const auto bytes = pdf::decodeDataUrl(dataUrl);
    if (!bytes || !pdf::looksLikeJpeg(*bytes)) throw AppError(messages.notJpegBytes);
    const auto size = readJpegSize(*bytes);
    if (!size || size->width == 0 || size->height == 0) throw AppError(messages.notJpegBytes);
    if (size->width > kMaxImageSide || size->height > kMaxImageSide) throw AppError(messages.tooLarge);
}

}  // namespace tavelune::school
