#include "school/documents/save_pdf.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "storage/errors.hpp"
#include "storage/failure_texts.hpp"

namespace tavelune::school::pdf {
namespace {

[[noreturn]] void failWrite(int error) { throw AppError(kPdfWriteFailed + storage::systemCause(error) + "."); }

}  // namespace

std::filesystem::path withPdfExtension(std::filesystem::path path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".pdf") path += ".pdf";
    return path;
}

void writePdfFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) failWrite(errno);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) failWrite(errno);
    if (std::fclose(file.release()) != 0) failWrite(errno);
}

bool savePdf(shell::Dialogs& dialogs, const std::vector<std::uint8_t>& bytes, const std::string& fileName) {
    auto path = dialogs.saveFile("Enregistrer le PDF", fileName, {{"Document PDF", {"pdf"}}});
    if (!path || path->empty()) return false;
    writePdfFile(withPdfExtension(*path), bytes);
    return true;
}

bool savePdf(shell::Dialogs& dialogs, PdfWriter& document, const std::string& fileName) {
    return savePdf(dialogs, document.output(), fileName);
}

}  // namespace tavelune::school::pdf
