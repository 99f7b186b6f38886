/*
 * Prints one year's activities as a PDF and hands it to the save dialog. The activities and all
 * their participants are read in two queries; the participants are grouped by activity id, then
 * each activity starts on a new page with header band, summary box, description and table.
 * Positions flow downwards: the band's result shifts the box and the description, and the
 * description's end decides where the table starts. Footers are drawn once every page exists.
 */
#include "school/screens/activities/activities_report.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "school/documents/document_kit.hpp"
#include "school/documents/french_texts.hpp"
#include "school/documents/save_pdf.hpp"
#include "school/documents/table_layout.hpp"
#include "school/documents/text_fit.hpp"
#include "school/shared/blank_text.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;
using namespace pdf;

// Numbers come out as JSON text, so a count of 3 gives "3"; a missing or null column gives an
// empty string.
std::string textOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

std::string orDash(const std::string& value) { return value.empty() ? "-" : value; }

// The participants' rows of each activity, in the order they were read (class, last name, first name).
std::map<std::int64_t, std::vector<TableRow>> participantRows(const Json& participants) {
    std::map<std::int64_t, std::vector<TableRow>> byActivity;
    for (const Json& p : participants) {
        auto& rows = byActivity[p["activity_id"].get<std::int64_t>()];
        // Trimmed after joining, so that an empty first or last name leaves no blank at the edge.
        const std::string name = trimBlanks(textOf(p, "last_name") + " " + textOf(p, "first_name"));
        // The number is taken before the row is added, so it starts at 1 and restarts for each
        // activity.
        rows.push_back({static_cast<std::int64_t>(rows.size() + 1), textOf(p, "registration_number"), name,
                        textOf(p, "class_name")});
    }
    return byActivity;
}

// How many lines of a description the report prints at most (about two pages); a longer one ends with "…".
constexpr std::size_t kDescriptionLines = 120;

// The description from its place under the box; lines that would cross the footer go on at the
// top of a new page. Answers where the participants' table starts.
double drawDescription(PdfWriter& doc, const std::string& description, double shift) {
    // Wrapped with the font drawActivity has just set; changing it there changes where the lines
    // break.
    const std::vector<std::string> lines =
        fitLines(doc, description.empty() ? "Aucune description." : description, 176, kDescriptionLines);
    const double step = doc.lineHeight();
    // The box ends at 89 (55 + 34), so the first line sits 10 below it.
    double y = 99 + shift;
    bool continued = false;
    for (std::size_t from = 0; from < lines.size();) {
        // The extra 1 counts the line at y itself: with 10 left and a step of 4, lines fit at y, y
        // + 4 and y + 8. Past the bottom it still allows one line, so the loop always advances.
        const std::size_t room =
            y > kContentBottom ? 1 : static_cast<std::size_t>((kContentBottom - y) / step) + 1;
        const std::size_t to = std::min(lines.size(), from + room);
        doc.text(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(from),
                                          lines.begin() + static_cast<std::ptrdiff_t>(to)),
                 16, y);
        y += static_cast<double>(to - from - 1) * step;
        from = to;
        if (from < lines.size()) {
            doc.addPage();
            y = 20;
            continued = true;
        }
    }
    // Without a page break, three lines put the table at 104 + 8 = 112 plus the shift. The max
    // treats no lines as one, which keeps the table from moving up.
    if (!continued) return 104 + shift + 4 * (static_cast<double>(std::max<std::size_t>(lines.size(), 1)) - 1);
    return y + 5;
}

void drawActivity(PdfWriter& doc, const Json& activity, std::vector<TableRow> participants, double top) {
    // The layout is written for a top of 55; any other value moves everything by the difference.
    const double shift = top - 55;
    doc.setFillColor(colors::kLightBlue);
    doc.roundedRect(14, 55 + shift, 182, 34, 3, 3, Paint::Fill);

    doc.setFont(FontStyle::Bold);
    doc.setFontSize(13);
    doc.text(fitLine(doc, textOf(activity, "name"), 172), 19, 65 + shift);

    doc.setFont(FontStyle::Normal);
    doc.setFontSize(9);
    std::string when = "Catégorie : " + orDash(textOf(activity, "category")) + " · Du " +
                       orDash(textOf(activity, "start_date"));
    if (const std::string end = textOf(activity, "end_date"); !end.empty()) when += " au " + end;
    doc.text(fitLine(doc, when, 172), 19, 73 + shift);
    doc.text(fitLine(doc, "Frais : " + formatPdfAriary(activity["fee"]) + " · Participants : " +
                              textOf(activity, "participants"), 172),
             19, 81 + shift);

    const double tableTop = drawDescription(doc, textOf(activity, "description"), shift);

    TableOptions table;
    table.startY = tableTop;
    table.head = {{"N°", "Matricule", "Participant", "Classe"}};
    table.body = participants.empty() ? std::vector<TableRow>{{"", "", "Aucun participant inscrit", ""}}
                                      : std::move(participants);
    table.styles.fontSize = 8.5;
    table.styles.cellPadding = 2.7;
    table.headStyles.fillColor = colors::kDarkGreen;
    table.headStyles.textColor = colors::kWhite;
    table.alternateRowStyles.fillColor = colors::kPaleBlue;
    drawTable(doc, table);
}

}  // namespace

bool generateActivitiesReportPdf(storage::Database& db, shell::Dialogs& dialogs, const Json& year) {
    const Json yearId = year["id"];
    const SchoolIdentity school = loadSchoolIdentity(db);
    // Ascending here, unlike the screen's list: an empty date sorts before any other, so undated
    // activities are printed first.
    const Json activities = db.select(
        "SELECT a.*,COUNT(ae.id) AS participants FROM activities a LEFT JOIN activity_enrollments ae ON "
        "ae.activity_id=a.id WHERE a.academic_year_id=$1 GROUP BY a.id ORDER BY a.start_date,a.name",
        Json::array({yearId}));
    if (activities.empty()) throw AppError(kNoActivityToReport);
    auto participants = participantRows(db.select(
        "SELECT ae.activity_id,s.registration_number,s.last_name,s.first_name,c.name AS class_name "
        "FROM activity_enrollments ae JOIN enrollments e ON e.id=ae.enrollment_id "
        "JOIN students s ON s.id=e.student_id JOIN classes c ON c.id=e.class_id "
        "WHERE e.academic_year_id=$1 ORDER BY c.name,s.last_name,s.first_name",
        Json::array({yearId})));

    const std::string label = textOf(year, "label");
    const std::string subtitle = "Rapport détaillé · Année scolaire " + label;
    PdfWriter doc = newPdfDocument();
    bool first = true;
    for (const Json& activity : activities) {
        // Breaking before each activity but the first leaves no blank page at either end.
        if (!first) doc.addPage();
        first = false;
        const double top = drawHeaderBand(doc, school, "ACTIVITÉS PARASCOLAIRES", subtitle);
        // operator[] supplies an empty list for an activity nobody joined. The list can be moved
        // out because each activity id comes up once.
        drawActivity(doc, activity, std::move(participants[activity["id"].get<std::int64_t>()]), top);
    }
    // Last, because the footers carry the total number of pages.
    drawPageFooters(doc, school);
    return savePdf(dialogs, doc, "Activites_parascolaires_" + safeFileName(label) + ".pdf");
}

}  // namespace tavelune::school
