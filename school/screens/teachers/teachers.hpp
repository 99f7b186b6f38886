#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The teachers screen. Teacher records are global (never deleted, archived instead); their class
// links belong to a year. Every command is open to both roles.
//   teachers.list          (yearId)  → every teacher (t.*) with class_names in that year, active first
//   teachers.classes       (yearId)  → the year's classes by name
//   teachers.links         (yearId)  → {teacher_id, class_id} of that year
//   teachers.save          (id?, yearId?, employee_number, last_name, first_name?, phone?, email?,
//                           specialty?, hire_date?, base_salary?, dependents?, photo_data?, class_ids)
//                                    → {id, created}
//   teachers.toggleActive  (id)      → {id, active}: archives an active teacher, reactivates an archived one
void registerTeachersCommands(shell::CommandTable& table);

}  // namespace tavelune::school
