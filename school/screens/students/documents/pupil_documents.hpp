#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/command_table.hpp"
#include "shell/dialogs.hpp"
#include "storage/database.hpp"

namespace tavelune::school {

inline constexpr const char* kNoPupilMatchesFilters = "Aucun élève ne correspond aux filtres choisis.";
inline constexpr const char* kChoosePupil = "Sélectionnez un élève.";
inline constexpr const char* kPupilNotInYear = "Élève introuvable dans l’année affichée.";

// The three read-only documents about the pupils enrolled in a year. `year` is the year's row
// (null when no year is viewed). Each reads its data, fails with one of the sentences above when
// the selection is empty or unknown, lays out the PDF and asks for a path in the save dialog:
// true when the file was written, false when the dialog was cancelled. None writes to the database.

// The pupils of one class (classId null: every class), of one gender ("" : both), numbered from 1.
bool generateStudentListPdf(storage::Database& db, shell::Dialogs& dialogs, const nlohmann::json& year,
                            const nlohmann::json& classId, const std::string& gender);

// The full record of one enrolment of the year: identity, grades, attendance counts, activities,
// payments and the school rules.
bool generateStudentRecordPdf(storage::Database& db, shell::Dialogs& dialogs, const nlohmann::json& year,
                              const nlohmann::json& enrollmentId);

// The correspondence notebook of one enrolment: a cover (with the school rules when `sections`
// holds "rules"), then ruled pages of the chosen templates in turn, up to `pageCount` pages
// (read as a number, 1 to 100).
bool generateCorrespondenceNotebookPdf(storage::Database& db, shell::Dialogs& dialogs, const nlohmann::json& year,
                                       const nlohmann::json& enrollmentId, const nlohmann::json& pageCount,
                                       const std::vector<std::string>& sections);

// The documents' commands (any signed-in user, a closed year included):
//   pupilDocuments.list     (yearId?, classId?, gender?)                          → saved
//   pupilDocuments.record   (yearId?, enrollmentId?)                              → saved
//   pupilDocuments.notebook (yearId?, enrollmentId?, pageCount?, sections?)       → saved
void registerPupilDocumentCommands(shell::CommandTable& table);

}  // namespace tavelune::school
