#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The subjects of a year, their class links and who teaches them where (every signed-in user):
//   subjects.links              (yearId)  → class links with the subject's columns and class_name
//   subjects.assignments        (yearId)  → assignments with teacher, class_name and subject
//   subjects.assignableTeachers (yearId)  → one row per active teacher and class linked in the year
//   subjects.add     (yearId, classId, name, code?, defaultCoefficient) → {subjectId, classId, linkCreated}
//   subjects.assign  (yearId, classId, subjectId, teacherId)            → {id}
//   subjects.removeLink       (id)  → null; takes the link's assignments with it
//   subjects.removeAssignment (id)  → null
// Every write checks that the year it writes to is open: the given year for an addition, the
// row's own year for a removal. The classes of the year come from classes.list.
void registerSubjectsCommands(shell::CommandTable& table);

}  // namespace tavelune::school
