#pragma once
#include "shell/command_env.hpp"
#include "shell/command_table.hpp"

namespace tavelune::school {

inline constexpr const char* kEntryNotFound = "Créneau introuvable.";
inline constexpr const char* kEndBeforeStart = "L’heure de fin doit être après l’heure de début.";
inline constexpr const char* kCourseIncomplete = "Pour un cours, choisissez la classe, la matière et le professeur.";
inline constexpr const char* kTeacherNotAssigned =
    "Ce professeur n’est pas affecté à cette matière dans la classe choisie.";
inline constexpr const char* kActivityMissing = "Choisissez une activité parascolaire.";
inline constexpr const char* kClassNotInYear = "Classe introuvable pour l’année scolaire sélectionnée.";

// Checks a slot against the rules of the timetable and writes it, as one job: the year guard, the
// teacher's assignment and the conflicts are read at the moment of the write.
// Answers {id, created}.
shell::Json saveTimetableEntry(const shell::Json& args, shell::CommandEnv& env);

}  // namespace tavelune::school
