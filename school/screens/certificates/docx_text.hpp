#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavelune::school {

inline constexpr const char* kDocxWithoutDocument = "Ce fichier DOCX ne contient aucun document lisible.";
inline constexpr const char* kDocxUnreadable = "Fichier DOCX illisible : ";
inline constexpr const char* kDocxTooManyEntries = "Ce fichier DOCX contient trop d’éléments pour être lu.";
inline constexpr const char* kDocxDocumentTooLarge = "Le texte de ce fichier DOCX est trop volumineux pour être importé.";

// What a DOCX may hold before we refuse to read it: a crafted archive must not exhaust memory.
struct DocxLimits {
    std::size_t maxEntries = 10000;
    std::size_t maxDocumentBytes = 32 * 1024 * 1024;  // the document part, once inflated
};

// Decodes &amp; &lt; &gt; &quot; &apos; and &#39; in one left-to-right pass: a decoded character
// is never read again, so "&amp;lt;" gives "&lt;". Other references stay as written.
std::string decodeXmlEntities(std::string_view text);

// The plain text of the document part ("word/document.xml") of a DOCX: one line per paragraph,
// tabs and line breaks kept, tags dropped, entities decoded, at most one empty line in a row.
// Entries may be stored or deflated. Throws AppError (in French) for bytes that are not a
// readable ZIP archive, an archive without the document part, or one beyond the limits.
std::string extractDocxText(const std::vector<std::uint8_t>& bytes, const DocxLimits& limits = {});

// The text of the document part once it is out of the archive (the steps after unzipping).
std::string docxXmlToText(std::string_view xml);

}  // namespace tavelune::school
