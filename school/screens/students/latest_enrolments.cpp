#include "school/screens/students/latest_enrolments.hpp"

namespace tavelune::school {

std::unordered_map<std::int64_t, LatestEnrolment> latestEnrolments(storage::Connection& connection) {
    enum Column { Student, YearLabel, ClassName, HasClass };
    std::unordered_map<std::int64_t, LatestEnrolment> latest;
    connection.eachRow(
        "SELECT e.student_id, ay.label, pc.name AS class_name, pc.id IS NOT NULL AS has_class FROM enrollments e "
        "JOIN academic_years ay ON ay.id = e.academic_year_id LEFT JOIN classes pc ON pc.id = e.class_id "
        "ORDER BY e.student_id, ay.start_date DESC, e.id DESC",
        Json::array(), [&](const storage::RowView& row) {
            // Only a whole number can be a pupil's id.
            if (row.type(Student) != storage::RowView::Type::Integer) return;
            LatestEnrolment& pupil = latest[row.integer(Student)];
            if (!pupil.yearLabel) pupil.yearLabel = row.value(YearLabel);
            if (!pupil.className && row.integer(HasClass) != 0) pupil.className = row.value(ClassName);
        });
    return latest;
}

}  // namespace tavelune::school
