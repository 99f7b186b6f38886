/*
 * Builds the complete record sheet of one pupil as a PDF: an identity table followed by grades,
 * attendance, activities, payments and the school rules. The data is first gathered into plain
 * sections of title, head and rows, and a single routine then draws them all the same way. The y
 * position links the drawing steps: each table reports where it ended and the next section starts
 * from there, or on a new page when too little room is left. Footers and saving come after the
 * last section.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "school/documents/document_kit.hpp"
#include "school/documents/french_texts.hpp"
#include "school/documents/save_pdf.hpp"
#include "school/documents/table_layout.hpp"
#include "school/screens/students/documents/pupil_document_parts.hpp"
#include "school/screens/students/documents/pupil_documents.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;
using namespace pdf;
using namespace pupil_documents;

// Below this y a section starts on a new page, at the top.
constexpr double kLastSectionStart = 235;
// Continuation pages have no header band, so a section can start this high.
constexpr double kNewPageY = 20;

// What drawSection needs for one block. The head also sets the column count, so rows must list
// their cells in the same order.
struct Section {
    std::string title;
    TableRow head;
    std::vector<TableRow> rows;
};

std::string joinPresent(const std::vector<std::string>& parts, const std::string& separator) {
    std::string joined;
    for (const std::string& part : parts) {
        // Skipping empty parts before adding the separator avoids stray ones: a birth date without
        // a place gives "2014-03-09", not "2014-03-09 à ".
        if (part.empty()) continue;
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

std::vector<TableRow> identityRows(const Json& pupil) {
    // Kept in a variable because it decides whether the " / " is printed as well as what follows
    // it.
    const std::string room = textOf(pupil, "room");
    return {
        {"Matricule", textOf(pupil, "registration_number")},
        {"Nom et prénom(s)", fullName(pupil)},
        {"Sexe", orDash(textOf(pupil, "gender"))},
        {"Naissance", orDash(joinPresent({textOf(pupil, "birth_date"), textOf(pupil, "birth_place")}, " à "))},
        {"Adresse", orDash(textOf(pupil, "address"))},
        {"Responsable", orDash(textOf(pupil, "guardian_name"))},
        {"Téléphone", orDash(textOf(pupil, "guardian_phone"))},
        {"Inscription", orDash(textOf(pupil, "enrollment_date"))},
        {"Classe / salle", textOf(pupil, "class_name") + (room.empty() ? "" : " / " + room)},
    };
}

Section gradesSection(storage::Database& db, const Json& enrollmentId) {
    Section section{"Notes déjà saisies", {"Période", "Matière", "Note", "Coef.", "Appréciation"}, {}};
    // Periods are sorted as text: "1er trimestre" comes before "2e trimestre", but a "10e" would
    // come before "2e".
    const Json grades = db.select(
        "SELECT g.period,sub.name AS subject_name,g.score,g.coefficient,g.appreciation FROM grades g "
        "JOIN subjects sub ON sub.id=g.subject_id WHERE g.enrollment_id=$1 ORDER BY g.period,subject_name",
        Json::array({enrollmentId}));
    for (const Json& g : grades) {
        // The "/20" is fixed text and the score is not rescaled: 12.5 prints as "12,5/20".
        section.rows.push_back({textOf(g, "period"), textOf(g, "subject_name"), formatPdfNumber(g["score"]) + "/20",
                                cellOf(g, "coefficient"), textOf(g, "appreciation")});
    }
    return section;
}

Section attendanceSection(storage::Database& db, const Json& enrollmentId) {
    Section section{"Présences et absences", {"Statut", "Nombre"}, {}};
    Json counts = db.select("SELECT status,COUNT(*) AS total FROM student_attendance WHERE enrollment_id=$1 GROUP BY status",
                            Json::array({enrollmentId}));
    // The query sets no order, so the rows are copied and sorted here by the stored status:
    // absent, late, present. Grouping leaves one row per status, so there are no ties to settle.
    std::vector<Json> sorted(counts.begin(), counts.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const Json& a, const Json& b) { return textOf(a, "status") < textOf(b, "status"); });
    for (const Json& c : sorted) section.rows.push_back({textOf(c, "status"), cellOf(c, "total")});
    return section;
}

Section activitiesSection(storage::Database& db, const Json& enrollmentId) {
    Section section{"Activités parascolaires", {"Activité", "Catégorie", "Période"}, {}};
    const Json activities = db.select(
        "SELECT a.name,a.category,a.start_date,a.end_date FROM activity_enrollments ae "
        "JOIN activities a ON a.id=ae.activity_id WHERE ae.enrollment_id=$1 ORDER BY a.name",
        Json::array({enrollmentId}));
    for (const Json& a : activities) {
        // An activity with no end date shows its start date alone, without the dash.
        section.rows.push_back({textOf(a, "name"), textOf(a, "category"),
                                joinPresent({textOf(a, "start_date"), textOf(a, "end_date")}, " - ")});
    }
    return section;
}

Section paymentsSection(storage::Database& db, const Json& enrollmentId) {
    Section section{"Paiements", {"Date", "Reçu", "Frais / mois", "Mode", "Montant"}, {}};
    // The left joins keep payments that have no fee type or no activity. The label is the fee's
    // name, else the activity's, else "Paiement". The id settles the order of payments made on the
    // same day, latest entry first.
    const Json payments = db.select(
        "SELECT p.payment_date,COALESCE(ft.name,a.name,'Paiement') AS label,p.period_month,p.amount,p.method,"
        "p.receipt_number FROM payments p LEFT JOIN payment_fee_types ft ON ft.id=p.fee_type_id "
        "LEFT JOIN activities a ON a.id=p.activity_id WHERE p.enrollment_id=$1 ORDER BY p.payment_date DESC,p.id DESC",
        Json::array({enrollmentId}));
    for (const Json& p : payments) {
        const std::string month = textOf(p, "period_month");
        // The month is added when there is one, as in "Écolage - octobre 2025"; a payment without
        // it keeps the bare label.
        const std::string label = textOf(p, "label") + (month.empty() ? "" : " - " + monthLabel(month));
        section.rows.push_back({textOf(p, "payment_date"), textOf(p, "receipt_number"), label, textOf(p, "method"),
                                formatPdfAriary(p["amount"])});
    }
    return section;
}

Section rulesSection(storage::Database& db) {
    // The rules belong to the school, so this section needs no enrollment and is the same for all
    // pupils.
    return {"Discipline et règlement de l'école", {"Section", "Règles"}, ruleRows(readSchoolRules(db))};
}

// The section's bold title, then its table (one "Aucune donnée" row when it has none); returns
// the y below it.
double drawSection(PdfWriter& doc, double y, Section section) {
    // Only the starting point is tested, not the height of the table: a section at exactly 235
    // stays, one at 236 moves to the next page.
    if (y > kLastSectionStart) {
        doc.addPage();
        y = kNewPageY;
    }
    // These settings last from one call to the next, so they are set again for each title instead
    // of relying on what the previous table left.
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(11);
    doc.setTextColor(colors::kInk);
    doc.text(section.title, 14, y);

    TableOptions table;
    table.startY = y + 3;
    if (section.rows.empty()) {
        // The placeholder row takes its width from the head, so this must happen before the head
        // is moved into the table below.
        TableRow none(section.head.size());
        none[0] = "Aucune donnée";
        section.rows.push_back(std::move(none));
    }
    table.head = {std::move(section.head)};
    table.body = std::move(section.rows);
    table.styles.fontSize = 8;
    table.styles.cellPadding = 2.2;
    darkGreenHead(table);
    // The gap of 8 is included in the result, so the caller can use it directly as the next
    // title's position.
    return drawTable(doc, table).finalY + 8;
}

}  // namespace

bool generateStudentRecordPdf(storage::Database& db, shell::Dialogs& dialogs, const Json& year,
                              const Json& enrollmentId) {
    const SchoolIdentity school = loadSchoolIdentity(db);
    const Json yearId = year.is_object() ? year.value("id", Json()) : Json();
    // Refused before the pupil is looked up, so a missing choice and a pupil of another year give
    // different messages.
    if (yearId.is_null() || enrollmentId.is_null()) throw AppError(kChoosePupil);
    // The enrollment id is given its own name because s.* brings the student's id along under
    // "id".
    const Json pupil = db.selectOne(
        "SELECT e.id AS enrollment_id,e.enrollment_date,e.status,c.name AS class_name,c.room,s.* "
        "FROM enrollments e JOIN students s ON s.id=e.student_id JOIN classes c ON c.id=e.class_id "
        "WHERE e.id=$1 AND e.academic_year_id=$2",
        Json::array({enrollmentId, yearId}));
    if (pupil.is_null()) throw AppError(kPupilNotInYear);

    // The order of these calls is the order on paper. All the queries run before the document is
    // created.
    std::vector<Section> sections;
    sections.push_back(gradesSection(db, enrollmentId));
    sections.push_back(attendanceSection(db, enrollmentId));
    sections.push_back(activitiesSection(db, enrollmentId));
    sections.push_back(paymentsSection(db, enrollmentId));
    sections.push_back(rulesSection(db));

    const std::string yearLabel = textOf(year, "label");
    PdfWriter doc = newPdfDocument();
    const double top = drawHeaderBand(doc, school, "FICHE COMPLÈTE DE L'ÉLÈVE",
                                      textOf(pupil, "class_name") + " · Année scolaire " + yearLabel);
    TableOptions identity = identityTable(identityRows(pupil), 45, top);
    double y = drawTable(doc, identity).finalY + 8;
    // Each section is moved into the drawing and must not be read again afterwards; y carries the
    // position from one to the next.
    for (Section& section : sections) y = drawSection(doc, y, std::move(section));

    // Must follow the last section, since any of them may have added a page.
    drawPageFooters(doc, school);
    // The year label can hold characters that do not suit a file name, so it is cleaned as well as
    // the pupil's name.
    return savePdf(dialogs, doc, "Fiche_eleve_" + safeFileName(nameForFile(pupil)) + "_" + safeFileName(yearLabel) + ".pdf");
}

}  // namespace tavelune::school
