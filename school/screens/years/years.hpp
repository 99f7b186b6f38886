#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The academic years screen: list, creation, activation, and the director's closing and deletion.
//   years.list     ()                               → every year, latest start first
//   years.create   (label, start_date, end_date)    → the new year; active when no open year is
//   years.activate (id)                             → {year, activated}
//   years.close    (id)            director only    → the closed year
//   years.delete   (id)            director only    → the deleted year as it was
void registerYearsCommands(shell::CommandTable& table);

}  // namespace tavelune::school
