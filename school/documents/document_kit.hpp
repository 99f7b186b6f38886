#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "school/documents/pdf_writer.hpp"

namespace tavelune::storage {
class Database;
}

namespace tavelune::school::pdf {

// The documents' palette.
namespace colors {
inline constexpr Rgb kDarkGreen{11, 61, 46};     // header band, table heads, certificate frame and title
inline constexpr Rgb kGreen{22, 83, 64};         // foot row of the report-card table
inline constexpr Rgb kInk{20, 35, 31};           // titles and free text below the band
inline constexpr Rgb kWhite{255, 255, 255};      // text on the band and in head and foot rows
inline constexpr Rgb kPaleBlue{240, 249, 255};   // identity boxes, alternate rows, label columns
inline constexpr Rgb kLightBlue{224, 242, 254};  // summary boxes
inline constexpr Rgb kSkyBlue{56, 189, 248};     // rule above the footer
inline constexpr Rgb kGrey{90, 100, 96};         // footer text
inline constexpr Rgb kGreyGreen{105, 120, 114};  // frame of the report card's appreciation box
inline constexpr Rgb kDarkGrey{70, 85, 80};      // address line of the certificate
}  // namespace colors

inline constexpr const char* kDefaultSchoolName = "Mon établissement";

// The school's identity as the documents print it (the settings row of the school).
struct SchoolIdentity {
    std::string name, address, phone, email;
    std::string nif, stat, authorizationNumber, authorizationDate;
    std::string logoData;  // image data URL, "" without a logo
    std::string directorName, slogan;

    // The row's columns; a missing row (null) gives an empty identity.
    static SchoolIdentity fromRow(const nlohmann::json& row);
    // The name, or "Mon établissement" when it is empty.
    std::string displayName() const;
};

// "SELECT * FROM school_settings WHERE id=1", or an empty identity without that row.
SchoolIdentity loadSchoolIdentity(storage::Database& db);

// A document with one empty page: A4 portrait unless the options say otherwise, compressed.
PdfWriter newPdfDocument(const DocumentOptions& options = {});

// The logo as a size × size mm square at (x, y), when the school has one. A logo that cannot be
// drawn is left out without a word.
void drawSchoolLogo(PdfWriter& document, const SchoolIdentity& school, double x = 8, double y = 4, double size = 20);

// Where a band's texts go: the school's name (bold) and below it the address and the line of
// phone and e-mail (normal), each centred on `centreX` and wrapped to `width`.
struct BandLayout {
    double pageWidth = 210, height = 28;  // the dark-green rectangle from (0, 0)
    double logoX = 7, logoY = 4, logoSize = 20;
    double centreX = 105, width = 150;
    double nameSize = 15, nameY = 11;
    double contactSize = 8, contactY = 18;
};

// The room kept between the logo and the texts beside it, in mm.
inline constexpr double kLogoClearance = 2;

// The width a text centred on `centreX` may take so that it stays clear of a logo whose right
// edge is at `logoRight`: `width`, or less when the school has a logo and the text would reach it.
double widthClearOfLogo(const SchoolIdentity& school, double centreX, double width, double logoRight);

// Draws a band: the rectangle, the logo, the name and the contact lines, the texts kept clear
// of the logo. A name or a contact
// that wraps pushes what follows down, and the band grows with it; a very long one is cut with
// "…". Answers how much lower everything ends than when each text holds on one line (0 then).
double drawSchoolBand(PdfWriter& document, const SchoolIdentity& school, const BandLayout& layout);

// The standard band of an A4 portrait page (school name, address and contacts on dark green),
// the title and the subtitle below it. Answers the y where the page's content starts: 55, or
// lower when the band's texts or the subtitle take more than one line.
double drawHeaderBand(PdfWriter& document, const SchoolIdentity& school, std::string_view title,
                      std::string_view subtitle);

// The lowest baseline that free content may use on an A4 portrait page with the standard
// footers, which begin at the rule at y 282.
inline constexpr double kContentBottom = 276;

// On every page: a sky-blue rule, the legal line and "Page k / N". Call it once, after all content.
void drawPageFooters(PdfWriter& document, const SchoolIdentity& school = {});

// The properties the report cards, the timetable and the certificate set: their title and
// subject, the school's name as author ("Tavelune" without one), "Tavelune" as creator.
DocumentProperties schoolDocumentProperties(const SchoolIdentity& school, std::string title, std::string subject);

// "NIF : … · STAT : … · DÉCISION D'OUVERTURE : … · DATE D'OUVERTURE : …" of the fields that are
// filled, or "".
std::string legalInfoLine(const SchoolIdentity& school);

// The value with every run of characters other than letters, digits (of any script), "_" and
// "-" replaced by one "_"; "document" for an empty value.
std::string safeFileName(std::string_view value);

}  // namespace tavelune::school::pdf
