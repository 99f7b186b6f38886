#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The weekly timetable of a year: class lessons ("course") and activity slots ("activity").
//   timetable.classes     (yearId)  → the classes of the year, by name
//   timetable.subjects    (yearId)  → one row per subject–class link of the year: the subject's columns and class_id
//   timetable.teachers    ()        → the active teachers: id, last_name, first_name
//   timetable.assignments (yearId)  → teacher_id, class_id, subject_id, last_name, first_name of active teachers
//   timetable.activities  (yearId)  → the activities of the year, by name
//   timetable.entries     (yearId)  → the slots of the year with class_name, subject_name, teacher_name, activity_name
//   timetable.save        (id?, yearId?, day_of_week, start_time, end_time, entry_type, class_id?, subject_id?,
//                          teacher_id?, activity_id?, title?, location?, notes?) → {id, created}
//   timetable.delete      (id)                 → null
//   timetable.print       (yearId?, classId?)  → true when the PDF was saved, false if cancelled
// Both roles use every command. A save or a deletion checks the year the slot belongs to (for a new
// slot, the year given); conflicts and assignments are read from the database inside the write.
void registerTimetableCommands(shell::CommandTable& table);

}  // namespace tavelune::school
