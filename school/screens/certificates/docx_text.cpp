#include "school/screens/certificates/docx_text.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "school/shared/blank_text.hpp"
#include "shell/text/utf8.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

constexpr const char* kDocumentPart = "word/document.xml";

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// libzip's reasons, said in French for the user.
std::string reasonOf(int zipError) {
    switch (zipError) {
        case ZIP_ER_NOZIP: return "ce n’est pas une archive ZIP.";
        case ZIP_ER_INCONS: return "l’archive ZIP est incohérente.";
        case ZIP_ER_CRC: return "le contrôle d’intégrité de l’archive a échoué.";
        case ZIP_ER_COMPNOTSUPP: return "la méthode de compression n’est pas prise en charge.";
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD: return "l’archive est protégée par un mot de passe.";
        case ZIP_ER_MEMORY: return "mémoire insuffisante.";
        default: return "l’archive ZIP est endommagée.";
    }
}

[[noreturn]] void refuse(int zipError) { throw AppError(kDocxUnreadable + reasonOf(zipError)); }

Archive openArchive(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) refuse(ZIP_ER_NOZIP);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        refuse(code);
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        refuse(code);
    }
    zip_error_fini(&error);
    return Archive(archive);
}

// The entry's bytes, inflated, read no further than the limit whatever the archive claims.
std::string readEntry(zip_t* archive, zip_uint64_t index, std::size_t maxBytes) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0) refuse(zip_error_code_zip(zip_get_error(archive)));
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)
        refuse(ZIP_ER_COMPNOTSUPP);
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) refuse(ZIP_ER_NOPASSWD);
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > maxBytes) throw AppError(kDocxDocumentTooLarge);

    Entry entry(zip_fopen_index(archive, index, 0));
    if (!entry) refuse(zip_error_code_zip(zip_get_error(archive)));
    std::string content;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const zip_int64_t read = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (read < 0) refuse(zip_error_code_zip(zip_file_get_error(entry.get())));
        if (read == 0) break;
        if (content.size() + static_cast<std::size_t>(read) > maxBytes) throw AppError(kDocxDocumentTooLarge);
        content.append(buffer.data(), static_cast<std::size_t>(read));
    }
    return content;
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// "<w:tab/>" (blanks allowed before "/>") becomes a TAB; a tab with attributes is left as a tag.
std::string replaceEmptyTabs(std::string_view text) {
    constexpr std::string_view open = "<w:tab";
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(open, at)) != std::string_view::npos;) {
        std::size_t end = found + open.size();
        while (end < text.size() && isXmlSpace(text[end])) ++end;
        if (text.substr(end, 2) == "/>") {
            out.append(text.substr(at, found - at)).push_back('\t');
            at = end + 2;
        } else {
            out.append(text.substr(at, end - at));
            at = end;
        }
    }
    return out.append(text.substr(at));
}

// "<w:br …/>" becomes a line feed: the first ">" after "<w:br" must close a self-closing tag.
// The ">" found last is kept while it still lies ahead, so a text of "<w:br" without any ">" is read
// once, not once per "<w:br".
std::string replaceLineBreaks(std::string_view text) {
    constexpr std::string_view open = "<w:br";
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    std::size_t close = 0;
    bool closeKnown = false;
    for (std::size_t found; (found = text.find(open, at)) != std::string_view::npos;) {
        if (!closeKnown || (close != std::string_view::npos && close < found + open.size())) {
            close = text.find('>', found + open.size());
            closeKnown = true;
        }
        if (close != std::string_view::npos && text[close - 1] == '/' && close - 1 >= found + open.size()) {
            out.append(text.substr(at, found - at)).push_back('\n');
            at = close + 1;
        } else {
            out.append(text.substr(at, found + open.size() - at));
            at = found + open.size();
        }
    }
    return out.append(text.substr(at));
}

std::string replaceAll(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(what, at)) != std::string_view::npos; at = found + what.size())
        out.append(text.substr(at, found - at)).append(with);
    return out.append(text.substr(at));
}

// Drops every "<…>"; a "<" that no ">" follows stays as text.
std::string removeTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t open; (open = text.find('<', at)) != std::string_view::npos;) {
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        at = close + 1;
    }
    return out.append(text.substr(at));
}

// Carriage returns out, no blank or TAB before a line feed, at most two line feeds in a row.
std::string tidyLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
            if (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') continue;
        }
        out.push_back(c);
    }
    return out;
}

// One tag of the document part: its name ("w:p"), whether it closes ("</w:p>") or closes itself
// ("<w:br/>"), and where it ends. Comments, declarations and processing instructions have an
// empty name.
struct Tag {
    std::string_view name;
    bool closing = false;
    bool selfClosing = false;
    std::size_t end = 0;  // just past its ">"
};

// The tag that starts at `at` (a "<"); none when no ">" follows.
std::optional<Tag> tagAt(std::string_view xml, std::size_t at) {
    const std::size_t close = xml.find('>', at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    Tag tag;
    tag.end = close + 1;
    std::size_t from = at + 1;
    if (from < close && xml[from] == '/') {
        tag.closing = true;
        ++from;
    }
    if (from < close && (xml[from] == '!' || xml[from] == '?')) return tag;
    std::size_t to = from;
    while (to < close && !isXmlSpace(xml[to]) && xml[to] != '/') ++to;
    tag.name = xml.substr(from, to - from);
    tag.selfClosing = !tag.closing && xml[close - 1] == '/';
    return tag;
}

// Where the element opened by the tag ending at `from` ends: past its matching closing tag, same
// names nested inside counted; the end of the text when it is never closed.
std::size_t elementEnd(std::string_view xml, std::string_view name, std::size_t from) {
    int depth = 1;
    for (std::size_t at = xml.find('<', from); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        const auto tag = tagAt(xml, at);
        if (!tag) break;
        if (tag->name == name && !tag->selfClosing) depth += tag->closing ? -1 : 1;
        if (depth == 0) return tag->end;
        at = tag->end - 1;
    }
    return xml.size();
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The value of `w:fldCharType` in a field character tag.
std::string_view fieldCharType(std::string_view tagText) {
    constexpr std::string_view key = "w:fldCharType=";
    const std::size_t found = tagText.find(key);
    if (found == std::string_view::npos || found + key.size() >= tagText.size()) return {};
    const char quote = tagText[found + key.size()];
    const std::size_t start = found + key.size() + 1;
    const std::size_t stop = tagText.find(quote, start);
    return stop == std::string_view::npos ? std::string_view() : tagText.substr(start, stop - start);
}

// The document part as Word shows it with the revisions accepted: deleted and moved-away text
// left out (and a deleted paragraph mark joins its paragraph to the next), field instructions left
// out while their results stay, one copy of each alternate content (the first choice, else the
// fallback: a text box is stored twice), a non-breaking hyphen written "-" (the PDF fonts have no
// U+2011), optional hyphens dropped.
std::string acceptedRevisions(std::string_view xml) {
    std::string out;
    out.reserve(xml.size());
    std::vector<bool> instructionsOpen;      // per field being read: still before its result
    std::vector<bool> alternativeChosen;     // per alternate content: one branch already kept
    std::vector<bool> paragraphMarkDeleted;  // per paragraph
    int paragraphProperties = 0;
    const auto inInstructions = [&] {
        return std::find(instructionsOpen.begin(), instructionsOpen.end(), true) != instructionsOpen.end();
    };

    std::size_t at = 0;
    while (at < xml.size()) {
        const std::size_t open = xml.find('<', at);
        const std::string_view text = xml.substr(at, (open == std::string_view::npos ? xml.size() : open) - at);
        if (!inInstructions()) out.append(text);
        if (open == std::string_view::npos) break;
        const auto tag = tagAt(xml, open);
        if (!tag) {
            out.append(xml.substr(open));
            break;
        }
        const std::string_view tagText = xml.substr(open, tag->end - open);
        at = tag->end;
        const std::string_view name = tag->name;

        if (isOneOf(name, {"w:del", "w:moveFrom", "w:delText", "w:instrText", "w:delInstrText"})) {
            if (tag->selfClosing) {
                // A deleted or moved paragraph mark, in the paragraph's run properties.
                if (paragraphProperties > 0 && !paragraphMarkDeleted.empty() && name != "w:instrText") {
                    paragraphMarkDeleted.back() = true;
                }
            } else if (!tag->closing) {
                at = elementEnd(xml, name, tag->end);
            }
            continue;
        }
        if (name == "w:fldChar") {
            const std::string_view type = fieldCharType(tagText);
            if (type == "begin") instructionsOpen.push_back(true);
            else if (type == "separate" && !instructionsOpen.empty()) instructionsOpen.back() = false;
            else if (type == "end" && !instructionsOpen.empty()) instructionsOpen.pop_back();
            continue;
        }
        if (name == "mc:AlternateContent" && !tag->selfClosing) {
            if (tag->closing) {
                if (!alternativeChosen.empty()) alternativeChosen.pop_back();
            } else {
                alternativeChosen.push_back(false);
            }
            continue;
        }
        if ((name == "mc:Choice" || name == "mc:Fallback") && !tag->closing && !alternativeChosen.empty()) {
            if (alternativeChosen.back()) {
                if (!tag->selfClosing) at = elementEnd(xml, name, tag->end);
            } else {
                alternativeChosen.back() = true;
            }
            continue;
        }
        if (name == "w:p" && !tag->selfClosing) {
            if (!tag->closing) {
                paragraphMarkDeleted.push_back(false);
            } else {
                const bool joined = !paragraphMarkDeleted.empty() && paragraphMarkDeleted.back();
                if (!paragraphMarkDeleted.empty()) paragraphMarkDeleted.pop_back();
                if (joined) continue;
            }
        }
        if (name == "w:pPr" && !tag->selfClosing) paragraphProperties += tag->closing ? -1 : 1;
        if (inInstructions() && isOneOf(name, {"w:t", "w:tab", "w:br", "w:cr", "w:noBreakHyphen", "w:softHyphen", "w:sym"})) {
            continue;
        }
        if (name == "w:noBreakHyphen") {
            out.push_back('-');
            continue;
        }
        if (name == "w:softHyphen") continue;
        out.append(tagText);
    }
    return out;
}

// The optional hyphen U+00AD, which some writers put in the text itself, prints nothing on screen.
std::string withoutSoftHyphens(std::string_view text) { return replaceAll(text, "\xC2\xAD", ""); }

}  // namespace

std::string decodeXmlEntities(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, char>, 6> kEntities{{
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''},
    }};
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        bool decoded = false;
        if (text[at] == '&') {
            for (const auto& [entity, plain] : kEntities) {
                if (text.substr(at, entity.size()) == entity) {
                    out.push_back(plain);
                    at += entity.size();
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded) out.push_back(text[at++]);
    }
    return out;
}

std::string docxXmlToText(std::string_view xml) {
    const std::string valid = shell::utf8::encode(shell::utf8::decode(xml));
    std::string text = replaceEmptyTabs(acceptedRevisions(valid));
    text = replaceLineBreaks(text);
    text = replaceAll(text, "</w:p>", "\n");
    text = removeTags(text);
    text = withoutSoftHyphens(decodeXmlEntities(text));
    return trimBlanks(tidyLines(text));
}

std::string extractDocxText(const std::vector<std::uint8_t>& bytes, const DocxLimits& limits) {
    const Archive archive = openArchive(bytes);
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    if (entries < 0) refuse(ZIP_ER_INCONS);
    if (static_cast<std::uint64_t>(entries) > limits.maxEntries) throw AppError(kDocxTooManyEntries);
    const zip_int64_t index = zip_name_locate(archive.get(), kDocumentPart, 0);
    if (index < 0) throw AppError(kDocxWithoutDocument);
    return docxXmlToText(readEntry(archive.get(), static_cast<zip_uint64_t>(index), limits.maxDocumentBytes));
}

}  // namespace tavelune::school
