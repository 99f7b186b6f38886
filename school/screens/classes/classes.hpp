#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The classes of a year:
//   classes.list   (yearId)                                  → classes with their student_count
//   classes.save   (id?, yearId?, name, level?, room?, capacity?) → {id, created}
//   classes.delete (id)                                      → null
// A save or a deletion checks the year the class belongs to (for a new class, the year given).
void registerClassesCommands(shell::CommandTable& table);

}  // namespace tavelune::school
