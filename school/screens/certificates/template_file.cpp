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

std::string readTemplateFile(std::string_view fileName, const std::vector<std::uint8_t>& bytes) {
    const std::string extension = supportedExtension(fileName);
    if (bytes.size() > kMaxTemplateFileBytes) throw AppError(kTemplateFileTooLarge);
    if (extension == "docx") return withinBodyLimit(extractDocxText(bytes));
    // Invalid bytes read as U+FFFD, as the web view's own text decoding does.
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return withinBodyLimit(trimBlanks(shell::utf8::encode(shell::utf8::decode(raw))));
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
