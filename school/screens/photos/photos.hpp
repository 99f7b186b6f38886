#pragma once
#include "shell/command_table.hpp"

namespace tavelune::school {

// The picture directory of the school (every command: any signed-in user). Staff, teachers and pupil
// records are global rows, so no write here depends on a year.
//   photos.staff       ()                                          → active staff by position, then name
//   photos.teachers    ()                                          → active teachers by last, then first
//                                                                    name: id, names, specialty, photo
//   photos.pupils      (yearId)                                    → the year's pupils by class, last and
//                                                                    first name
//   photos.classes     (yearId)                                    → the year's classes by name
//   photos.saveStaff   (id?, full_name, position, phone?, email?, photo_data?) → {id, created}
//   photos.deleteStaff (id)                                        → null
//   photos.setPhoto    (kind: "staff" | "teacher" | "student", id, photo_data) → null
void registerPhotosCommands(shell::CommandTable& table);

}  // namespace tavelune::school
