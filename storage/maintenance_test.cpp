/*
 * Follows backup, restore and reset from the request to the next start of the program. Backup
 * works at once, while restore and reset leave a pending copy or a marker in the data folder and
 * call the restart callback; finalizePendingMaintenance then does the work before the database is
 * opened. The tests prepare files in temporary folders, run these steps and compare the French
 * message and the files that remain. Labels are the rows that tell which content a database file
 * holds.
 */
#include "storage/maintenance.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <optional>

#include "storage/data_folder_lock.hpp"
#include "storage/errors.hpp"
#include "storage/maintenance_test_support.hpp"

namespace tavelune::storage {
namespace {

using namespace testing;

using tavelune::testing::failureOf;

// SQLite names its side files by adding to the whole file name: "-wal" gives tavelune.db-wal.
fs::path side(const fs::path& dataDir, const char* suffix) {
    return dataDir / (std::string(kDatabaseFileName) + suffix);
}

struct MaintenanceTest : MaintenanceFolders {
    fs::path safety() const { return data / kSafetyCopyFileName; }
    fs::path marker() const { return data / kResetMarkerFileName; }

    // The next start as the host runs it: the hook, then the database opened again.
    std::vector<std::string> startAndRead() {
        finalizePendingMaintenance(data.path());
        Database db(liveDatabase(data.path()));
        return labelsOf(db);
    }
};

TEST_F(MaintenanceTest, BackupHoldsTheCommitsStillInTheWriteAheadLog) {
    Database db(liveDatabase(data.path()));
    addLabels(db, {"Rakoto", "Rasoa", "Rabe"});
    // Both checks guard the test itself: had SQLite already moved the commits into the database
    // file, a plain file copy would pass as well.
    ASSERT_GT(fs::file_size(side(data.path(), "-wal")), 0u);
    ASSERT_TRUE(labelsInFileAlone(live()).empty()) << "the commits should still sit in the log for this test";

    // Into a folder that does not exist yet, over a file that is already there.
    const fs::path destination = elsewhere / "nouveau/dossier/Tavelune_Sauvegarde.db";
    fs::create_directories(destination.parent_path());
    writeBytes(destination, "ancienne sauvegarde");
    fs::remove_all(elsewhere / "nouveau");
    backupDatabase(db, data.path(), destination);
    EXPECT_EQ(labelsInFileAlone(destination), (std::vector<std::string>{"Rakoto", "Rasoa", "Rabe"}));

    // In this second round the folder and an old file are there. The fourth label shows that the
    // backup replaces that file and takes in commits made since the first one.
    writeBytes(destination, "ancienne sauvegarde");
    addLabels(db, {"Randria"});
    backupDatabase(db, data.path(), destination);
    EXPECT_EQ(labelsInFileAlone(destination), (std::vector<std::string>{"Rakoto", "Rasoa", "Rabe", "Randria"}));
    EXPECT_TRUE(leftoverPartials(destination.parent_path()).empty());
}

// Files may not grow past a size while it lives, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write fails with an error that the code under test can report.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        struct rlimit limit = previous_;
        // Only the soft limit is lowered, because a process without privileges could not raise the
        // hard one again.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the signal handler comes back, so there is no moment at which a
    // write could end the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    struct rlimit previous_ {};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(MaintenanceTest, FailedBackupLeavesTheEarlierFileIntact) {
    struct Case {
        const char* name;
        // Puts unreadable bytes in place of the live database before it is opened.
        bool liveIsUnreadable;
        rlim_t fileSizeLimit;  // 0: none
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"the disk fills up during the copy", false, 64 * 1024, "disk I/O error"},
        {"SQLite cannot read the live file", true, 0, "file is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The length 16 keeps the closing zero of the header text. The header is thus right and
        // the rest is not, so the failure comes from SQLite while it reads.
        if (c.liveIsUnreadable)
            writeBytes(folder / kDatabaseFileName, std::string("SQLite format 3\0", 16) + std::string(4096, 'x'));
        Database db(liveDatabase(folder.path()));
        if (!c.liveIsUnreadable) {
            // 200 labels of 1000 characters make about 200000 bytes, roughly three times the limit
            // of 65536, so the copy has to break off midway.
            for (int i = 0; i < 200; ++i) addLabels(db, {std::string(1000, 'a' + i % 26)});
        }
        const fs::path destination = elsewhere / "sauvegarde.db";
        // The cases share this destination, so the file of the case before is removed first.
        fs::remove(destination);
        makeBackupFile(destination, {"hier"});
        const std::string before = readBytes(destination);

        std::string failure;
        {
            // Held in an optional so that a case with 0 sets no limit, and in its own block so
            // that the limit is gone before the checks below.
            std::optional<FileSizeLimit> limit;
            if (c.fileSizeLimit) limit.emplace(c.fileSizeLimit);
            failure = failureOf([&] { backupDatabase(db, folder.path(), destination); });
        }
        // rfind with position 0 gives 0 only when the message starts with this prefix; the cause
        // may stand anywhere after it.
        EXPECT_EQ(failure.rfind("Sauvegarde impossible : ", 0), 0u) << failure;
        EXPECT_NE(failure.find(c.cause), std::string::npos) << failure;
        EXPECT_EQ(readBytes(destination), before);
        EXPECT_TRUE(leftoverPartials(elsewhere.path()).empty());
    }
}

TEST_F(MaintenanceTest, BackupRefusesTheProgramsOwnFiles) {
    Database db(liveDatabase(data.path()));
    addLabels(db, {"Rakoto"});
    fs::create_directories(elsewhere / "lien");
    fs::create_symlink(live(), elsewhere / "lien/base.db");
    // The side files, the marker, the pending and safety copies and the lock file are refused like
    // the database itself. The last two entries reach the live file by a path with ".." and by a
    // symbolic link, so comparing the spelling of paths would not be enough.
    const std::vector<fs::path> refused = {
        live(),
        side(data.path(), "-wal"),
        side(data.path(), "-shm"),
        side(data.path(), "-journal"),
        marker(),
        pending(),
        safety(),
        data / kRestoreAppliedFileName,
        data / kDataFolderLockFileName,
        data.path() / "sous-dossier/../tavelune.db",
        elsewhere / "lien/base.db",
    };
    for (const auto& destination : refused) {
        EXPECT_EQ(failureOf([&] { backupDatabase(db, data.path(), destination); }), kBackupOntoOwnFile) << destination;
    }
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_FALSE(fs::exists(pending()));
    EXPECT_EQ(labelsOf(db), std::vector<std::string>{"Rakoto"});
}

TEST_F(MaintenanceTest, RestoreRefusesFilesThatAreNotSoundDatabases) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // Content of 0 or 10 bytes ends before a full header can be read and gives a read error. Text
    // that is long enough gives the other message, and so does a right header followed by bytes
    // that are no database.
    const std::vector<Case> cases = {
        {"texte.db", "Ceci n’est pas une sauvegarde, seulement du texte.\n", kNotAnSqliteBackup},
        {"vide.db", "", "Lecture impossible : failed to fill whole buffer"},
        {"dix-octets.db", "0123456789", "Lecture impossible : failed to fill whole buffer"},
        {"en-tete-seul.db", std::string("SQLite format 3\0", 16) + std::string(2000, '\x7f'), kNotAnSqliteBackup},
    };
    for (const auto& c : cases) {
        writeBytes(elsewhere / c.name, c.bytes);
        EXPECT_EQ(failureOf([&] { restoreDatabase(data.path(), elsewhere / c.name, restart); }), c.message) << c.name;
    }
    EXPECT_EQ(failureOf([&] { restoreDatabase(data.path(), elsewhere / "absent.db", restart); }),
              "Lecture impossible : fichier ou dossier introuvable (os error 2)");
    // A copy cut short by a full disk is never left as the pending copy.
    std::vector<std::string> many(200, std::string(1000, 'r'));
    // Made before the limit is set, since its 200 labels of 1000 characters would not fit under it
    // either.
    makeBackupFile(elsewhere / "grande.db", many);
    {
        // The backup can still be read under the limit; what fails is writing its copy into the
        // data folder, where error 27 is the system's code for a file that is too large.
        FileSizeLimit limit(64 * 1024);
        EXPECT_EQ(failureOf([&] { restoreDatabase(data.path(), elsewhere / "grande.db", restart); }),
                  "Préparation de la restauration impossible : fichier trop volumineux (os error 27)");
    }
    EXPECT_FALSE(fs::exists(pending()));
    EXPECT_TRUE(leftoverPartials(data.path()).empty());
    EXPECT_EQ(restarts, 0);
}

TEST_F(MaintenanceTest, RestoreThenStartShowsTheBackupAndKeepsACompleteSafetyCopy) {
    const fs::path backup = elsewhere / "sauvegarde.db";
    makeBackupFile(backup, {"sauvegardé"});
    {
        Database db(liveDatabase(data.path()));
        addLabels(db, {"actuel"});
        // The connection is closed inside the callback, as the end of the process would do it. The
        // restore has by then left its pending copy, and the live file is not replaced until the
        // next start.
        restoreDatabase(data.path(), backup, [&] {
            db.close();
            ++restarts;
        });
    }
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(labelsInFileAlone(pending()), std::vector<std::string>{"sauvegardé"});
    // The old process also left commits in its log, as one that was cut off would.
    leaveCommitsInLog(live(), {"dans le journal"});

    EXPECT_EQ(startAndRead(), std::vector<std::string>{"sauvegardé"});
    EXPECT_FALSE(fs::exists(pending()));
    // The safety copy is read without a log and still holds both labels, so the commits left in
    // the old log were taken into it before the log was deleted.
    EXPECT_EQ(labelsInFileAlone(safety()), (std::vector<std::string>{"actuel", "dans le journal"}));
    EXPECT_TRUE(leftoverPartials(data.path()).empty());

    // A later start has nothing left to do and keeps the data.
    EXPECT_EQ(startAndRead(), std::vector<std::string>{"sauvegardé"});
}

TEST_F(MaintenanceTest, AnOldLogIsNeverReplayedOverTheRestoredFile) {
    // The database file was removed by hand; its log, index and a journal stayed behind.
    leaveCommitsInLog(live(), {"ancien"});
    fs::remove(live());
    // Not a valid journal: its presence is what counts, as it would lie beside the restored file
    // under the name SQLite looks for.
    writeBytes(side(data.path(), "-journal"), "journal abandonné");
    writeBytes(safety(), "copie de sécurité plus ancienne");
    const fs::path backup = elsewhere / "sauvegarde.db";
    makeBackupFile(backup, {"sauvegardé"});
    restoreDatabase(data.path(), backup, restart);

    finalizePendingMaintenance(data.path());
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(side(data.path(), suffix))) << suffix;
    // With no live database there was nothing to set aside, so the older safety copy is kept and
    // not replaced by an empty one.
    EXPECT_EQ(readBytes(safety()), "copie de sécurité plus ancienne");
    Database db(liveDatabase(data.path()));
    EXPECT_EQ(labelsOf(db), std::vector<std::string>{"sauvegardé"});
    // Pages from the old log mixed into the restored file could leave the labels readable and
    // still damage the structure, so the whole file is checked as well.
    EXPECT_EQ(db.selectOne("PRAGMA integrity_check")["integrity_check"], "ok");
}

TEST_F(MaintenanceTest, ResetRequestedAfterARestoreWins) {
    const fs::path backup = elsewhere / "sauvegarde.db";
    makeBackupFile(backup, {"sauvegardé"});
    writeBytes(safety(), "copie de sécurité");
    {
        Database db(liveDatabase(data.path()));
        addLabels(db, {"actuel"});
        // This callback leaves the connection open, so both requests can be made one after the
        // other in the same run. The pending copy and the reset marker then lie side by side for
        // the next start.
        restoreDatabase(data.path(), backup, restart);
        resetApplicationData(data.path(), restart);
        db.close();
    }
    EXPECT_EQ(restarts, 2);
    EXPECT_EQ(readBytes(marker()), "reset");

    finalizePendingMaintenance(data.path());
    // The pending copy must go too: if it stayed, a later start would bring the backup into the
    // data that was just reset. The safety copy also holds old data and goes with it.
    for (const auto& gone :
         {live(), side(data.path(), "-wal"), side(data.path(), "-shm"), pending(), safety(), marker()}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
    }
    Database db(liveDatabase(data.path()));
    EXPECT_TRUE(labelsOf(db).empty());
}

TEST_F(MaintenanceTest, AnInvalidPendingCopyStopsEveryStartUntilRemoved) {
    {
        Database db(liveDatabase(data.path()));
        addLabels(db, {"actuel"});
    }
    writeBytes(pending(), "pas une base de données, seulement du texte");
    // The second round shows that a refused start neither deletes the copy nor marks it as done,
    // so the same message comes back.
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(failureOf([&] { finalizePendingMaintenance(data.path()); }), kNotAnSqliteBackup);
        EXPECT_TRUE(fs::exists(pending()));
    }
    fs::remove(pending());
    EXPECT_EQ(startAndRead(), std::vector<std::string>{"actuel"});
    // The refused starts made no safety copy, which means the pending copy was checked before the
    // live database was touched.
    EXPECT_FALSE(fs::exists(safety()));
}

TEST_F(MaintenanceTest, ResetStopsAtTheFirstFileItCannotDeleteAndTriesAgainAtTheNextStart) {
    leaveCommitsInLog(live(), {"actuel"});
    fs::remove(side(data.path(), "-shm"));
    // A folder in place of the file makes unlink fail with error 21 on Linux; the entry inside
    // keeps it from being removed as an empty folder.
    fs::create_directories(side(data.path(), "-shm") / "occupé");
    writeBytes(pending(), "copie en attente");
    writeBytes(marker(), "reset");
    const std::string expected =
        "Suppression de " + side(data.path(), "-shm").string() + " impossible : le chemin désigne un dossier (os error 21)";
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(failureOf([&] { finalizePendingMaintenance(data.path()); }), expected);
    }
    // The database and its log go before the index that blocks the reset, while the pending copy
    // and the marker come later and stay. The marker makes the next start try again, and that
    // start passes over the files already gone.
    EXPECT_FALSE(fs::exists(live()));
    EXPECT_FALSE(fs::exists(side(data.path(), "-wal")));
    EXPECT_TRUE(fs::exists(pending()));
    EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(MaintenanceTest, RestoreStopsBeforeReplacingWhenTheOldDataCannotBeSetAside) {
    struct Case {
        const char* blocked;  // made a folder, so that it can be neither replaced nor deleted
        bool liveDatabase;
        std::string message;
    };
    // Each blocked name stops another step: the safety copy's own place, the journal SQLite has to
    // read while copying, or the removal of old side files when there is no database to copy. Code
    // 266 is SQLite's extended code for a failed read, 10 + 1 × 256.
    const std::vector<Case> cases = {
        {kSafetyCopyFileName, true, "Copie de sécurité de la base actuelle impossible : le chemin désigne un dossier (os error 21)"},
        // A journal SQLite cannot read stops the safety copy; without a database its removal is what fails.
        {"tavelune.db-journal", true,
         "Copie de sécurité de la base actuelle impossible : error returned from database: (code: 266) disk I/O error (os error "
         "21)"},
        {"tavelune.db-journal", false,
         "Suppression de {folder}/tavelune.db-journal impossible : le chemin désigne un dossier (os error 21)"},
        {"tavelune.db-wal", false, "Suppression de {folder}/tavelune.db-wal impossible : le chemin désigne un dossier (os error 21)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.blocked) + (c.liveDatabase ? " beside a database" : " without a database"));
        TempFolder folder;
        const fs::path backup = folder / "sauvegarde.db";
        makeBackupFile(backup, {"sauvegardé"});
        if (c.liveDatabase) {
            // Closed at the end of this block, so the label is in the database file itself when it
            // is read alone below.
            Database db(liveDatabase(folder.path()));
            addLabels(db, {"actuel"});
        }
        restoreDatabase(folder.path(), backup, restart);
        // Blocked only after the restore was accepted, so it is the next start that fails and not
        // the request.
        fs::create_directories(folder / c.blocked / "occupé");
        std::string message = c.message;
        // The temporary folder is known only at run time, so its path takes the place of the 8
        // characters of "{folder}".
        if (auto at = message.find("{folder}"); at != std::string::npos) message.replace(at, 8, folder.path().string());

        EXPECT_EQ(failureOf([&] { finalizePendingMaintenance(folder.path()); }), message);
        // Whatever step failed, the pending copy is still complete and the live data unchanged, so
        // a later start can try again once the obstacle is gone.
        EXPECT_EQ(labelsInFileAlone(folder / kPendingRestoreFileName), std::vector<std::string>{"sauvegardé"});
        if (c.liveDatabase) {
            EXPECT_EQ(labelsInFileAlone(folder / kDatabaseFileName), std::vector<std::string>{"actuel"});
        } else {
            EXPECT_FALSE(fs::exists(folder / kDatabaseFileName));
        }
    }
}

TEST_F(MaintenanceTest, ACopyAlreadyPutInPlaceIsNotAppliedAgain) {
    // What a start leaves when the restored copy took the database's place but could not be deleted.
    {
        Database db(liveDatabase(data.path()));
        addLabels(db, {"restauré puis modifié"});
    }
    makeBackupFile(pending(), {"sauvegardé"});
    // This file is what tells the start that the copy was already applied. Without it the pending
    // copy would replace the changes made since.
    writeBytes(data / kRestoreAppliedFileName, "restore");
    writeBytes(safety(), "copie de sécurité");

    EXPECT_EQ(startAndRead(), std::vector<std::string>{"restauré puis modifié"});
    EXPECT_FALSE(fs::exists(pending()));
    EXPECT_FALSE(fs::exists(data / kRestoreAppliedFileName));
    // Had the restore run a second time, the safety copy would now hold the current database
    // instead of this text.
    EXPECT_EQ(readBytes(safety()), "copie de sécurité");
}

TEST_F(MaintenanceTest, ResetAndRestoreAreRefusedWhileAnotherInstanceHasTheFolder) {
    const fs::path backup = elsewhere / "sauvegarde.db";
    makeBackupFile(backup, {"sauvegardé"});
    // Run once for each way of holding the folder. It writes the marker itself to have work
    // pending at a start and removes it at the end, so that the second run begins with a clean
    // folder.
    const auto everythingRefused = [&] {
        EXPECT_EQ(failureOf([&] { restoreDatabase(data.path(), backup, restart); }), kOtherInstanceOpen);
        EXPECT_EQ(failureOf([&] { resetApplicationData(data.path(), restart); }), kOtherInstanceOpen);
        EXPECT_EQ(restarts, 0);
        EXPECT_FALSE(fs::exists(pending()));
        EXPECT_FALSE(fs::exists(marker()));
        // Work found pending at a start while another instance runs waits for a later start.
        writeBytes(marker(), "reset");
        EXPECT_EQ(failureOf([&] { finalizePendingMaintenance(data.path()); }), kOtherInstanceAtStart);
        EXPECT_TRUE(fs::exists(marker()));
        fs::remove(marker());
    };
    {
        SCOPED_TRACE("another process, and no lock in this one");
        OtherProcessHoldingFolder other(data.path());
        everythingRefused();
    }
    {
        SCOPED_TRACE("this process's instance lock beside a second one");
        DataFolderLock mine(data.path());
        // An optional, so that the second lock can be released while the first stays held.
        std::optional<DataFolderLock> other;
        other.emplace(data.path());
        everythingRefused();
        // The refused attempts must not cost this process its own lock on the folder.
        EXPECT_TRUE(mine.held());

        other.reset();
        // With the second lock gone the reset is accepted: the lock this process holds itself does
        // not count as another instance, neither for the request nor for the work at the next
        // start.
        resetApplicationData(data.path(), restart);
        EXPECT_EQ(restarts, 1);
        EXPECT_EQ(readBytes(marker()), "reset");
        finalizePendingMaintenance(data.path());
        EXPECT_FALSE(fs::exists(marker()));
        EXPECT_TRUE(mine.held());
    }
}

}  // namespace
}  // namespace tavelune::storage
