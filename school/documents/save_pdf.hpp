#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "school/documents/pdf_writer.hpp"
#include "shell/dialogs.hpp"

namespace tavelune::school::pdf {

inline constexpr const char* kPdfWriteFailed = "Le PDF a été créé, mais son écriture a échoué : ";

// Asks for a path in the save dialog (the file name as the default, one filter "Document PDF")
// and writes the document there (with ".pdf" added to a name chosen without it). True when
// written, false when the dialog was cancelled (nothing is written then). A failed write throws
// AppError with kPdfWriteFailed and the cause, and leaves an earlier file of that name as it was; a
// failure of the dialog itself passes through as it is.
bool savePdf(shell::Dialogs& dialogs, PdfWriter& document, const std::string& fileName);
bool savePdf(shell::Dialogs& dialogs, const std::vector<std::uint8_t>& bytes, const std::string& fileName);

// The path as chosen, with ".pdf" added when the name was given without it (in any case).
std::filesystem::path withPdfExtension(std::filesystem::path path);

// The path the document goes to: the dialog's answer with ".pdf" added when it lacks it. When
// that completed name is an existing file, the user is asked before it is replaced, and a "no"
// opens the dialog again. Nothing when the dialog is cancelled.
std::optional<std::filesystem::path> chooseSavePath(shell::Dialogs& dialogs, const std::string& fileName);

// Writes the bytes to exactly that path: into a new file beside it, flushed to the disk, then
// renamed over it. Throws AppError with kPdfWriteFailed on failure, the earlier file untouched.
void writePdfFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tavelune::school::pdf
