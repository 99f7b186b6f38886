#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace tavelune::storage {

class Database;

// Files the program keeps beside the database in its data folder.
inline constexpr const char* kResetMarkerFileName = "tavelune.reset-pending";
inline constexpr const char* kPendingRestoreFileName = "tavelune.restore-pending.db";
inline constexpr const char* kSafetyCopyFileName = "tavelune.avant-restauration.db";
// Left when a restored copy was put in place but could not be deleted: it is never applied twice.
inline constexpr const char* kRestoreAppliedFileName = "tavelune.restore-applied";
// What the page tells the user at its next start: a restore that was put back.
inline constexpr const char* kStartNoticeFileName = "tavelune.avis-demarrage.txt";
// The mark of a copy being written; whatever carries it after a start is what an interrupted copy left.
inline constexpr const char* kPartialCopyMark = ".partiel-";

inline constexpr const char* kNotAnSqliteBackup = "Le fichier choisi n’est pas une sauvegarde SQLite valide.";
inline constexpr const char* kBackupOntoOwnFile =
    "Sauvegarde impossible : ce fichier appartient aux données de l’application. Choisissez un autre emplacement.";
inline constexpr const char* kRestoreFromOwnFile =
    "Restauration impossible : ce fichier appartient aux données de l’application en cours d’utilisation. Choisissez "
    "une sauvegarde.";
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

// Leaves a copy of `source`, read through SQLite (its write-ahead log included) and checked as a
// school's database, as the pending restore copy, then calls restartApplication (which closes the
// database and never returns in the program). Throws AppError, and then no pending copy was written.
void restoreDatabase(const std::filesystem::path& dataDir, const std::filesystem::path& source,
                     const std::function<void()>& restartApplication);

// Leaves the reset marker, then calls restartApplication. Throws AppError.
void resetApplicationData(const std::filesystem::path& dataDir, const std::function<void()>& restartApplication);

// Opens the database file as the program does at each start (settings and open sequence); throws
// when it cannot.
using OpeningTrial = std::function<void(const std::filesystem::path& live)>;

// The two halves of the start-up hook; each does nothing when nothing is pending. A restored file
// that `tryOpening` cannot open is replaced by the database it replaced, and the start notice says so.
void finalizePendingReset(const std::filesystem::path& dataDir);
void finalizePendingRestore(const std::filesystem::path& dataDir, const OpeningTrial& tryOpening = nullptr);

// The start-up hook: finishes a pending reset, then a pending restore, before the page can ask
// anything, and removes what interrupted copies left in the data folder. Throws an AppError whose
// text the host prints before ending with status 101.
void finalizePendingMaintenance(const std::filesystem::path& dataDir, const OpeningTrial& tryOpening = nullptr);

// The notice left for this start (empty when none), removed once read.
std::string takeStartNotice(const std::filesystem::path& dataDir);

}  // namespace tavelune::storage
