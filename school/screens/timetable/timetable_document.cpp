/*
 * Prints the week of one class, or of the slots that have no class, as a landscape A4 PDF and
 * passes it to the save dialog. The year, the class and the slots are checked first, so a refused
 * request throws before a document or a dialog exists. Slot rows stay JSON until gridRows turns
 * them into cells of text, which drawGrid styles and draws. The header is drawn before the grid
 * because its height decides where the grid starts, and the footers come last because they print
 * the final page count.
 */
#include "school/screens/timetable/timetable_document.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "school/documents/document_kit.hpp"
#include "school/documents/save_pdf.hpp"
#include "school/documents/table_layout.hpp"
#include "school/documents/text_fit.hpp"
#include "school/screens/timetable/timetable_save.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;
using namespace pdf;

// Entry 0 is day_of_week 1. The order has to match the day loop in gridRows, which emits its cells
// by position: a slot with day 3 lands under "Mercredi".
constexpr const char* kDayLabels[] = {"Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche"};
constexpr const char* kCommonHeading = "ACTIVITÉS COMMUNES - PLUSIEURS CLASSES";
// In millimetres. The grid, the footer rule and the page number share it so that their edges line
// up: on a 297 mm wide page they end at 289.
constexpr double kSideMargin = 8;

// A missing column and an SQL NULL both read as "", which slotText takes as nothing to print.
// Other values that are not strings come out as JSON text, so the number 5 gives "5".
std::string textOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

// Puts the separator between filled parts only, so a slot with a room and no teacher prints "Cour"
// and not " · Cour".
std::string joinFilled(const std::vector<std::string>& parts, const std::string& separator) {
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

// What a slot prints in its cell: its subject or activity (else its title, else "Créneau") with
// its title, then its teacher and room when it has them.
std::string slotText(const Json& slot) {
    // The joined name is empty when the subject or activity row no longer exists; the title or
    // "Créneau" then takes its place.
    const std::string name = textOf(slot, textOf(slot, "entry_type") == "course" ? "subject_name" : "activity_name");
    const std::string title = textOf(slot, "title");
    std::string text = !name.empty() ? name : !title.empty() ? title : "Créneau";
    // Without a name the title is already the whole text, and adding it here would print it twice.
    if (!name.empty() && !title.empty()) text += " - " + title;
    if (std::string details = joinFilled({textOf(slot, "teacher_name"), textOf(slot, "location")}, " · ");
        !details.empty()) {
        text += "\n" + details;
    }
    return text;
}

// One row per distinct (start, end), in time order; one cell per day, "-" for a free one.
std::vector<TableRow> gridRows(const Json& slots) {
    // The set drops duplicate times and sorts the rest. Zero-padded "HH:MM" text sorts in time
    // order, so 08:00–09:00 comes before 08:00–10:00, and both before 14:00–15:00.
    std::set<std::pair<std::string, std::string>> times;
    for (const Json& slot : slots) times.emplace(textOf(slot, "start_time"), textOf(slot, "end_time"));
    std::vector<TableRow> rows;
    for (const auto& [start, end] : times) {
        TableRow row{start + "\n" + end};
        // Seven cells follow the hour cell whatever the slots are, so each row matches the eight
        // columns of the head.
        for (int day = 1; day <= 7; ++day) {
            std::vector<std::string> texts;
            // Slots with the same day and times share a cell, in the order of the query. Both
            // times must match: 08:00–10:00 does not appear in the 08:00–09:00 row.
            for (const Json& slot : slots) {
                if (slot["day_of_week"].get<std::int64_t>() == day && textOf(slot, "start_time") == start &&
                    textOf(slot, "end_time") == end) {
                    texts.push_back(slotText(slot));
                }
            }
            row.emplace_back(texts.empty() ? std::string("-") : joinFilled(texts, "\n\n"));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The band of a landscape page: the standard band's content, drawn across the page's own width.
// Answers how much lower the grid starts when the band's texts wrap.
double drawHeader(PdfWriter& doc, const SchoolIdentity& school, const std::string& heading, const std::string& label) {
    const double width = doc.pageWidth(), middle = width / 2;
    BandLayout band;
    band.pageWidth = width;
    band.logoX = 8;
    band.centreX = middle;
    band.width = width - 60;
    // The shift goes into each position below the band: the heading at 39, the year line at 46
    // and, through the return value, the grid at 53.
    const double shift = drawSchoolBand(doc, school, band);

    doc.setTextColor(colors::kInk);
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(15);
    doc.text(fitLine(doc, heading, width - 2 * kSideMargin), middle, 39 + shift, Align::Center);
    doc.setFont(FontStyle::Normal);
    doc.setFontSize(9);
    doc.text(fitLine(doc, "Année scolaire " + label, width - 2 * kSideMargin), middle, 46 + shift, Align::Center);
    return shift;
}

void drawGrid(PdfWriter& doc, std::vector<TableRow> body, double top) {
    TableOptions table;
    table.startY = top;
    table.margin.left = kSideMargin;
    table.margin.right = kSideMargin;
    // Keeps rows clear of the footer: on a 210 mm high page the table stops at 192 and the footer
    // rule is at 198.
    table.margin.bottom = 18;
    TableRow head{"Heure"};
    for (const char* day : kDayLabels) head.emplace_back(day);
    table.head = {std::move(head)};
    table.body = std::move(body);
    table.styles.fontSize = 7.2;
    table.styles.cellPadding = 2.0;
    table.styles.valign = VAlign::Top;
    table.headStyles.fillColor = colors::kDarkGreen;
    table.headStyles.textColor = colors::kWhite;
    table.headStyles.halign = Align::Center;
    table.headStyles.fontSize = 8;
    table.alternateRowStyles.fillColor = colors::kPaleBlue;
    // The hour column has a fixed width, which leaves 259 of the 281 mm between the margins for
    // the seven days.
    CellStyle hours;
    hours.cellWidth = 22;
    hours.halign = Align::Center;
    hours.fontStyle = FontStyle::Bold;
    table.columnStyles[0] = hours;
    drawTable(doc, table);
}

// The timetable's own footer, placed for the page's size: a rule, the legal line, "Page i / N".
void drawFooters(PdfWriter& doc, const SchoolIdentity& school) {
    const std::string legal = legalInfoLine(school);
    // The total is right only once the grid has added its last page, so this runs after drawGrid.
    const int pages = doc.pageCount();
    for (int page = 1; page <= pages; ++page) {
        doc.goToPage(page);
        const double width = doc.pageWidth(), height = doc.pageHeight();
        doc.setDrawColor(colors::kSkyBlue);
        doc.line(kSideMargin, height - 12, width - kSideMargin, height - 12);
        doc.setTextColor(colors::kGrey);
        doc.setFont(FontStyle::Normal);
        doc.setFontSize(7.5);
        // A legal line that wraps keeps the page number below its last line.
        std::vector<std::string> legalLines;
        // With no legal details the list stays empty and the page number is still drawn.
        if (!legal.empty()) legalLines = fitLines(doc, legal, width - 40, 2);
        doc.text(legalLines, width / 2, height - 8, Align::Center);
        doc.text("Page " + std::to_string(page) + " / " + std::to_string(pages), width - kSideMargin,
                 height - 4 + extraLinesHeight(doc, legalLines.size()), Align::Right);
    }
}

}  // namespace

bool generateTimetablePdf(storage::Database& db, shell::Dialogs& dialogs, const Json& year,
                          std::optional<std::int64_t> classId) {
    // The key is tested before it is read, because operator[] on a const JSON object requires the
    // key to exist.
    if (!year.is_object() || !year.contains("id") || year["id"].is_null()) throw AppError(kNoYearSelected);
    const Json yearId = year["id"];
    const SchoolIdentity school = loadSchoolIdentity(db);

    std::string className;
    if (classId) {
        // Searching by class and year together refuses a class of another year just like an
        // unknown one, instead of reporting an empty timetable.
        const Json found =
            db.selectOne("SELECT * FROM classes WHERE id=$1 AND academic_year_id=$2", Json::array({*classId, yearId}));
        if (found.is_null()) throw AppError(kClassNotInYear);
        className = textOf(found, "name");
    }

    // The LEFT JOINs keep a slot whose subject, teacher or activity is absent; its name is then
    // NULL. Common slots need IS NULL, since a comparison with NULL matches no row, and that
    // variant has no $2, so its parameter list is one shorter.
    const std::string slotsSql =
        "SELECT te.*,s.name AS subject_name,t.last_name||' '||t.first_name AS teacher_name,a.name AS activity_name "
        "FROM timetable_entries te LEFT JOIN subjects s ON s.id=te.subject_id "
        "LEFT JOIN teachers t ON t.id=te.teacher_id LEFT JOIN activities a ON a.id=te.activity_id "
        "WHERE te.academic_year_id=$1 AND " +
        std::string(classId ? "te.class_id=$2" : "te.class_id IS NULL") +
        " ORDER BY te.start_time,te.end_time,te.day_of_week";
    const Json slots = classId ? db.select(slotsSql, Json::array({yearId, *classId}))
                               : db.select(slotsSql, Json::array({yearId}));
    if (slots.empty()) throw AppError(classId ? kNoClassSlot : kNoCommonSlot);

    const std::string label = textOf(year, "label");
    const std::string heading = classId ? "EMPLOI DU TEMPS - " + className : kCommonHeading;
    PdfWriter doc = newPdfDocument({kA4, Orientation::Landscape});
    doc.setProperties(schoolDocumentProperties(school, heading + " - " + label, "Emploi du temps scolaire par classe"));
    const double shift = drawHeader(doc, school, heading, label);
    drawGrid(doc, gridRows(slots), 53 + shift);
    drawFooters(doc, school);
    // Class "6e A" and label "2025–2026" give "Emploi_du_temps_6e_A_2025_2026.pdf".
    const std::string selection = classId ? className : "Activites_communes";
    return savePdf(dialogs, doc, "Emploi_du_temps_" + safeFileName(selection) + "_" + safeFileName(label) + ".pdf");
}

}  // namespace tavelune::school
