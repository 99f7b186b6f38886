#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// Grade entry, for every signed-in user:
//   grades.classes   (yearId)                               → the year's classes by name
//   grades.subjects  (yearId, classId)                      → the subjects taught in the class, by name
//   grades.entryRows (yearId, classId, subjectId, period)   → one row per pupil of the class with the
//                    stored grade (or nulls) and `entry`, the line the screen starts editing from
//   grades.history   (yearId, search?, from?)               → the year's grades with pupil, class, subject, in
//                    the table's order, each pupil's columns once (see grade_history.hpp); with a
//                    search, only the pupils it names
//   grades.save      (yearId?, classId?, subjectId?, period, rows: [{enrollmentId, entry?}])
//                    → {processed, total, message}
// A save checks and writes in one transaction: the viewed year must be open, the class must belong
// to it, the subject be taught in the class and every pupil be enrolled in the class that year, all
// read from the database at the moment of the write. A row without `entry` is saved as stored.
void registerGradesCommands(shell::CommandTable& table);

}  // namespace tavelune::school
