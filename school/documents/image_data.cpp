/*
 * Unpacks base64 data URLs and tells whether image bytes can be used. decodeDataUrl checks the
 * header and leaves the data to decodeBase64, which ignores blanks but refuses foreign characters.
 * isDecodablePng makes libpng read the whole image from memory and throws the pixels away; an
 * error jumps back into decodeEveryRow, which returns false so that cleanup still runs. The JPEG
 * test looks only at the first bytes.
 */
#include "school/documents/image_data.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace tavelune::school::pdf {
namespace {

// Accepts the standard alphabet and the URL-safe one ("-" and "_"), even mixed; -1 marks other
// characters.
int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    size_t padding = 0;
    for (unsigned char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return std::nullopt;  // data after the padding
        int value = base64Value(c);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        // Four characters of 6 bits make three bytes: "TWFu" gives 77, 97, 110.
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // One leftover character holds only 6 bits, too few for a byte. Padding may be absent: "TQ"
    // and "TQ==" both give the byte 77.
    if (count == 1 || padding > 2) return std::nullopt;
    if (count == 2) out.push_back(static_cast<std::uint8_t>(bits >> 4));
    if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return out;
}

// Borrows the bytes, which must outlive the read; offset is the position of the next one.
struct PngSource {
    const std::vector<std::uint8_t>* bytes;
    size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep target, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // offset never exceeds the size, so the subtraction cannot wrap. png_error does not return, so
    // the copy stays within the bytes.
    if (source->bytes->size() - source->offset < length) png_error(png, "truncated");
    std::memcpy(target, source->bytes->data() + source->offset, length);
    source->offset += length;
}

void silentWarning(png_structp, png_const_charp) {}
// libpng requires that an error handler never return; this jump lands at the setjmp in
// decodeEveryRow.
void failOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The objects that png_longjmp may jump over live in the caller's frame, not in this one.
bool decodeEveryRow(png_structp png, png_infop info, PngSource& source, std::vector<png_byte>& row) {
    // Must come before the libpng calls below, which may jump here. setjmp gives 0 when first
    // called and 1 after an error.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_read_fn(png, &source, readFromMemory);
    png_read_info(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row size is final only after png_read_update_info. One buffer serves all rows, since the
    // pixels are not kept.
    row.resize(png_get_rowbytes(png, info));
    // An interlaced image goes over its rows in several passes; others take one.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
    // Reads on to the end chunk, so damage after the last row counts too.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeDataUrl(std::string_view dataUrl) {
    if (dataUrl.substr(0, 5) != "data:") return std::nullopt;
    size_t comma = dataUrl.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view header = dataUrl.substr(5, comma - 5);
    // Only the ending of the header matters; the media type before it is not checked.
    if (header.size() < 7 || header.substr(header.size() - 7) != ";base64") return std::nullopt;
    auto bytes = decodeBase64(dataUrl.substr(comma + 1));
    if (!bytes || bytes->empty()) return std::nullopt;
    return bytes;
}

bool isDecodablePng(const std::vector<std::uint8_t>& bytes) {
    // The length comes first because png_sig_cmp reads eight bytes.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failOnError, silentWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    PngSource source{&bytes};
    std::vector<png_byte> row;
    bool ok = info && decodeEveryRow(png, info, source, row);
    // Reached after success and failure alike, so the libpng structures are freed either way.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok;
}

bool looksLikeJpeg(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace tavelune::school::pdf
