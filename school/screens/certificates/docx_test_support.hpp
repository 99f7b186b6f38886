#pragma once
// Small DOCX archives built with libzip for the tests.
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tavelune::school::testing {

struct ZipEntry {
    std::string name;
    std::string content;
    bool deflate = true;
    std::int32_t method = -1;  // another libzip compression method, when set
};

// A ZIP archive of the entries, in order, as bytes.
inline std::vector<std::uint8_t> zipArchive(const std::filesystem::path& folder, const std::vector<ZipEntry>& entries) {
    static int counter = 0;
    const std::filesystem::path file = folder / ("archive-" + std::to_string(++counter) + ".zip");
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open failed");
    for (const ZipEntry& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("zip_file_add failed");
        const std::int32_t method = entry.method >= 0 ? entry.method : entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The document part of a DOCX whose body is the given WordprocessingML.
inline std::string documentXml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body + "<w:sectPr/></w:body></w:document>";
}

// A DOCX with the usual parts around a document body.
inline std::vector<std::uint8_t> docx(const std::filesystem::path& folder, const std::string& body, bool deflate = true) {
    return zipArchive(folder, {{"[Content_Types].xml", "<Types/>", deflate},
                               {"_rels/.rels", "<Relationships/>", deflate},
                               {"word/document.xml", documentXml(body), deflate}});
}

// One paragraph of one run.
inline std::string paragraph(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

}  // namespace tavelune::school::testing
