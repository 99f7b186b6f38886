#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// Report cards, for every signed-in user:
//   reports.classes  (yearId)                   → the year's classes by name with their pupil `count`
//   reports.pupils   (yearId)                   → the year's enrolled pupils (enrollment_id, class_id,
//                                                  last_name, first_name, registration_number) by name
//   reports.details  (yearId, classId, period)  → the stored report-card entries of the class's pupils
//   reports.generate (yearId?, classId?, period, individual?, enrollmentId?, details?: [{enrollmentId,
//                     conduct, absences, tardiness, decision, generalAppreciation}])
//                    → true when the PDF was written, false when the save dialog was cancelled.
// On an open year (as stored) generating first stores the entries of the pupils printed, in one
// transaction; the pupils are those of the class in that year, never the page's list. A closed
// year prints its stored entries and writes nothing.
void registerReportsCommands(shell::CommandTable& table);

}  // namespace tavelune::school
