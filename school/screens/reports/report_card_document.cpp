/*
 * Builds the PDF of report cards for a class and period, for the whole class or one pupil, and
 * passes it to the save dialog. buildReportCards loads the rows, computes results for the whole
 * class even when one card is wanted, draws the chosen cards and adds the footers last. The
 * drawing functions share the writer's current font, size and colours, so their order matters.
 * Positions run down the page: the band's shift moves the identity block and the table, and the
 * table's end places the rest.
 */
#include "school/screens/reports/report_card_document.hpp"

#include <map>
#include <utility>
#include <vector>

#include "school/documents/document_kit.hpp"
#include "school/documents/french_texts.hpp"
#include "school/documents/save_pdf.hpp"
#include "school/documents/table_layout.hpp"
#include "school/documents/text_fit.hpp"
#include "school/screens/reports/report_details.hpp"
#include "school/screens/reports/report_results.hpp"
#include "school/shared/blank_text.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;
using namespace pdf;

constexpr double kPageHeight = 297;
// Past this running y the result box and what follows go to a page of their own.
constexpr double kResultBoxLimit = 180;

// Gives empty text for a row that is not an object, a missing key or a null; a value that is not a
// string is written as JSON, so 12 becomes "12".
std::string textOf(const Json& row, const char* key) {
    if (!row.is_object()) return "";
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

// Borrows the text TableCell gives a number, so the coefficient totals read like ordinary cells.
std::string plain(double value) { return TableCell(value).text; }

// Trimming removes the joining space when the last or first name is missing.
std::string pupilName(const Json& pupil) {
    return trimBlanks(textOf(pupil, "last_name") + " " + textOf(pupil, "first_name"));
}

// The settings row, or a school called "Mon établissement" when there is none.
SchoolIdentity loadReportSchool(storage::Database& db) {
    const Json row = db.selectOne("SELECT * FROM school_settings WHERE id=1");
    SchoolIdentity school = SchoolIdentity::fromRow(row);
    // Only a missing row gets the default name; a row with an empty name keeps it, and drawBand
    // handles that case.
    if (!row.is_object()) school.name = kDefaultSchoolName;
    return school;
}

// The pupil and result are references into arrays held by buildReportCards, which must outlive the
// page. The details are held by value because they are built on the spot for each card.
struct PupilPage {
    const Json& pupil;
    const PupilResult& result;
    ReportDetails details;
    std::size_t classSize;
};

// What the cards of one run have in common. The school is a reference, so it must live as long as
// the context.
struct CardContext {
    const SchoolIdentity& school;
    std::string className;
    std::string period;
    std::string yearLabel;
};

// A pupil's name is printed no smaller than this, in points, to hold on two lines.
constexpr double kSmallestNameSize = 8;

// The band of a report card; answers how much lower the page goes on when its texts wrap.
double drawBand(PdfWriter& doc, const SchoolIdentity& school) {
    BandLayout band;
    band.height = 30;
    band.logoY = 5;
    band.nameSize = 16;
    band.nameY = 13;
    band.contactSize = 9;
    band.contactY = 20;
    // The report cards print the stored name as it is: no "Mon établissement" for an empty one.
    SchoolIdentity shown = school;
    if (shown.name.empty()) shown.name = " ";
    return drawSchoolBand(doc, shown, band);
}

// Every y here is moved by the band's shift. The panel ends at 84 + shift, which leaves 8 before
// the table that drawPupilPage starts at 92 + shift.
void drawIdentity(PdfWriter& doc, const CardContext& card, const Json& pupil, double shift) {
    doc.setTextColor(colors::kInk);
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(18);
    doc.text("BULLETIN DE NOTES", 105, 44 + shift, Align::Center);
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(10);
    doc.text(fitLine(doc, card.period + " · Année scolaire " + card.yearLabel, 182), 105, 51 + shift, Align::Center);

    // The pupil's name keeps two lines of its column; the other fields one line each.
    constexpr double kLeftColumn = 95, kRightColumn = 75;
    doc.setFillColor(colors::kPaleBlue);
    doc.roundedRect(14, 59 + shift, 182, 25, 3, 3, Paint::Fill);
    doc.setFont(FontStyle::Bold);
    doc.text(fitWhole(doc, pupilName(pupil), kLeftColumn, kNameLines, kSmallestNameSize), 20, 69 + shift);
    doc.setFont(FontStyle::Normal);
    // The size is set again because a long name may have been fitted at a smaller one, down to
    // kSmallestNameSize.
    doc.setFontSize(10);
    doc.text(fitLine(doc, "Matricule : " + textOf(pupil, "registration_number"), kLeftColumn), 20, 77 + shift);
    doc.text(fitLine(doc, "Classe : " + card.className, kRightColumn), 118, 69 + shift);
    const std::string birthDate = textOf(pupil, "birth_date");
    // A missing birth date prints as "-", and the place is added only when there is one. The date
    // appears as stored.
    std::string born = "Né(e) le : " + (birthDate.empty() ? std::string("-") : birthDate);
    if (const std::string place = textOf(pupil, "birth_place"); !place.empty()) born += " à " + place;
    doc.text(fitLine(doc, born, kRightColumn), 118, 77 + shift);
}

// The grade table from `top`; answers the y just below it.
double drawGrades(PdfWriter& doc, const PupilResult& result, double top) {
    TableOptions table;
    table.startY = top;
    table.head = {{"Matière", "Note /20", "Coefficient", "Note avec Coeff", "Appréciation"}};
    // Without grades the table holds one placeholder row and no total line.
    if (result.grades.empty()) {
        table.body = {{"Aucune note saisie", "-", "-", "-", ""}};
    } else {
        for (const ReportGrade& grade : result.grades) {
            // The maximum beside the weighted mark uses the same coefficient as the column before
            // it: a shown 3 gives "/ 60".
            const int shown = shownCoefficient(grade.coefficient);
            table.body.push_back({grade.subjectName, formatPdfNumber(grade.score), std::to_string(shown),
                                  formatPdfNumber(grade.weighted) + " / " + std::to_string(20 * shown),
                                  grade.appreciation});
        }
        // The two totals have different maxima: five grades make the plain sum out of 100, while
        // coefficients adding up to 12 make the weighted sum out of 240.
        table.foot = {{"TOTAL GÉNÉRAL",
                       formatPdfNumber(result.scoreSum) + " / " + std::to_string(20 * result.grades.size()),
                       plain(result.coefficientSum),
                       formatPdfNumber(result.weightedSum) + " / " + plain(20 * result.coefficientSum), ""}};
    }
    table.styles.fontSize = 9;
    table.styles.cellPadding = 3.0;
    table.headStyles.fillColor = colors::kDarkGreen;
    table.headStyles.textColor = colors::kWhite;
    table.footStyles.fillColor = colors::kGreen;
    table.footStyles.textColor = colors::kWhite;
    table.footStyles.fontStyle = FontStyle::Bold;
    table.alternateRowStyles.fillColor = colors::kPaleBlue;
    // Columns count from 0, so these are the mark, the coefficient and the weighted mark.
    for (int column : {1, 2, 3}) table.columnStyles[column].halign = Align::Center;
    return drawTable(doc, table).finalY;
}

// Prints the three choices and underlines the one equal to the stored text. The match is exact, so
// an empty or differently spelled conduct leaves all three plain. The caller sets the font, which
// also decides the underline's width.
void drawConduct(PdfWriter& doc, const std::string& conduct, double y) {
    doc.text("Conduite :", 14, y);
    constexpr std::pair<const char*, double> kChoices[] = {{"Mauvaise", 34}, {"Moyenne", 55}, {"Bonne", 75}};
    for (const auto& [word, x] : kChoices) {
        doc.text(word, x, y);
        if (conduct == word) {
            doc.setDrawColor(colors::kInk);
            doc.setLineWidth(0.35);
            doc.line(x, y + 1, x + doc.textWidth(word), y + 1);
        }
    }
}

void drawPupilPage(PdfWriter& doc, const CardContext& card, const PupilPage& page) {
    const double shift = drawBand(doc, card.school);
    drawIdentity(doc, card, page.pupil, shift);
    double y = drawGrades(doc, page.result, 92 + shift) + 8;
    // The table's head and foot use white text, so the ink colour is set again for what follows.
    doc.setTextColor(colors::kInk);
    // The signature is the lowest text, at y + 96. Starting at 180 it lands at 276, above the
    // footer rule at 282; a higher limit or a taller layout has to keep that gap. On a new page y
    // restarts at 27, which puts the signature at 123.
    if (y > kResultBoxLimit) {
        doc.addPage();
        doc.setFont(FontStyle::Bold);
        doc.setFontSize(12);
        // The name is repeated so that the second sheet still tells whose card it is.
        doc.text(fitWhole(doc, "BULLETIN DE NOTES - " + pupilName(page.pupil), 182, kNameLines, kSmallestNameSize),
                 14, 18);
        y = 27;
    }

    doc.setFillColor(colors::kLightBlue);
    doc.roundedRect(14, y, 182, 25, 3, 3, Paint::Fill);
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(12);
    doc.text("Moyenne générale : " + formatPdfNumber(page.result.average) + " / 20", 20, y + 10);
    // The rank is out of the whole class, even when a single card is printed.
    doc.text("Rang : " + std::to_string(page.result.rank) + " / " + std::to_string(page.classSize), 130, y + 10);
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(9);
    doc.text(fitLine(doc, "Décision : " + page.details.decision, 170), 20, y + 18);

    doc.setFont(FontStyle::Bold);
    doc.text("AUCUN DUPLICATA NE SERA DÉLIVRÉ", 105, y + 34, Align::Center);

    doc.setFont(FontStyle::Normal);
    drawConduct(doc, page.details.conduct, y + 43);
    doc.text("Assiduité : " + countText(page.details.absences) + " absence(s) · " + countText(page.details.tardiness) +
                 " retard(s)",
             14, y + 51);

    doc.setFont(FontStyle::Bold);
    doc.text("Appréciation générale", 14, y + 61);
    doc.setDrawColor(colors::kGreyGreen);
    doc.rect(14, y + 65, 182, 20);
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(8.5);
    // Four lines fill the box; a longer appreciation ends its fourth with "…".
    const std::vector<std::string> lines = fitLines(doc, page.details.generalAppreciation, 176, 4);
    if (!page.details.generalAppreciation.empty()) doc.text(lines, 17, y + 71);

    doc.setFontSize(9);
    doc.text("Le Directeur / La Directrice", 155, y + 96, Align::Center);
}

// The report cards' own footer on every page: a rule, the legal line and "Page k / N".
void drawReportFooters(PdfWriter& doc, const SchoolIdentity& school) {
    const std::string legal = legalInfoLine(school);
    // The total is read once, so this must run after the last card is drawn; a page added later
    // would have no footer and make "/ N" wrong.
    const int pages = doc.pageCount();
    for (int page = 1; page <= pages; ++page) {
        doc.goToPage(page);
        doc.setDrawColor(colors::kSkyBlue);
        doc.line(14, kPageHeight - 15, 196, kPageHeight - 15);
        doc.setTextColor(colors::kGrey);
        doc.setFontSize(8);
        // A legal line that wraps keeps the page number below its last line.
        std::vector<std::string> legalLines;
        if (!legal.empty()) legalLines = fitLines(doc, legal, 170, 2);
        doc.text(legalLines, 105, kPageHeight - 10, Align::Center);
        // With two legal lines the page number moves down by the extra height; with one it stays 5
        // above the page's end.
        doc.text("Page " + std::to_string(page) + " / " + std::to_string(pages), 192,
                 kPageHeight - 5 + extraLinesHeight(doc, legalLines.size()), Align::Right);
    }
}

}  // namespace

ReportCardsDocument buildReportCards(storage::Database& db, const ReportCardRequest& request) {
    // Without a year object the id is null. SQL equality never matches null, so the class is not
    // found and the request ends with kReportClassNotFound.
    const Json yearId = request.year.is_object() ? request.year.value("id", Json(nullptr)) : Json(nullptr);
    const SchoolIdentity school = loadReportSchool(db);
    const Json schoolClass = db.selectOne("SELECT * FROM classes WHERE id=$1 AND academic_year_id=$2",
                                          Json::array({request.classId, yearId}));
    // This order sets the order of the cards, and the position in it links pupils, byName and
    // results.
    const Json pupils = db.select(
        "SELECT e.id AS enrollment_id,s.registration_number,s.last_name,s.first_name,s.birth_date,s.birth_place "
        "FROM enrollments e JOIN students s ON s.id=e.student_id WHERE e.class_id=$1 AND e.academic_year_id=$2 "
        "ORDER BY s.last_name,s.first_name",
        Json::array({request.classId, yearId}));
    // $1 serves twice: the grade and the enrollment must both belong to the year.
    const Json grades = db.select(
        "SELECT g.enrollment_id,g.score,g.coefficient,g.appreciation,sub.name AS subject_name FROM grades g "
        "JOIN subjects sub ON sub.id=g.subject_id WHERE g.academic_year_id=$1 AND g.period=$2 AND g.enrollment_id IN "
        "(SELECT id FROM enrollments WHERE class_id=$3 AND academic_year_id=$1) ORDER BY subject_name",
        Json::array({yearId, request.period, request.classId}));
    const Json stored = selectStoredDetails(db, yearId, request.classId, request.period);

    // The class is tested before the pupils, so an unknown class is not reported as an empty one.
    if (schoolClass.is_null()) throw AppError(kReportClassNotFound);
    if (pupils.empty()) throw AppError(kReportClassEmpty);

    std::vector<std::int64_t> byName;
    for (const Json& pupil : pupils) byName.push_back(pupil["enrollment_id"].get<std::int64_t>());
    // Results are used by position below, so results[i] must belong to byName[i].
    const std::vector<PupilResult> results = computePupilResults(byName, grades);

    std::vector<std::size_t> printed;
    for (std::size_t i = 0; i < byName.size(); ++i) {
        // Keeps positions rather than ids. An enrollment from another class matches nothing and
        // ends in kReportNoPupilSelected.
        if (!request.enrollmentId || *request.enrollmentId == byName[i]) printed.push_back(i);
    }
    if (printed.empty()) throw AppError(kReportNoPupilSelected);

    // Indexed by enrollment so that each card finds its details directly; if an enrollment had two
    // rows, the later would win.
    std::map<std::int64_t, Json> storedByEnrollment;
    for (const Json& row : stored) storedByEnrollment[row["enrollment_id"].get<std::int64_t>()] = row;

    const CardContext card{school, textOf(schoolClass, "name"), request.period, textOf(request.year, "label")};
    PdfWriter doc = newPdfDocument();
    doc.setProperties(schoolDocumentProperties(
        school, "Bulletins " + card.className + " - " + card.period + " - " + card.yearLabel,
        "Bulletins scolaires de la classe"));
    for (std::size_t n = 0; n < printed.size(); ++n) {
        // The first card uses the page the document already has, so only later cards add one.
        if (n > 0) doc.addPage();
        const std::size_t i = printed[n];
        const auto found = storedByEnrollment.find(byName[i]);
        // A pupil with no stored details passes a null to detailsFromStored and still gets a card.
        drawPupilPage(doc, card,
                      {pupils[i], results[i], detailsFromStored(found == storedByEnrollment.end() ? Json() : found->second),
                       pupils.size()});
    }
    drawReportFooters(doc, school);

    std::string fileName = "Bulletins_" + safeFileName(card.className);
    // Depends on the number of cards, not on the request: a whole-class run for a class of one
    // also puts the pupil's name in the file name.
    if (printed.size() == 1) {
        const Json& pupil = pupils[printed.front()];
        fileName += "_" + safeFileName(textOf(pupil, "last_name") + "_" + textOf(pupil, "first_name"));
    }
    fileName += "_" + safeFileName(card.period) + "_" + safeFileName(card.yearLabel) + ".pdf";
    return {std::move(doc), std::move(fileName)};
}

// The document is complete before savePdf is given the dialogs, so a missing class or an empty one
// is reported before a place to save is asked for.
bool generateReportCardsPdf(storage::Database& db, shell::Dialogs& dialogs, const ReportCardRequest& request) {
    ReportCardsDocument built = buildReportCards(db, request);
    return pdf::savePdf(dialogs, built.document, built.fileName);
}

}  // namespace tavelune::school
