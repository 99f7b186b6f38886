#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The daily register of a year (every command: any signed-in user).
//   attendance.classes (yearId)                        → the year's classes by name
//   attendance.sheet   (yearId, classId, date)         → one row per enrolment of the class in the year,
//                                                        by last name then first name, with the status
//                                                        and reason stored for that day ("present" and
//                                                        empty when nothing is stored)
//   attendance.save    (yearId, classId, date, marks)  → {saved: number of rows written}
// A save writes one row per enrolment of the class as the database holds it at that moment, in sheet
// order, all in one transaction: the mark the page sends for an enrolment, else "present". It is
// signed by the session's user.
void registerAttendanceCommands(shell::CommandTable& table);

}  // namespace tavelune::school
