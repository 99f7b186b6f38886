/*
 * Draws the parts the school's PDF documents have in common and prepares the identity they print.
 * The settings row becomes a SchoolIdentity of plain strings, where an empty string means the
 * value is absent, and the drawing functions leave out what is empty. All of them work on the
 * caller's PdfWriter and change its current font, size and colours, so each sets what its
 * measuring and drawing depend on. A page starts with the band, whose extra height is handed back
 * so that content can move down; footers come last, because they print the total page count.
 */
#include "school/documents/document_kit.hpp"

#include <locale.h>
#include <algorithm>
#include <wctype.h>

#include "school/documents/text_fit.hpp"
#include "shell/text/utf8.hpp"
#include "storage/database.hpp"

namespace tavelune::school::pdf {
namespace {

// A value that is neither text nor null is given as its JSON text, so a phone stored as the number
// 34 reads "34" instead of throwing.
std::string field(const nlohmann::json& row, const char* key) {
    if (!row.is_object()) return "";
    auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    if (found->is_string()) return found->get<std::string>();
    return found->dump();
}

// The separator goes in only once something has been joined, so an empty first, middle or last
// part leaves no stray separator: "", "a", "", "b" gives "a · b" with " · ".
std::string joinFilled(std::initializer_list<std::string> parts, const char* separator) {
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

// Unicode classes of the C library's UTF-8 locale, loaded once without touching the process locale.
locale_t unicodeClasses() {
    static const locale_t classes = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return classes;
}

bool isLetterOrDigit(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    locale_t classes = unicodeClasses();
    // Without that locale every character beyond ASCII counts as a letter, so accented names keep
    // their letters.
    return classes ? iswalnum_l(static_cast<wint_t>(c), classes) != 0 : true;
}

}  // namespace

SchoolIdentity SchoolIdentity::fromRow(const nlohmann::json& row) {
    SchoolIdentity school;
    school.name = field(row, "name");
    school.address = field(row, "address");
    school.phone = field(row, "phone");
    school.email = field(row, "email");
    school.nif = field(row, "nif");
    school.stat = field(row, "stat");
    school.authorizationNumber = field(row, "authorization_number");
    school.authorizationDate = field(row, "authorization_date");
    school.logoData = field(row, "logo_data");
    school.directorName = field(row, "director_name");
    school.slogan = field(row, "slogan");
    return school;
}

std::string SchoolIdentity::displayName() const { return name.empty() ? kDefaultSchoolName : name; }

SchoolIdentity loadSchoolIdentity(storage::Database& db) {
    return SchoolIdentity::fromRow(db.selectOne("SELECT * FROM school_settings WHERE id=1"));
}

PdfWriter newPdfDocument(const DocumentOptions& options) { return PdfWriter(options); }

void drawSchoolLogo(PdfWriter& document, const SchoolIdentity& school, double x, double y, double size) {
    if (school.logoData.empty()) return;
    ImageKind kind = school.logoData.starts_with("data:image/png") ? ImageKind::Png : ImageKind::Jpeg;
    try {
        document.addImage(school.logoData, kind, x, y, size, size, "school-logo");
    } catch (...) {
        // A damaged logo must not cost the user the document.
    }
}

double widthClearOfLogo(const SchoolIdentity& school, double centreX, double width, double logoRight) {
    if (school.logoData.empty()) return width;
    // A centred text reaches width / 2 to the left, so that half must end before the logo and its
    // clearance. With the default band the logo ends at 7 + 20 = 27, which allows 2 * (105 - 27 -
    // 2) = 152, and the width of 150 stays. The lower bound of 0 covers a logo that reaches the
    // centre.
    return std::max(0.0, std::min(width, 2 * (centreX - logoRight - kLogoClearance)));
}

// Works in two passes: the texts are wrapped and measured first, because the rectangle needs its
// final height and must be painted before the logo and texts that lie on it.
double drawSchoolBand(PdfWriter& document, const SchoolIdentity& school, const BandLayout& given) {
    BandLayout layout = given;
    layout.width = widthClearOfLogo(school, layout.centreX, layout.width, layout.logoX + layout.logoSize);
    document.setFont(FontStyle::Bold);
    document.setFontSize(layout.nameSize);
    const std::vector<std::string> name = fitLines(document, school.displayName(), layout.width, kNameLines);
    const double nameExtra = extraLinesHeight(document, name.size());

    document.setFont(FontStyle::Normal);
    document.setFontSize(layout.contactSize);
    std::vector<std::string> contacts;
    std::size_t contactTexts = 0;
    for (const std::string& text : {school.address, joinFilled({school.phone, school.email}, " · ")}) {
        if (text.empty()) continue;
        ++contactTexts;
        for (std::string& line : fitLines(document, text, layout.width, kNameLines)) contacts.push_back(std::move(line));
    }
    // Each contact text is expected to take one line, so only lines beyond that count. An address
    // on two lines and a phone on one give 3 - 2 + 1 = 2, the height of one extra line; no
    // contacts at all give 1, hence no extra.
    const double shift = nameExtra + extraLinesHeight(document, contacts.size() - contactTexts + 1);

    document.setFillColor(colors::kDarkGreen);
    document.rect(0, 0, layout.pageWidth, layout.height + shift, Paint::Fill);
    drawSchoolLogo(document, school, layout.logoX, layout.logoY, layout.logoSize);
    document.setTextColor(colors::kWhite);
    document.setFont(FontStyle::Bold);
    document.setFontSize(layout.nameSize);
    document.text(name, layout.centreX, layout.nameY, Align::Center);
    document.setFont(FontStyle::Normal);
    document.setFontSize(layout.contactSize);
    // Contacts move down by the name's extra lines only; their own extra lines lengthen the band
    // below them.
    document.text(contacts, layout.centreX, layout.contactY + nameExtra, Align::Center);
    return shift;
}

double drawHeaderBand(PdfWriter& document, const SchoolIdentity& school, std::string_view title,
                      std::string_view subtitle) {
    const double shift = drawSchoolBand(document, school, BandLayout{});
    document.setTextColor(colors::kInk);
    document.setFont(FontStyle::Bold);
    document.setFontSize(16);
    // A width of 182 centred on 105 spans 14 to 196, the same margins as the footer rule.
    document.text(fitLine(document, title, 182), 105, 40 + shift, Align::Center);
    document.setFont(FontStyle::Normal);
    document.setFontSize(9);
    const std::vector<std::string> subtitleLines = fitLines(document, subtitle, 182, kNameLines);
    document.text(subtitleLines, 105, 47 + shift, Align::Center);
    return 55 + shift + extraLinesHeight(document, subtitleLines.size());
}

void drawPageFooters(PdfWriter& document, const SchoolIdentity& school) {
    const std::string legal = legalInfoLine(school);
    const int pages = document.pageCount();
    for (int page = 1; page <= pages; ++page) {
        document.goToPage(page);
        document.setDrawColor(colors::kSkyBlue);
        document.line(14, 282, 196, 282);
        document.setTextColor(colors::kGrey);
        document.setFontSize(8);
        std::vector<std::string> legalLines;
        if (!legal.empty()) legalLines = fitLines(document, legal, 172, 2);
        document.text(legalLines, 105, 287, Align::Center);
        // The page number stays at y 292 unless the legal line's second line reaches it: it
        // then goes below that line rather than over it.
        const std::string number = "Page " + std::to_string(page) + " / " + std::to_string(pages);
        const bool reached = legalLines.size() > 1 &&
                             105 + document.textWidth(legalLines.back()) / 2 > 196 - document.textWidth(number) - 1;
        document.text(number, 196, reached ? 292 + extraLinesHeight(document, legalLines.size()) : 292, Align::Right);
    }
}

DocumentProperties schoolDocumentProperties(const SchoolIdentity& school, std::string title, std::string subject) {
    return {std::move(title), std::move(subject), school.name.empty() ? "Tavelune" : school.name, "Tavelune"};
}

std::string legalInfoLine(const SchoolIdentity& school) {
    // An empty value drops its label too, and joinFilled then skips the part.
    auto part = [](const char* label, const std::string& value) { return value.empty() ? "" : label + value; };
    return joinFilled({part("NIF : ", school.nif), part("STAT : ", school.stat),
                       part("DÉCISION D'OUVERTURE : ", school.authorizationNumber),
                       part("DATE D'OUVERTURE : ", school.authorizationDate)},
                      " · ");
}

// "6e A / 2025" becomes "6e_A_2025", the three characters around the slash sharing one "_". An
// underscore already in the value ends a run, so "a_ b" gives "a__b". Malformed bytes are replaced
// like any other unwanted character.
std::string safeFileName(std::string_view value) {
    if (value.empty()) return "document";
    std::string out;
    bool inRun = false;
    while (!value.empty()) {
        const shell::utf8::CodePoint next = shell::utf8::codePointAt(value, 0);
        const char32_t c = next.value;
        if (next.wellFormed && (c == '_' || c == '-' || isLetterOrDigit(c))) {
            out.append(value.substr(0, next.length));
            inRun = false;
        } else if (!inRun) {
            out += '_';
            inRun = true;
        }
        value.remove_prefix(next.length);
    }
    return out;
}

}  // namespace tavelune::school::pdf
