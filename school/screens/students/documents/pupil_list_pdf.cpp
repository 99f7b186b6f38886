/*
 * Builds the printable list of a year's pupils and offers it for saving. generateStudentListPdf
 * reads the year's enrolments in print order, filters them by class and gender in memory, and
 * refuses an empty result before a page or dialog exists. It then draws the header band, the table
 * and the total, and the footers last, once the number of pages is settled. The printed order and
 * the row numbers both follow the query's ORDER BY.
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
#include "school/shared/blank_text.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;
using namespace pdf;
using namespace pupil_documents;

// Measured down from the top edge: on an A4 page of 297 mm this leaves 21 mm under the total's
// baseline.
constexpr double kLowestTotalY = 276;
constexpr double kTotalHeight = 3;  // mm above its baseline that the bold 9 pt total covers
constexpr double kTotalOnNewPageY = 20;

// Every enrolment of the year with its pupil and class, by class, then pupil name.
Json readYearPupils(storage::Database& db, const Json& yearId) {
    return db.select(
        "SELECT s.registration_number,s.last_name,s.first_name,s.gender,s.birth_date,s.birth_place,"
        "s.guardian_name,s.guardian_phone,c.id AS class_id,c.name AS class_name "
        "FROM enrollments e JOIN students s ON s.id=e.student_id JOIN classes c ON c.id=e.class_id "
        "WHERE e.academic_year_id=$1 ORDER BY c.name,s.last_name,s.first_name",
        Json::array({yearId}));
}

bool sameId(const Json& a, const Json& b) {
    // Compared as doubles, so 3 and 3.0 are the same id, while a null or text id matches nothing,
    // not even another null.
    return a.is_number() && b.is_number() && a.get<double>() == b.get<double>();
}

std::string contactOf(const Json& pupil) {
    std::vector<std::string> parts;
    for (const char* key : {"guardian_name", "guardian_phone"})
        if (std::string part = textOf(pupil, key); !part.empty()) parts.push_back(part);
    // Both parts give "Rabe Paul · 034 11 222 33", one alone stands without the separator, and
    // neither gives a dash.
    if (parts.empty()) return "-";
    return parts.size() == 1 ? parts[0] : parts[0] + " · " + parts[1];
}

TableRow pupilRow(std::size_t number, const Json& pupil, const std::string& yearEnd) {
    // Age on the year's last day: for a year ending 2026-07-15, a birth on 2014-07-15 gives 12 and
    // one on 2014-07-16 gives 11.
    const std::optional<int> age = ageAt(textOf(pupil, "birth_date"), yearEnd);
    return {static_cast<std::int64_t>(number),
            textOf(pupil, "registration_number"),
            fullName(pupil),
            orDash(textOf(pupil, "gender")),
            age ? std::to_string(*age) : std::string(),
            textOf(pupil, "class_name"),
            contactOf(pupil)};
}

}  // namespace

bool generateStudentListPdf(storage::Database& db, shell::Dialogs& dialogs, const Json& year, const Json& classId,
                            const std::string& gender) {
    const SchoolIdentity school = loadSchoolIdentity(db);
    const Json yearId = year.is_object() ? year.value("id", Json()) : Json();
    std::vector<Json> kept;
    for (const Json& pupil : yearId.is_null() ? Json::array() : readYearPupils(db, yearId)) {
        if (!classId.is_null() && !sameId(pupil["class_id"], classId)) continue;
        // An exact match, so a pupil without a gender appears only when no gender is asked for.
        if (!gender.empty() && textOf(pupil, "gender") != gender) continue;
        kept.push_back(pupil);
    }
    if (kept.empty()) throw AppError(kNoPupilMatchesFilters);

    // kept is not empty here, and with a classId all its rows are of that class, so the first one
    // can name it.
    const std::string classLabel = classId.is_null() ? "Toutes les classes" : textOf(kept.front(), "class_name");
    const std::string genderLabel = gender.empty() ? "Tous sexes" : gender;
    const std::string yearLabel = textOf(year, "label");

    PdfWriter doc = newPdfDocument();
    const double top =
        drawHeaderBand(doc, school, "LISTE DES ÉLÈVES", classLabel + " · " + genderLabel + " · Année " + yearLabel);

    TableOptions table;
    table.startY = top;
    table.head = {{"N°", "Matricule", "Nom et prénom(s)", "Sexe", "Âge", "Classe", "Responsable / Contact"}};
    const std::string yearEnd = textOf(year, "end_date");
    for (std::size_t i = 0; i < kept.size(); ++i) table.body.push_back(pupilRow(i + 1, kept[i], yearEnd));
    table.styles.fontSize = 7.5;
    table.styles.cellPadding = 2.2;
    darkGreenHead(table);
    table.alternateRowStyles.fillColor = colors::kPaleBlue;
    // Columns count from 0 in the order of the head and of pupilRow: 3 is Sexe, 5 is Classe. A
    // column added or moved means changing all three places; 1, 2 and 6 have no fixed width.
    table.columnStyles[0] = fixedColumn(8, Align::Center);
    table.columnStyles[3] = fixedColumn(17);
    table.columnStyles[4] = fixedColumn(10, Align::Center);
    table.columnStyles[5] = fixedColumn(21);
    const TableResult drawn = drawTable(doc, table);

    // The total stands 8 mm below the last row, at y 276 at the lowest. A table that ends lower
    // than the total's top would be written over: the total then opens a page of its own.
    double totalY = std::min(drawn.finalY + 8, kLowestTotalY);
    // A table ending at 270 puts the total at 276, whose top, 273, clears it; one ending at 274
    // does not, and the total moves to a new page at y 20.
    if (totalY - kTotalHeight < drawn.finalY) {
        doc.addPage();
        totalY = kTotalOnNewPageY;
    }
    doc.setFont(FontStyle::Bold);
    doc.setFontSize(9);
    doc.setTextColor(colors::kInk);
    doc.text("Effectif total : " + std::to_string(kept.size()), 14, totalY);

    // Comes after the possible extra page, so that page gets its footer and counts in the page
    // total.
    drawPageFooters(doc, school);
    return savePdf(dialogs, doc,
                   "Liste_eleves_" + safeFileName(classLabel) + "_" + safeFileName(genderLabel) + "_" +
                       safeFileName(yearLabel) + ".pdf");
}

}  // namespace tavelune::school
