#pragma once
#include <filesystem>
#include <functional>

namespace tavelune::storage {

class Database;

// Files the program keeps beside the database in its data folder.
inline constexpr const char* kResetMarkerFileName = "tavelune.reset-pending";
inline constexpr const char* kPendingRestoreFileName = "tavelune.restore-pending.db";
inline constexpr const char* kSafetyCopyFileName = "tavelune.avant-restauration.db";
// Left when a restored copy was put in place but could not be deleted: it is never applied twice.
inline constexpr const char* kRestoreAppliedFileName = "tavelune.restore-applied";

inline constexpr const char* kNotAnSqliteBackup = "Le fichier choisi n’est pas une sauvegarde SQLite valide.";
inline constexpr const char* kBackupOntoOwnFile =
    "Sauvegarde impossible : ce fichier appartient aux données de l’application. Choisissez un autre emplacement.";
inline constexpr const char* kOtherInstanceOpen =
    "Une autre fenêtre de Tavelune utilise les mêmes données. Fermez-la, puis réessayez.";
inline constexpr const char* kOtherInstanceAtStart =
    "Une autre fenêtre de Tavelune utilise les mêmes données. Fermez-la, puis relancez Tavelune pour terminer la "
    "restauration ou la réinitialisation en attente.";

// Accepts a file whose first 16 bytes are SQLite's header; throws AppError otherwise.
void validateSqliteFile(const std::filesystem::path& file);

// Writes a consistent copy of the live database to `destination`, taken on the writer connection
// after the writes queued before it. The copy is complete before it takes the destination's name,
// so a failure leaves an earlier file there untouched. Throws AppError.
void backupDatabase(Database& db, const std::filesystem::path& dataDir, const std::filesystem::path& destination);

// Leaves a checked copy of `source` as the pending restore copy, then calls restartApplication
// (which closes the database and never returns in the program). Throws AppError, and then no
// pending copy was written.
void restoreDatabase(const std::filesystem::path& dataDir, const std::filesystem::path& source,
                     const std::function<void()>& restartApplication);

// Leaves the reset marker, then calls restartApplication. Throws AppError.
void resetApplicationData(const std::filesystem::path& dataDir, const std::function<void()>& restartApplication);

// The two halves of the start-up hook; each does nothing when nothing is pending.
void finalizePendingReset(const std::filesystem::path& dataDir);
void finalizePendingRestore(const std::filesystem::path& dataDir);

// The start-up hook: finishes a pending reset, then a pending restore, before the page can ask
// anything. Throws an AppError whose text the host prints before ending with status 101.
void finalizePendingMaintenance(const std::filesystem::path& dataDir);

}  // namespace tavelune::storage
