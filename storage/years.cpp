/*
 * Finds the current academic year, blocks edits to years that are not open, and deletes a year
 * along with the pupils it leaves unenrolled. The guard reports by throwing AppError; the deletion
 * runs both its statements in one transaction, so they take effect together or not at all.
 */
#include "storage/years.hpp"

namespace tavelune::storage {

Json getActiveYear(Database& db) {
    return db.selectOne("SELECT * FROM academic_years WHERE is_active = 1 AND status='open' ORDER BY id DESC LIMIT 1");
}

void assertYearOpen(Database& db, const Json& yearId) {
    // A null id binds as SQL NULL, which equals no id, so it ends in the same error as an unknown
    // one.
    const Json rows = db.select("SELECT status FROM academic_years WHERE id = $1", Json::array({yearId}));
    if (rows.empty()) throw AppError("Année scolaire introuvable.");
    if (rows.front().value("status", Json(nullptr)) != "open") {
        throw AppError("Cette année est clôturée et ne peut plus être modifiée.");
    }
}

void deleteAcademicYear(Database& db, const Json& yearId) {
    db.transaction([&](Connection& c) {
        c.execute("DELETE FROM academic_years WHERE id = $1", Json::array({yearId}));
        // Has to come second: a pupil enrolled in that year alone loses the last enrolment through
        // the cascade of the first DELETE.
        c.execute(
            "DELETE FROM students WHERE NOT EXISTS (SELECT 1 FROM enrollments WHERE enrollments.student_id = "
            "students.id)");
    });
}

}  // namespace tavelune::storage
