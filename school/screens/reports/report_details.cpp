/*
 * Turns loosely typed JSON, either a stored row or the page's entry, into ReportDetails, and reads
 * a class's stored rows. Both converters go through the same field readers, so missing, null and
 * empty values end up as the same defaults. Only the form path also clamps counts and trims the
 * appreciation.
 */
#include "school/screens/reports/report_details.hpp"

#include <algorithm>

#include "school/documents/table_layout.hpp"
#include "school/shared/formatting.hpp"
#include "school/shared/blank_text.hpp"

namespace tavelune::school {
namespace {

using nlohmann::json;

// A value that is not a string comes back as its JSON text, so 3 gives "3".
std::string textOf(const json& row, const char* key) {
    if (!row.is_object()) return "";
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return "";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

std::string orDefault(std::string value, const char* fallback) { return value.empty() ? fallback : value; }

// The key is tested first because operator[] on a const object must not be given a missing key.
double countOf(const json& row, const char* key) {
    if (!row.is_object() || !row.contains(key)) return 0;
    return numberOrZero(row[key]);
}

}  // namespace

ReportDetails detailsFromStored(const json& row) {
    ReportDetails details;
    // saveDetails passes null for a pupil without a row; the member initialisers then supply the
    // defaults.
    if (!row.is_object()) return details;
    details.conduct = orDefault(textOf(row, "conduct"), kDefaultConduct);
    details.absences = countOf(row, "absences");
    details.tardiness = countOf(row, "tardiness");
    details.decision = orDefault(textOf(row, "decision"), kDefaultDecision);
    details.generalAppreciation = textOf(row, "general_appreciation");
    return details;
}

ReportDetails detailsFromForm(const json& entry) {
    ReportDetails details;
    details.conduct = orDefault(textOf(entry, "conduct"), kDefaultConduct);
    details.absences = std::max(0.0, countOf(entry, "absences"));
    details.tardiness = std::max(0.0, countOf(entry, "tardiness"));
    details.decision = orDefault(textOf(entry, "decision"), kDefaultDecision);
    details.generalAppreciation = trimBlanks(textOf(entry, "generalAppreciation"));
    return details;
}

json selectStoredDetails(storage::Database& db, const json& yearId, const json& classId, const std::string& period) {
    // $1 is used twice: the year must match on the details and on the enrolment.
    return db.select(
        "SELECT * FROM report_card_details WHERE academic_year_id=$1 AND period=$2 AND enrollment_id IN "
        "(SELECT id FROM enrollments WHERE class_id=$3 AND academic_year_id=$1)",
        json::array({yearId, period, classId}));
}

std::string countText(double value) { return pdf::TableCell(value).text; }

}  // namespace tavelune::school
