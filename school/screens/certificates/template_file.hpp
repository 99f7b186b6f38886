#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavelune::school {

inline constexpr const char* kNoTemplateFile = "Choisissez un fichier modèle.";
inline constexpr const char* kUnsupportedTemplateFormat =
    "Format non pris en charge. Utilisez un fichier DOCX, TXT ou MD.";
inline constexpr const char* kTemplateFileTooLarge = "Ce fichier modèle est trop volumineux (10 Mo au plus).";
inline constexpr const char* kTemplateFileUnreadable = "Le fichier choisi n’a pas pu être lu.";

inline constexpr const char* kTemplateTextEncoding =
    "Ce fichier texte n’est enregistré ni en UTF-8 ni en Windows-1252 : enregistrez-le en UTF-8 puis importez-le de nouveau.";
inline constexpr const char* kTemplateTextTooLong =
    "Le texte de ce modèle dépasse 100 000 caractères : raccourcissez-le avant de l’importer.";
inline constexpr std::size_t kMaxTemplateFileBytes = 10 * 1024 * 1024;

// The text after the last "." of the name, in lower case (a name without "." is its own extension).
std::string templateFileExtension(std::string_view fileName);

// The text of a TXT or MD file as UTF-8: its bytes as they are when they are UTF-8 (a leading byte
// order mark dropped), else read as Windows-1252, the encoding Notepad saves in. A file that is
// neither is refused with kTemplateTextEncoding.
std::string templateFileText(const std::vector<std::uint8_t>& bytes);

// The body a chosen template file gives: the document text of a DOCX, the text of a TXT or MD
// file trimmed at both ends (Markdown marks kept). Throws AppError with the French reason.
std::string readTemplateFile(std::string_view fileName, const std::vector<std::uint8_t>& bytes);

// The file's bytes from the base64 text the page sends, refused beyond kMaxTemplateFileBytes.
std::vector<std::uint8_t> templateFileBytes(std::string_view base64);

// The same from the base64 text of the file's bytes; the name is checked before the bytes are decoded.
std::string readUploadedTemplate(std::string_view fileName, std::string_view base64);

}  // namespace tavelune::school
