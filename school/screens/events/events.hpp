#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The school's calendar of a year (every command: any signed-in user).
//   events.list   (yearId)                                     → the year's events with their author's
//                                                                name, by first day, newest entry first
//   events.save   (id?, yearId?, title, category?, event_date, end_date?, location?, description?)
//                                                              → {id, created}
//   events.delete (id)                                         → null
// A new event goes into the year given and is signed by the session's user; an edit or a deletion
// checks the year of the event it targets, read from the database, and keeps its year and author.
void registerEventsCommands(shell::CommandTable& table);

}  // namespace tavelune::school
