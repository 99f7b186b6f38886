#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The activities screen: the year's activities with their participants, and the detailed report.
//   activities.list             (yearId)                 → activities of the year with `participants`
//   activities.enrollments      (yearId)                 → enrolments of the year, by class and name
//   activities.create           (yearId, name, category, start_date, end_date, fee, description)
//                                                         → {id}
//   activities.participants     (activityId)             → the enrolment ids taking part
//   activities.saveParticipants (activityId, enrollmentIds) → {total}; replaces the whole list
//   activities.report           (yearId)                 → true when the PDF was saved, false if cancelled
// Every command needs a signed-in user; both roles use the screen.
void registerActivitiesCommands(shell::CommandTable& table);

}  // namespace tavelune::school
