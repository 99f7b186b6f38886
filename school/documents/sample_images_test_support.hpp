#pragma once
// Small images as the settings store them (data URLs), for the tests.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "school/documents/image_data.hpp"

namespace tavelune::school::pdf::testing {

// 4 × 4 opaque PNG, RGB (30, 60, 200).
inline constexpr const char* kBluePng =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGOQszkBRwzEcQDM4xIhBMI9HwAAAABJRU5ErkJggg==";

// 4 × 4 PNG with an alpha channel, RGBA (255, 0, 0, 128).
inline constexpr const char* kTranslucentPng =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAYAAACp8Z5+AAAAEklEQVR4nGP4z8DQgIwZSBcAADo5F/HBJPkJAAAAAElFTkSuQmCC";

// 8 × 8 baseline JPEG, about RGB (200, 30, 30).
inline constexpr const char* kRedJpeg =
    "data:image/jpeg;base64,"
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19iZ2hnPk1xeXBk"
    "eFxlZ2P/2wBDARESEhgVGC8aGi9jQjhCY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2P/wAARCAAIAAgD"
    "ASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKB"
    "kaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZ"
    "mqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQF"
    "BgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5"
    "OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX"
    "2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDHooorhPqD/9k=";

// Damaged logos: a PNG signature followed by noise, a PNG cut in its middle, text that is not base64.
inline constexpr const char* kDamagedPng =
    "data:image/png;base64,iVBORw0KGgoAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
inline constexpr const char* kTruncatedPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4";
inline constexpr const char* kNotBase64 = "data:image/jpeg;base64,ceci n'est pas une image !";

inline std::string base64Of(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// kRedJpeg grown with comment segments to a data URL of at most `length` characters (and within 4
// of it): a real JPEG that libjpeg reads, of any size.
inline std::string paddedJpeg(std::size_t length) {
    const std::vector<std::uint8_t> red = *decodeDataUrl(kRedJpeg);
    constexpr std::size_t prefix = 23;  // "data:image/jpeg;base64,"
    const std::size_t total = (length - prefix) / 4 * 3;
    std::size_t comments = total - red.size();
    std::vector<std::uint8_t> bytes(red.begin(), red.begin() + 2);  // start of image
    while (comments > 0) {
        std::size_t segment = std::min<std::size_t>(comments, 65537);
        if (comments - segment > 0 && comments - segment < 4) segment = comments - 4;
        const std::size_t size = segment - 2;
        bytes.insert(bytes.end(), {0xFF, 0xFE, static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
        bytes.insert(bytes.end(), segment - 4, 'x');
        comments -= segment;
    }
    bytes.insert(bytes.end(), red.begin() + 2, red.end());
    return "data:image/jpeg;base64," + base64Of(bytes);
}

}  // namespace tavelune::school::pdf::testing
