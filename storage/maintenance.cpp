#include "storage/maintenance.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "storage/data_folder_lock.hpp"
#include "storage/database.hpp"
#include "storage/errors.hpp"
#include "storage/maintenance_files.hpp"
#include "storage/maintenance_snapshot.hpp"
#include "storage/failure_texts.hpp"
#include "storage/school_file_check.hpp"

namespace tavelune::storage {
namespace {

namespace fs = std::filesystem;

constexpr std::array<char, 16> kSqliteHeader = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
constexpr std::array<const char*, 3> kSideFileSuffixes = {"-wal", "-shm", "-journal"};

fs::path withSuffix(const fs::path& file, const char* suffix) { return fs::path(file.string() + suffix); }

void createFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw AppError(osErrorText(ec));
}

// The data folder for this process alone, for one maintenance step, or until the restart when
// the step ends with one. Maintenance steps of one process also run one at a time.
class ExclusiveUse {
public:
    ExclusiveUse(const fs::path& dataDir, const char* refusal) : serial_(mutex()) {
        instance_ = DataFolderLock::instanceFor(dataDir);
        if (instance_) {
            if (!instance_->tryExclusive()) throw AppError(refusal);
        } else {
            own_ = DataFolderLock::tryAlone(dataDir);
            if (!own_) throw AppError(refusal);
        }
    }
    ~ExclusiveUse() {
        if (instance_) instance_->backToShared();
    }
    ExclusiveUse(const ExclusiveUse&) = delete;
    ExclusiveUse& operator=(const ExclusiveUse&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    std::unique_lock<std::mutex> serial_;
    DataFolderLock* instance_ = nullptr;
    std::unique_ptr<DataFolderLock> own_;
};

bool sameEntry(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    std::error_code ea, eb;
    const fs::path ca = fs::weakly_canonical(a, ea);
    const fs::path cb = fs::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

// The program's own files in its data folder: the database with its logs and the maintenance files.
std::vector<fs::path> ownFiles(const fs::path& dataDir, const fs::path& live) {
    std::vector<fs::path> own = {live};
    for (const char* suffix : kSideFileSuffixes) own.push_back(withSuffix(live, suffix));
    for (const char* name : {kDatabaseFileName, kResetMarkerFileName, kPendingRestoreFileName, kSafetyCopyFileName,
                             kRestoreAppliedFileName, kDataFolderLockFileName, kStartNoticeFileName}) {
        own.push_back(dataDir / name);
    }
    for (const char* suffix : kSideFileSuffixes) own.push_back(withSuffix(dataDir / kDatabaseFileName, suffix));
    return own;
}

// A backup written over the database, its logs, or one of the maintenance files would destroy
// data or schedule a reset or a restore.
void refuseOwnFiles(const fs::path& dataDir, const fs::path& live, const fs::path& destination) {
    for (const auto& file : ownFiles(dataDir, live)) {
        if (sameEntry(destination, file)) throw AppError(kBackupOntoOwnFile);
    }
}

// The live database, its logs and the maintenance files are no backup. The safety copy is one:
// restoring it undoes the last restore.
void refuseOwnFilesAsSource(const fs::path& dataDir, const fs::path& source) {
    for (const auto& file : ownFiles(dataDir, dataDir / kDatabaseFileName)) {
        if (file.filename() == kSafetyCopyFileName) continue;
        if (sameEntry(source, file)) throw AppError(kRestoreFromOwnFile);
    }
}

// What copies cut short (the program killed, the power gone) left in the data folder.
std::vector<fs::path> partialCopies(const fs::path& dataDir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("tavelune.", 0) == 0 && name.find(kPartialCopyMark) != std::string::npos) found.push_back(it->path());
    }
    return found;
}

bool hasContent(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && info.st_size > 0;
}

// The database as it was, write-ahead log included, kept before a restore replaces it.
void makeSafetyCopy(const fs::path& dataDir, const fs::path& live) {
    try {
        TemporaryFile temp(dataDir / kSafetyCopyFileName);
        try {
            snapshotFileInto(live, temp.path());
        } catch (const DatabaseError&) {
            // A file SQLite cannot read is kept byte for byte, unless part of it sits in a log.
            if (hasContent(withSuffix(live, "-wal")) || hasContent(withSuffix(live, "-journal"))) throw;
            temp.copyFrom(live);
        }
        temp.commit();
    } catch (const std::exception& e) {
        throw AppError(std::string("Copie de sécurité de la base actuelle impossible : ") + e.what());
    }
}

void removeOrFail(const fs::path& file) {
    try {
        removeIfPresent(file);
    } catch (const FileFailure& e) {
        throw AppError("Suppression de " + file.string() + " impossible : " + e.what());
    }
}

}  // namespace

void validateSqliteFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw AppError("Lecture impossible : " + osErrorText(errno));
    std::array<char, 16> header{};
    std::size_t got = 0;
    int error = 0;
    while (got < header.size()) {
        const ssize_t n = ::read(fd, header.data() + got, header.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (error != 0) throw AppError("Lecture impossible : " + osErrorText(error));
    if (got < header.size()) throw AppError("Lecture impossible : failed to fill whole buffer");
    if (header != kSqliteHeader) throw AppError(kNotAnSqliteBackup);
}

void backupDatabase(Database& db, const fs::path& dataDir, const fs::path& destination) {
    // The live file is never opened here outside SQLite: closing any descriptor of it would drop
    // SQLite's locks for the whole process. The snapshot itself reads it through the connection.
    refuseOwnFiles(dataDir, db.file(), destination);
    if (destination.has_parent_path()) createFolder(destination.parent_path());
    try {
        TemporaryFile temp(destination);
        db.onWriter([&](Connection& c) { snapshotInto(c.handle(), temp.path()); });
        temp.commit();
    } catch (const std::exception& e) {
        throw AppError(std::string("Sauvegarde impossible : ") + e.what());
    }
}

void restoreDatabase(const fs::path& dataDir, const fs::path& source, const std::function<void()>& restartApplication) {
    // Before the file is opened at all: closing a descriptor of the live database would drop the
    // locks SQLite holds on it for this whole process.
    refuseOwnFilesAsSource(dataDir, source);
    validateSqliteFile(source);
    createFolder(dataDir);
    ExclusiveUse alone(dataDir, kOtherInstanceOpen);
    const auto preparationFailed = [](const std::string& cause) {
        return AppError("Préparation de la restauration impossible : " + cause);
    };
    {
        std::optional<TemporaryFile> copy;
        try {
            copy.emplace(dataDir / kPendingRestoreFileName);
        } catch (const FileFailure& e) {
            throw preparationFailed(e.what());
        }
        // Read through SQLite, so that what the file's write-ahead log holds is part of the copy.
        try {
            snapshotOtherFileInto(source, copy->path());
        } catch (const DatabaseError& e) {
            const int primary = e.code() & 0xff;
            if (primary == 26) throw AppError(kNotAnSqliteBackup);  // SQLITE_NOTADB
            if (primary == 11) throw AppError(kDamagedBackup);      // SQLITE_CORRUPT
            throw preparationFailed(e.systemError() ? osErrorText(e.systemError()) : std::string(e.what()));
        }
        // The copy itself is checked: only a complete, sound school may wait for the next start.
        checkSchoolFile(copy->path());
        try {
            removeIfPresent(dataDir / kRestoreAppliedFileName);
            copy->commit();
        } catch (const FileFailure& e) {
            throw preparationFailed(e.what());
        }
    }
    restartApplication();
}

void resetApplicationData(const fs::path& dataDir, const std::function<void()>& restartApplication) {
    createFolder(dataDir);
    ExclusiveUse alone(dataDir, kOtherInstanceOpen);
    try {
        writeFlushed(dataDir / kResetMarkerFileName, "reset");
    } catch (const FileFailure& e) {
        throw AppError(std::string("Réinitialisation impossible : ") + e.what());
    }
    restartApplication();
}

void finalizePendingReset(const fs::path& dataDir) {
    const fs::path marker = dataDir / kResetMarkerFileName;
    if (!entryExists(marker)) return;
    const fs::path live = dataDir / kDatabaseFileName;
    const std::vector<fs::path> files = {live,
                                         withSuffix(live, "-wal"),
                                         withSuffix(live, "-shm"),
                                         withSuffix(live, "-journal"),
                                         dataDir / kPendingRestoreFileName,
                                         dataDir / kSafetyCopyFileName,
                                         dataDir / kRestoreAppliedFileName};
    for (const auto& file : files) {
        if (entryExists(file)) removeOrFail(file);
    }
    for (const auto& file : partialCopies(dataDir)) removeOrFail(file);
    try {
        removeIfPresent(marker);
    } catch (const FileFailure& e) {
        throw AppError(std::string("Finalisation de la réinitialisation impossible : ") + e.what());
    }
    flushFolder(dataDir);
}

namespace {

// Best effort: one that cannot be removed now is tried again at the next start.
void removePartialCopies(const fs::path& dataDir) {
    for (const auto& file : partialCopies(dataDir)) {
        try {
            removeIfPresent(file);
        } catch (const FileFailure&) {
        }
    }
}

void writeStartNotice(const fs::path& dataDir, const std::string& notice) {
    try {
        writeFlushed(dataDir / kStartNoticeFileName, notice);
    } catch (const FileFailure&) {
        // The data are back in place all the same; only the notice is lost.
    }
}

// The restored file must open as every start opens the database; when it does not, the database
// it replaced goes back (from the safety copy made a moment ago) and the start notice says why.
void keepOnlyIfItOpens(const fs::path& dataDir, const fs::path& live, bool hadDatabase, const OpeningTrial& tryOpening) {
    if (!tryOpening) return;
    std::string cause;
    try {
        tryOpening(live);
        return;
    } catch (const std::exception& e) {
        cause = userFailureText(e);
    }
    try {
        for (const char* suffix : kSideFileSuffixes) removeIfPresent(withSuffix(live, suffix));
        if (hadDatabase) {
            TemporaryFile copy(live);
            copy.copyFrom(dataDir / kSafetyCopyFileName);
            copy.commit();
        } else {
            removeIfPresent(live);
            flushFolder(dataDir);
        }
    } catch (const FileFailure& e) {
        throw AppError("La sauvegarde restaurée ne s’ouvre pas (" + cause +
                       ") et la base d’avant la restauration n’a pas pu être remise en place : " + e.what());
    }
    writeStartNotice(dataDir, "La restauration a été annulée : la sauvegarde choisie ne s’ouvre pas. " + cause + " " +
                                  (hadDatabase ? "Les données d’avant la restauration ont été remises en place."
                                               : "Tavelune repart d’une base vide."));
}

}  // namespace

void finalizePendingRestore(const fs::path& dataDir, const OpeningTrial& tryOpening) {
    const fs::path pending = dataDir / kPendingRestoreFileName;
    const fs::path applied = dataDir / kRestoreAppliedFileName;
    const fs::path live = dataDir / kDatabaseFileName;

    if (entryExists(applied)) {
        // Put in place at an earlier start; its deletion failed then and is only tried again.
        try {
            removeIfPresent(pending);
            removeIfPresent(applied);
        } catch (const FileFailure&) {
        }
        return;
    }
    if (!entryExists(pending)) return;
    validateSqliteFile(pending);
    const bool hadDatabase = entryExists(live);
    if (hadDatabase) makeSafetyCopy(dataDir, live);
    // An old log left beside the restored file would be replayed over it.
    for (const char* suffix : kSideFileSuffixes) removeOrFail(withSuffix(live, suffix));

    if (::rename(pending.c_str(), live.c_str()) == 0) {
        flushFolder(dataDir);
        keepOnlyIfItOpens(dataDir, live, hadDatabase, tryOpening);
        return;
    }
    try {
        TemporaryFile copy(live);
        copy.copyFrom(pending);
        copy.commit();
    } catch (const FileFailure& e) {
        throw AppError(std::string("Restauration impossible : ") + e.what());
    }
    try {
        removeIfPresent(pending);
    } catch (const FileFailure& e) {
        try {
            writeFlushed(applied, "restore");
        } catch (const FileFailure&) {
            throw AppError(std::string("Restauration impossible : ") + e.what());
        }
    }
    keepOnlyIfItOpens(dataDir, live, hadDatabase, tryOpening);
}

void finalizePendingMaintenance(const fs::path& dataDir, const OpeningTrial& tryOpening) {
    const bool pending = entryExists(dataDir / kResetMarkerFileName) ||
                         entryExists(dataDir / kPendingRestoreFileName) ||
                         entryExists(dataDir / kRestoreAppliedFileName);
    if (!pending) {
        // Left by a copy that was cut short; another instance's copy may still be running, and then
        // they wait for a later start.
        if (partialCopies(dataDir).empty()) return;
        try {
            ExclusiveUse alone(dataDir, kOtherInstanceAtStart);
            removePartialCopies(dataDir);
        } catch (const std::exception&) {
        }
        return;
    }
    ExclusiveUse alone(dataDir, kOtherInstanceAtStart);
    removePartialCopies(dataDir);
    finalizePendingReset(dataDir);
    finalizePendingRestore(dataDir, tryOpening);
}

std::string takeStartNotice(const fs::path& dataDir) {
    const fs::path file = dataDir / kStartNoticeFileName;
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string notice((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    try {
        removeIfPresent(file);
    } catch (const FileFailure&) {
    }
    return notice;
}

}  // namespace tavelune::storage
