#include "school/screens/certificates/template_file.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "school/shared/blank_text.hpp"
#include "school/documents/image_data.hpp"
#include "school/screens/certificates/docx_text.hpp"
#include "shell/arg_rules.hpp"
#include "shell/text/utf8.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {

std::string templateFileExtension(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    std::string extension(dot == std::string_view::npos ? fileName : fileName.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

namespace {

// The extension of a file we can read; refuses a missing file and any other format.
std::string supportedExtension(std::string_view fileName) {
    if (fileName.empty()) throw AppError(kNoTemplateFile);
    std::string extension = templateFileExtension(fileName);
    if (extension != "docx" && extension != "txt" && extension != "md") throw AppError(kUnsupportedTemplateFormat);
    return extension;
}

}  // namespace

namespace {

// A template's text is a certificate body: beyond that length it is refused, not stored.
std::string withinBodyLimit(std::string text) {
    if (shell::rule::characterCount(text) > shell::rule::kBodyLength) throw AppError(kTemplateTextTooLong);
    return text;
}

}  // namespace

namespace {

bool isWellFormedUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const shell::utf8::CodePoint point = shell::utf8::codePointAt(text, at);
        if (!point.wellFormed) return false;
        at += point.length;
    }
    return true;
}

// Windows-1252 from 0x80 to 0x9F; 0 where the code page defines no character.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// A text that is not UTF-8 is taken for Windows-1252, as Notepad saves it. Bytes that code page
// leaves undefined, and control characters that no text file holds (the zeros of a UTF-16 file),
// refuse the file rather than import it garbled.
std::string fromWindows1252(std::string_view raw) {
    std::u32string text;
    text.reserve(raw.size());
    for (char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        const bool control = byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f';
        if (control) throw AppError(kTemplateTextEncoding);
        const char32_t point = byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte;
        if (point == 0) throw AppError(kTemplateTextEncoding);
        text.push_back(point);
    }
    return shell::utf8::encode(text);
}

}  // namespace

std::string templateFileText(const std::vector<std::uint8_t>& bytes) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    return isWellFormedUtf8(raw) ? std::string(raw) : fromWindows1252(raw);
}

std::string readTemplateFile(std::string_view fileName, const std::vector<std::uint8_t>& bytes) {
    const std::string extension = supportedExtension(fileName);
    if (bytes.size() > kMaxTemplateFileBytes) throw AppError(kTemplateFileTooLarge);
    if (extension == "docx") return withinBodyLimit(extractDocxText(bytes));
    return withinBodyLimit(trimBlanks(templateFileText(bytes)));
}

std::vector<std::uint8_t> templateFileBytes(std::string_view base64) {
    if (base64.size() / 4 * 3 > kMaxTemplateFileBytes + 3) throw AppError(kTemplateFileTooLarge);
    if (base64.empty()) return {};
    auto bytes = pdf::decodeDataUrl("data:application/octet-stream;base64," + std::string(base64));
    if (!bytes) throw AppError(kTemplateFileUnreadable);
    return std::move(*bytes);
}

std::string readUploadedTemplate(std::string_view fileName, std::string_view base64) {
    supportedExtension(fileName);
    return readTemplateFile(fileName, templateFileBytes(base64));
}

}  // namespace tavelune::school
