#include "school/screens/certificates/certificate_document.hpp"

#include <algorithm>
#include <vector>

#include "school/shared/blank_text.hpp"
#include "school/documents/document_kit.hpp"
#include "school/documents/french_texts.hpp"
#include "school/documents/save_pdf.hpp"
#include "school/documents/text_fit.hpp"
#include "school/screens/certificates/template_fill.hpp"
#include "shell/text/utf8.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;
using namespace pdf;

constexpr double kBodyFontSize = 11;
constexpr double kBodyLineHeightFactor = 1.55;
constexpr double kBodyLeft = 26, kBodyWidth = 158, kBodyTop = 117, kBodyBottom = 222, kNextPageTop = 25;

std::string textOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

// Upper case of the letters the documents can print (ASCII, Latin-1, œ, š, ž, ÿ).
std::string upperCase(std::string_view text) {
    std::u32string chars = shell::utf8::decode(text);
    std::u32string out;
    out.reserve(chars.size());
    for (char32_t c : chars) {
        if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) out.push_back(c - 0x20);
        else if (c == 0xDF) out.append(U"SS");
        else if (c == 0xFF) out.push_back(0x178);
        else if (c == 0x153 || c == 0x161 || c == 0x17E) out.push_back(c - 1);
        else out.push_back(c);
    }
    return shell::utf8::encode(out);
}

// Paragraphs of the filled body: split at every run of line feeds, trimmed, empty ones dropped.
std::vector<std::string> paragraphsOf(std::string_view body) {
    std::vector<std::string> paragraphs;
    std::size_t at = 0;
    while (at <= body.size()) {
        const std::size_t feed = std::min(body.find('\n', at), body.size());
        if (std::string paragraph = trimBlanks(body.substr(at, feed - at)); !paragraph.empty())
            paragraphs.push_back(std::move(paragraph));
        at = feed + 1;
    }
    return paragraphs;
}

void drawOuterFrame(PdfWriter& doc) {
    doc.setDrawColor(colors::kDarkGreen);
    doc.rect(9, 9, 192, 279);
}

void drawFrame(PdfWriter& doc) {
    doc.setDrawColor(colors::kDarkGreen);
    doc.setLineWidth(1.2);
    doc.rect(9, 9, 192, 279);
    doc.setLineWidth(0.25);
    doc.rect(12, 12, 186, 273);
}

// The school's header. Answers how much lower the page goes on when its texts wrap.
double drawHeader(PdfWriter& doc, const SchoolIdentity& school) {
    drawSchoolLogo(doc, school, 17, 17, 24);
    double shift = 0;
    doc.setTextColor(colors::kDarkGreen);
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(16);
    // The header's texts stay clear of the logo on their left.
    const auto clear = [&](double width) { return widthClearOfLogo(school, 105, width, 17 + 24); };
    const std::vector<std::string> name = fitLines(doc, school.displayName(), clear(130), kNameLines);
    doc.text(name, 105, 23, Align::Center);
    shift += extraLinesHeight(doc, name.size());
    if (!school.slogan.empty()) {
        doc.setFont(FontStyle::Italic);
        doc.setFontSize(8.5);
        const std::vector<std::string> slogan = fitLines(doc, school.slogan, clear(125), kNameLines);
        doc.text(slogan, 105, 29 + shift, Align::Center);
        shift += extraLinesHeight(doc, slogan.size());
    }
    std::string contacts = school.phone;
    if (!school.email.empty()) contacts += (contacts.empty() ? "" : " · ") + school.email;
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(8);
    doc.setTextColor(colors::kDarkGrey);
    std::vector<std::string> lines;
    std::size_t texts = 0;
    for (const std::string& text : {school.address, contacts}) {
        if (text.empty()) continue;
        ++texts;
        for (std::string& line : fitLines(doc, text, clear(150), kNameLines)) lines.push_back(std::move(line));
    }
    doc.text(lines, 105, 35 + shift, Align::Center);
    if (lines.size() > texts) shift += extraLinesHeight(doc, lines.size() - texts + 1);
    doc.setDrawColor(colors::kSkyBlue);
    doc.line(23, 45 + shift, 187, 45 + shift);
    return shift;
}

// The title and the number; answers the shift, grown by a title on two lines.
double drawTitle(PdfWriter& doc, const std::string& title, const std::string& number, double shift) {
    doc.setTextColor(colors::kInk);
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(19);
    const std::vector<std::string> lines =
        fitLines(doc, title.empty() ? std::string("CERTIFICAT") : upperCase(title), 170, kNameLines);
    doc.text(lines, 105, 61 + shift, Align::Center);
    shift += extraLinesHeight(doc, lines.size());
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(8.5);
    doc.text(fitLine(doc, "N° " + number, 170), 105, 69 + shift, Align::Center);
    return shift;
}

// The pupil's identity box; answers the shift, grown by a name on two lines.
double drawIdentity(PdfWriter& doc, const Json& enrollment, const std::string& name, const std::string& yearLabel,
                    double shift) {
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(10);
    const std::vector<std::string> nameLines = fitWhole(doc, name, 154, kNameLines, 8);
    const double extra = extraLinesHeight(doc, nameLines.size());
    doc.setFillColor(colors::kPaleBlue);
    doc.roundedRect(22, 78 + shift, 166, 24 + extra, 3, 3, Paint::Fill);
    doc.text(nameLines, 28, 88 + shift);
    const std::string registration = textOf(enrollment, "registration_number");
    std::string line = "Matricule : " + (registration.empty() ? std::string("-") : registration) +
                       " · Classe : " + textOf(enrollment, "class_name");
    if (const std::string room = textOf(enrollment, "room"); !room.empty()) line += " · Salle : " + room;
    line += " · Année : " + yearLabel;
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(8.5);
    doc.text(fitLines(doc, line, 154, kNameLines), 28, 96 + shift + extra);
    return shift + extra;
}

// A paragraph longer than this is cut with "…" (some seven pages).
constexpr std::size_t kParagraphLines = 200;
// The lowest baseline of a paragraph that runs over a page, above the legal line at y 280.
constexpr double kParagraphBottom = 272;

// Writes the paragraphs from `top`; a paragraph that would pass y 222 goes whole to a new page
// framed by the outer rectangle, and one too long for a page of its own goes on over the pages
// that follow. Answers the y below the last paragraph.
double drawBody(PdfWriter& doc, const std::string& body, double top) {
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(kBodyFontSize);
    doc.setTextColor(colors::kInk);
    const double lineGap = kBodyFontSize * kBodyLineHeightFactor / kPointsPerMm;
    const auto newPage = [&] {
        doc.addPage();
        drawOuterFrame(doc);
    };
    double y = top;
    for (const std::string& paragraph : paragraphsOf(body)) {
        const std::vector<std::string> lines = fitLines(doc, paragraph, kBodyWidth, kParagraphLines);
        const double count = static_cast<double>(lines.size());
        if (y + 6 * count > kBodyBottom) {
            newPage();
            y = kNextPageTop;
        }
        // Lines of a paragraph taller than a page go on at the top of the next ones.
        for (std::size_t drawn = 0;;) {
            const std::size_t room =
                y > kParagraphBottom ? 1 : static_cast<std::size_t>((kParagraphBottom - y) / lineGap) + 1;
            const std::size_t to = std::min(lines.size(), drawn + room);
            for (std::size_t i = drawn; i < to; ++i)
                doc.text(lines[i], kBodyLeft, y + lineGap * static_cast<double>(i - drawn));
            if (to == lines.size()) {
                y += 6.2 * static_cast<double>(to - drawn) + 5;
                break;
            }
            drawn = to;
            newPage();
            y = kNextPageTop;
        }
    }
    return y;
}

// The widest the place and date line may be, from the body's left edge to x 178.
constexpr double kMadeAtWidth = 152;

void drawClosing(PdfWriter& doc, const SchoolIdentity& school, const std::string& issueDate, double y) {
    double top = std::max(232.0, y + 12);
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(9);
    doc.setTextColor(colors::kInk);
    // A long address is cut so that the date always stands at the end of the line.
    const std::string date = ", le " + formatLongDate(issueDate);
    const std::string place = school.address.empty() ? std::string(24, '.') : school.address;
    const std::vector<std::string> madeAt =
        fitLines(doc, "Fait à " + fitLine(doc, place, kMadeAtWidth - doc.textWidth("Fait à " + date)) + date,
                 kMadeAtWidth, kNameLines);
    const double extra = extraLinesHeight(doc, madeAt.size());
    // The closing stays whole above the legal line at y 280: when it would reach it, it goes to
    // a new framed page.
    const double lowest = top + extra + (school.directorName.empty() ? 14 : 34);
    if (lowest > 272) {
        doc.addPage();
        drawOuterFrame(doc);
        top = 232;
    }
    doc.text(madeAt, 178, top, Align::Right);
    doc.setFont(FontStyle::Bold);
    doc.text("Le Directeur / La Directrice", 155, top + extra + 14, Align::Center);
    if (!school.directorName.empty()) {
        doc.setFont(FontStyle::Normal);
        doc.text(fitLine(doc, school.directorName, 80), 155, top + extra + 34, Align::Center);
    }
    if (const std::string legal = legalInfoLine(school); !legal.empty()) {
        doc.setFont(FontStyle::Normal);
        doc.setFontSize(7.2);
        doc.setTextColor(colors::kGrey);
        doc.text(fitLines(doc, legal, 170, 2), 105, 280, Align::Center);
    }
}

}  // namespace

PdfWriter layOutCertificate(storage::Database& db, const CertificateRequest& request, std::string& fileName) {
    if (!request.yearId || !request.enrollmentId || !request.templateId) throw AppError(kChooseTemplateAndPupil);
    const SchoolIdentity school = loadSchoolIdentity(db);
    const Json stored = db.selectOne("SELECT * FROM certificate_templates WHERE id=$1", Json::array({*request.templateId}));
    const Json enrollment = db.selectOne(
        "SELECT e.enrollment_date,s.registration_number,s.last_name,s.first_name,s.birth_date,s.birth_place,"
        "c.name AS class_name,c.room FROM enrollments e JOIN students s ON s.id=e.student_id "
        "JOIN classes c ON c.id=e.class_id WHERE e.id=$1 AND e.academic_year_id=$2",
        Json::array({*request.enrollmentId, *request.yearId}));
    if (stored.is_null()) throw AppError(kTemplateNotFound);
    if (enrollment.is_null()) throw AppError(kCertificatePupilNotInYear);
    const Json year = db.selectOne("SELECT label FROM academic_years WHERE id=$1", Json::array({*request.yearId}));
    const std::string yearLabel = textOf(year, "label");

    const std::string number =
        !request.certificateNumber.empty()
            ? request.certificateNumber
            : automaticCertificateNumber(yearLabel, textOf(enrollment, "registration_number"), request.issueDate);
    const std::string name = pupilName(enrollment);
    const std::string title = textOf(stored, "title");
    const std::string body = fillTemplate(
        textOf(stored, "body"), placeholderValues({enrollment, school.name, school.directorName, school.address,
                                                   yearLabel, request.issueDate, number}));

    PdfWriter doc = newPdfDocument();
    doc.setProperties(schoolDocumentProperties(school, title + " - " + name, "Certificat scolaire"));
    drawFrame(doc);
    double shift = drawHeader(doc, school);
    shift = drawTitle(doc, title, number, shift);
    shift = drawIdentity(doc, enrollment, name, yearLabel, shift);
    const double y = drawBody(doc, body, kBodyTop + shift);
    drawClosing(doc, school, request.issueDate, y);

    fileName = "Certificat_" + safeFileName(textOf(stored, "name")) + "_" + safeFileName(name) + "_" +
               safeFileName(yearLabel) + ".pdf";
    return doc;
}

bool generateCertificatePdf(storage::Database& db, shell::Dialogs& dialogs, const CertificateRequest& request) {
    std::string fileName;
    PdfWriter doc = layOutCertificate(db, request, fileName);
    return savePdf(dialogs, doc, fileName);
}

}  // namespace tavelune::school
