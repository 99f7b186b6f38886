#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// Pupils and their enrolments in the classes of a year (every command: any signed-in user).
//   students.list    (yearId)   → the year's enrolments with their pupil and class, by pupil name
//   students.classes (yearId)   → the year's classes by name
//   students.choices (yearId)   → every pupil record with enrolled_current_year, last_year, last_class
//   students.enrol   (yearId?, mode "new"|"existing", existing_id?, pupil fields…, class_id?,
//                     enrollment_date?)                 → {student_id, enrollment_id, created}
//   students.update  (enrollmentId, pupil fields…, class_id?, enrollment_date?) → {student_id, enrollment_id}
//   students.remove  (enrollmentId)                     → {student_deleted}
// An update or a removal checks the year of the enrolment it targets, read from the database.
void registerStudentsCommands(shell::CommandTable& table);

}  // namespace tavelune::school
