#pragma once
#include <filesystem>

namespace tavelune::storage {

inline constexpr const char* kDamagedBackup =
    "Restauration impossible : le fichier choisi est endommagé (le contrôle d’intégrité de SQLite a échoué).";
inline constexpr const char* kEmptyBackup = "Restauration impossible : le fichier choisi ne contient aucune donnée de Tavelune.";

// Accepts a database file that this program could have written, now or in an older version: it
// reads as SQLite, passes SQLite's integrity and foreign-key checks, and holds only the tables,
// indexes, triggers and views that the program creates, each of the kind the program gives it;
// a table may lack the columns that the open sequence adds, and nothing else. Throws AppError
// with the French reason otherwise. Reads the file without changing it.
void checkSchoolFile(const std::filesystem::path& file);

}  // namespace tavelune::storage
