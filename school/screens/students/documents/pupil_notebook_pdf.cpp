/*
 * Builds a pupil's correspondence notebook as a PDF: a cover with the pupil's identity and, on
 * request, the school rules, then ruled pages to fill in by hand. The ids are checked and the
 * pupil and rules are read before a document exists, so a refused request draws nothing. One
 * writer then goes through the cover, the ruled pages, the footers and the save, in that order.
 * The chosen templates take turns on the ruled pages until the requested page count is used up.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "school/documents/document_kit.hpp"
#include "school/documents/save_pdf.hpp"
#include "school/documents/table_layout.hpp"
#include "school/shared/formatting.hpp"
#include "school/screens/students/documents/pupil_document_parts.hpp"
#include "school/screens/students/documents/pupil_documents.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;
using namespace pdf;
using namespace pupil_documents;

constexpr int kMaxPages = 100;
constexpr int kRuledRows = 8;

struct PageTemplate {
    const char* key;
    const char* title;
    TableRow columns;
};

// The ruled page templates, in the order they follow one another.
const std::vector<PageTemplate>& pageTemplates() {
    // Built on the first call and kept for the life of the program, so the pointers handed out by
    // templatesUsed stay valid.
    static const std::vector<PageTemplate> templates = {
        {"messages", "CORRESPONDANCE ÉCOLE - FAMILLE", {"Date", "Message / observation", "Signature famille", "Signature école"}},
        {"absences", "ABSENCES ET RETARDS", {"Date", "Motif / justification", "Durée", "Visa"}},
        {"homework", "TRAVAIL ET COMPORTEMENT", {"Date", "Travail / observation", "Suite donnée", "Signature"}},
        {"meetings", "RENDEZ-VOUS ET SUIVI", {"Date", "Objet", "Décision / engagement", "Signatures"}},
    };
    return templates;
}

bool chosen(const std::vector<std::string>& sections, std::string_view key) {
    return std::find(sections.begin(), sections.end(), key) != sections.end();
}

// The chosen templates in their fixed order; the school-family one alone when none is chosen.
std::vector<const PageTemplate*> templatesUsed(const std::vector<std::string>& sections) {
    std::vector<const PageTemplate*> used;
    // The outer loop runs over the templates, so the order and duplicates of the request do not
    // matter: {"homework", "messages"} gives messages, then homework. A key without a template,
    // such as "rules", adds nothing.
    for (const PageTemplate& t : pageTemplates())
        if (chosen(sections, t.key)) used.push_back(&t);
    // The result must not be empty: the caller takes a page index modulo its size.
    if (used.empty()) used.push_back(&pageTemplates().front());
    return used;
}

// The number asked for, as a whole number from 1 to 100 (0, empty or not a number: 1).
int pageCountOf(const Json& asked) {
    const double value = std::floor(numberOrZero(asked));
    // Written as a negation so that NaN, which fails every comparison, also ends up as 1. A value
    // of 0.5 has been floored to 0 and becomes 1 too.
    if (!(value >= 1)) return 1;
    // The cap is applied while the value is still a double, because casting a number too large for
    // int is undefined.
    return static_cast<int>(std::min<double>(value, kMaxPages));
}

void drawCover(PdfWriter& doc, const SchoolIdentity& school, const Json& pupil, const std::string& yearLabel,
               bool withRules, const Json& rules) {
    const double top = drawHeaderBand(doc, school, "CARNET DE CORRESPONDANCE",
                                      fullName(pupil) + " · " + textOf(pupil, "class_name") + " · " + yearLabel);
    const TableResult identity = drawTable(doc, identityTable({{"Matricule", textOf(pupil, "registration_number")},
                                                               {"Responsable", orDash(textOf(pupil, "guardian_name"))},
                                                               {"Téléphone", orDash(textOf(pupil, "guardian_phone"))}},
                                                              42, top));
    if (!withRules) return;
    TableOptions table;
    // Placed from where the identity table really ended, so a longer identity pushes the rules
    // down instead of being overprinted.
    table.startY = identity.finalY + 8;
    table.head = {{"Discipline et règlement de l'école", "Règles"}};
    table.body = ruleRows(rules);
    // The table keeps a row even without rules, so the cover says that none are recorded.
    if (table.body.empty()) table.body = {{"-", "Aucune règle enregistrée dans les paramètres de l'école."}};
    table.styles.fontSize = 8;
    table.styles.cellPadding = 2.5;
    darkGreenHead(table);
    table.columnStyles[0] = fixedColumn(48, std::nullopt, FontStyle::Bold);
    drawTable(doc, table);
}

void drawRuledPage(PdfWriter& doc, const SchoolIdentity& school, const Json& pupil, const PageTemplate& page) {
    // The writer is still on the cover or the previous ruled page here, so the new page has to
    // come before the header band.
    doc.addPage();
    const double top = drawHeaderBand(doc, school, page.title, fullName(pupil) + " · " + textOf(pupil, "class_name"));
    TableOptions table;
    table.startY = top;
    table.head = {page.columns};
    // Blank cells, as many per row as the template has columns. With the minimum height below, 8
    // rows take at least 8 x 24 = 192 of the page height, so raising either number can push rows
    // onto a second page.
    table.body.assign(kRuledRows, TableRow(page.columns.size(), TableCell("\n\n")));
    table.styles.fontSize = 8;
    table.styles.cellPadding = 2.0;
    table.bodyStyles.minCellHeight = 24;
    darkGreenHead(table);
    drawTable(doc, table);
}

}  // namespace

bool generateCorrespondenceNotebookPdf(storage::Database& db, shell::Dialogs& dialogs, const Json& year,
                                       const Json& enrollmentId, const Json& pageCount,
                                       const std::vector<std::string>& sections) {
    const SchoolIdentity school = loadSchoolIdentity(db);
    // A year that is not an object, or has no id, becomes null and is refused together with a
    // missing enrollment.
    const Json yearId = year.is_object() ? year.value("id", Json()) : Json();
    if (yearId.is_null() || enrollmentId.is_null()) throw AppError(kChoosePupil);
    const int pages = pageCountOf(pageCount);
    // The year is part of the condition, so an enrollment that exists in another year finds no row
    // and is refused below.
    const Json pupil = db.selectOne(
        "SELECT s.*,c.name AS class_name FROM enrollments e JOIN students s ON s.id=e.student_id "
        "JOIN classes c ON c.id=e.class_id WHERE e.id=$1 AND e.academic_year_id=$2",
        Json::array({enrollmentId, yearId}));
    if (pupil.is_null()) throw AppError(kPupilNotInYear);
    const Json rules = readSchoolRules(db);

    const std::vector<const PageTemplate*> used = templatesUsed(sections);
    PdfWriter doc = newPdfDocument();
    drawCover(doc, school, pupil, textOf(year, "label"), chosen(sections, "rules"), rules);
    // Page 1 is the cover, hence the minus 2: with two templates, pages 2, 3, 4 take indexes 0, 1,
    // 0. A count of 1 gives the cover alone. Rules that overflow the cover add pages and do not
    // reduce the number of ruled ones.
    for (int page = 2; page <= pages; ++page)
        drawRuledPage(doc, school, pupil, *used[static_cast<std::size_t>(page - 2) % used.size()]);

    // Footers show the total number of pages, so they wait until the last page has been added.
    drawPageFooters(doc, school);
    // The name carries the requested count after clamping, which is lower than the real one when
    // the rules overflow the cover.
    return savePdf(dialogs, doc,
                   "Carnet_correspondance_" + safeFileName(nameForFile(pupil)) + "_" + std::to_string(pages) +
                       "_pages.pdf");
}

}  // namespace tavelune::school
