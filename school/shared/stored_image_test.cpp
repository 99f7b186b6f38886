#include "school/shared/stored_image.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "school/documents/sample_images_test_support.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using pdf::testing::base64Of;
using pdf::testing::paddedJpeg;

const StoredImageMessages kMessages{"trop volumineuse", "pas une adresse JPEG", "pas des octets JPEG"};

// A real grey JPEG of the given size, written by libjpeg.
std::vector<std::uint8_t> jpegOf(unsigned width, unsigned height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 50, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(width, 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

std::string dataUrlOf(const std::vector<std::uint8_t>& bytes) { return "data:image/jpeg;base64," + base64Of(bytes); }

// What requireStoredJpeg answers: the message it throws, or "accepted".
std::string verdict(const std::string& dataUrl) {
    try {
        requireStoredJpeg(dataUrl, kMessages);
    } catch (const AppError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(StoredImage, LibjpegReadsTheSizeOfARealImage) {
    const auto size = readJpegSize(jpegOf(37, 5));
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 37u);
    EXPECT_EQ(size->height, 5u);
}

// Bytes that begin as a JPEG does but that libjpeg cannot read as one pass the first look and are
// refused by the reading of the header.
TEST(StoredImage, AJpegStartFollowedByOtherBytesIsRefused) {
    const std::vector<std::uint8_t> real = jpegOf(16, 16);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"start of image, then text", {0xFF, 0xD8, 0xFF, 0xE0, 'p', 'a', 's', ' ', 'u', 'n', 'e', ' ', 'i', 'm', 'a', 'g', 'e'}},
        {"start of image, then zeros", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a real image cut before its frame header", std::vector<std::uint8_t>(real.begin(), real.begin() + 24)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(readJpegSize(c.bytes).has_value()) << c.what;
        EXPECT_EQ(verdict(dataUrlOf(c.bytes)), "pas des octets JPEG") << c.what;
    }
}

// The largest side is 4000 pixels, each way: one pixel more is refused as too large.
TEST(StoredImage, TheLargestSidesAreTakenAndOnePixelMoreIsRefused) {
    struct Case {
        unsigned width, height;
        const char* expected;
    } cases[] = {
        {kMaxImageSide, 8, "accepted"},
        {8, kMaxImageSide, "accepted"},
        {kMaxImageSide + 1, 8, "trop volumineuse"},
        {8, kMaxImageSide + 1, "trop volumineuse"},
        {1, 1, "accepted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verdict(dataUrlOf(jpegOf(c.width, c.height))), c.expected) << c.width << " × " << c.height;
    }
}

// The longest data URL, in characters, on both sides of its bound, with real images that libjpeg reads.
TEST(StoredImage, TheLongestDataUrlIsTakenAndALongerOneIsRefused) {
    const std::string longest = paddedJpeg(kMaxPhotoDataUrlLength);
    ASSERT_LE(longest.size(), kMaxPhotoDataUrlLength);
    ASSERT_GT(longest.size() + 4, kMaxPhotoDataUrlLength);
    EXPECT_EQ(verdict(longest), "accepted");
    const std::string longer = paddedJpeg(kMaxPhotoDataUrlLength + 8);
    ASSERT_GT(longer.size(), kMaxPhotoDataUrlLength);
    EXPECT_EQ(verdict(longer), "trop volumineuse");
}

TEST(StoredImage, OtherTextsAreRefusedBeforeTheirBytesAreRead) {
    EXPECT_EQ(verdict(""), "accepted");
    EXPECT_EQ(verdict(pdf::testing::kBluePng), "pas une adresse JPEG");
    EXPECT_EQ(verdict("data:image/jpeg;base64," + base64Of({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})),
              "pas des octets JPEG");
    EXPECT_EQ(verdict(pdf::testing::kNotBase64), "pas des octets JPEG");
}

}  // namespace
}  // namespace tavelune::school
