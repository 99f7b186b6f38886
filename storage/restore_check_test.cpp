// Restores of files that come from anywhere: each is read through SQLite and checked as a school's
// database before anything is replaced, and a restored file that does not open is put back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "storage/errors.hpp"
#include "storage/maintenance.hpp"
#include "storage/maintenance_files.hpp"
#include "storage/maintenance_test_support.hpp"
#include "storage/school_file_check.hpp"

namespace tavelune::storage {
namespace {

using namespace testing;

using tavelune::testing::failureOf;

struct RestoreCheckTest : MaintenanceFolders {

    void restore(const fs::path& source) { restoreDatabase(data.path(), source, restart); }

    // A school's backup changed by `change` (statements run on it afterwards).
    fs::path craftedBackup(const std::string& name, const std::string& change) {
        const fs::path file = elsewhere / name;
        makeBackupFile(file, {"sauvegardé"});
        if (!change.empty()) {
            Connection c(file);
            c.exec(change);
        }
        return file;
    }
};

TEST_F(RestoreCheckTest, ABackupWhoseDataStillSitInItsLogIsRestoredWholeAndLeftAsItWas) {
    // Another copy of the program, stopped without folding its log into the file.
    const fs::path backup = elsewhere / "vivante.db";
    leaveCommitsInLog(backup, {"dans le journal", "aussi"});
    const auto logSize = fs::file_size(fs::path(backup.string() + "-wal"));
    ASSERT_TRUE(labelsInFileAlone(backup).empty()) << "the commits must sit in the log for this test";

    restore(backup);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(labelsInFileAlone(pending()), (std::vector<std::string>{"dans le journal", "aussi"}));
    EXPECT_EQ(fs::file_size(fs::path(backup.string() + "-wal")), logSize);
    EXPECT_TRUE(labelsInFileAlone(backup).empty());
    EXPECT_TRUE(leftoverPartials(data.path()).empty());
}

TEST_F(RestoreCheckTest, TheProgramsOwnLiveFilesAreNoBackup) {
    Database db(liveDatabase(data.path()));
    addLabels(db, {"actuel"});
    DataFolderLock instance(data.path());
    const std::vector<fs::path> refused = {live(),
                                           data / "tavelune.db-wal",
                                           data / "tavelune.db-shm",
                                           pending(),
                                           data / kResetMarkerFileName,
                                           data / kDataFolderLockFileName,
                                           data.path() / "sous-dossier/../tavelune.db"};
    writeBytes(pending(), "SQLite format 3");
    writeBytes(data / kResetMarkerFileName, "reset");
    for (const auto& source : refused) {
        EXPECT_EQ(failureOf([&] { restore(source); }), kRestoreFromOwnFile) << source;
    }
    fs::remove(pending());
    fs::remove(data / kResetMarkerFileName);
    EXPECT_EQ(restarts, 0);
    // The live file was never opened outside SQLite: its locks and data are as they were.
    addLabels(db, {"ensuite"});
    EXPECT_EQ(labelsOf(db), (std::vector<std::string>{"actuel", "ensuite"}));

    // The safety copy is a backup: restoring it undoes the last restore.
    makeBackupFile(data / kSafetyCopyFileName, {"avant"});
    db.close();
    instance.release();
    restore(data / kSafetyCopyFileName);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(labelsInFileAlone(pending()), std::vector<std::string>{"avant"});
}

TEST_F(RestoreCheckTest, FilesThatAreNotThisProgramsSchoolAreRefusedBeforeAnythingIsReplaced) {
    const std::string notASchool = "Restauration impossible : le fichier choisi n’est pas une sauvegarde de Tavelune (";
    struct Case {
        const char* name;
        std::string change;  // run on a school's backup; empty: see `file`
        std::string message;
    };
    const std::vector<Case> cases = {
        {"vue.db", "DROP TABLE activity_enrollments; CREATE VIEW activity_enrollments AS SELECT 1 AS id",
         notASchool + "« activity_enrollments » y est une vue au lieu d’une table)."},
        {"declencheur.db",
         "CREATE TRIGGER wipe AFTER INSERT ON school_events BEGIN DELETE FROM payments; DELETE FROM enrollments; "
         "DELETE FROM students; END",
         notASchool + "il contient le déclencheur « wipe », que Tavelune ne crée pas)."},
        {"table-en-plus.db", "CREATE TABLE notes_privees (id INTEGER PRIMARY KEY)",
         notASchool + "il contient la table « notes_privees », que Tavelune ne crée pas)."},
        {"colonne-en-plus.db", "ALTER TABLE students ADD COLUMN secret TEXT NOT NULL DEFAULT ''",
         notASchool + "la table « students » a une colonne « secret » inconnue)."},
        {"index-ailleurs.db", "DROP INDEX idx_classes_year; CREATE INDEX idx_classes_year ON students(last_name)",
         notASchool + "l’index « idx_classes_year » porte sur une autre table que celle de Tavelune)."},
        {"colonne-manquante.db", "ALTER TABLE staff_members DROP COLUMN position",
         notASchool + "il manque la colonne « position » à la table « staff_members »)."},
        {"liens-rompus.db",
         "PRAGMA foreign_keys = OFF; INSERT INTO enrollments (academic_year_id, student_id, class_id, enrollment_date) "
         "VALUES (41, 42, 43, '2025-10-01')",
         "Restauration impossible : le fichier choisi contient des données dont les liens sont rompus (table « "
         "enrollments »)."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { restore(craftedBackup(c.name, c.change)); }), c.message) << c.name;
    }

    // Another program's database, and an SQLite file without any table.
    {
        Connection other(elsewhere / "autre-programme.db");
        other.exec("CREATE TABLE contacts (id INTEGER PRIMARY KEY, nom TEXT); INSERT INTO contacts (nom) VALUES ('x')");
    }
    EXPECT_EQ(failureOf([&] { restore(elsewhere / "autre-programme.db"); }),
              notASchool + "il contient la table « contacts », que Tavelune ne crée pas).");
    {
        Connection empty(elsewhere / "vide.db");
        empty.exec("PRAGMA user_version = 1");
    }
    EXPECT_EQ(failureOf([&] { restore(elsewhere / "vide.db"); }), kEmptyBackup);

    // A school whose pages were damaged on the way (a bad USB stick).
    const fs::path damaged = craftedBackup("abimee.db", "");
    {
        std::string bytes = readBytes(damaged);
        ASSERT_GT(bytes.size(), 20000u);
        for (std::size_t at = 8192; at < bytes.size(); at += 4096) bytes.replace(at + 100, 64, std::string(64, '\xff'));
        writeBytes(damaged, bytes);
    }
    EXPECT_EQ(failureOf([&] { restore(damaged); }), kDamagedBackup);

    EXPECT_EQ(restarts, 0);
    EXPECT_FALSE(fs::exists(pending()));
    EXPECT_TRUE(leftoverPartials(data.path()).empty());
}

TEST_F(RestoreCheckTest, ABackupOfAnOlderVersionStillRestoresAndIsBroughtUpToDate) {
    // Before photos, events and the lookup indexes: a column and a table fewer.
    const fs::path backup = craftedBackup("ancienne.db",
                                          "DROP INDEX idx_students_without_photo; DROP INDEX idx_students_with_photo; "
                                          "DROP INDEX idx_payments_year_date_figures; "
                                          "ALTER TABLE students DROP COLUMN photo_data; DROP TABLE school_events");
    restore(backup);
    EXPECT_EQ(restarts, 1);
    finalizePendingMaintenance(data.path());
    Database db(liveDatabase(data.path()));
    EXPECT_EQ(labelsOf(db), std::vector<std::string>{"sauvegardé"});
    EXPECT_EQ(db.select("SELECT name FROM pragma_table_info('students') WHERE name='photo_data'").size(), 1u);
    EXPECT_EQ(db.select("SELECT name FROM sqlite_master WHERE name='school_events'").size(), 1u);
    EXPECT_EQ(db.select("SELECT name FROM sqlite_master WHERE name='idx_payments_year_date_figures'").size(), 1u);
}

// The trial that each start runs: here the open sequence fails on a file whose staff holds "illisible".
void failsOnUnreadable(const fs::path& file) {
    Connection c(file);
    c.applySettings();
    tavelune::testing::runTestOpenSequence(c);
    if (!c.select("SELECT 1 FROM staff_members WHERE full_name='illisible'").empty())
        throw DatabaseError(13, "database or disk is full");
}

TEST_F(RestoreCheckTest, ARestoredFileThatDoesNotOpenIsReplacedByThePreviousDatabaseAndTheUserIsTold) {
    {
        Database db(liveDatabase(data.path()));
        addLabels(db, {"actuel"});
    }
    const fs::path backup = elsewhere / "sauvegarde.db";
    makeBackupFile(backup, {"illisible"});
    restore(backup);

    finalizePendingMaintenance(data.path(), failsOnUnreadable);
    EXPECT_EQ(labelsInFileAlone(live()), std::vector<std::string>{"actuel"});
    EXPECT_FALSE(fs::exists(pending()));
    EXPECT_EQ(takeStartNotice(data.path()),
              "La restauration a été annulée : la sauvegarde choisie ne s’ouvre pas. Disque plein. Les données "
              "d’avant la restauration ont été remises en place.");
    EXPECT_EQ(takeStartNotice(data.path()), "");
    // The next start opens the previous database and has nothing left to do.
    finalizePendingMaintenance(data.path(), failsOnUnreadable);
    Database db(liveDatabase(data.path()));
    EXPECT_EQ(labelsOf(db), std::vector<std::string>{"actuel"});

    // A restore that opens is kept, and says nothing.
    db.close();
    makeBackupFile(elsewhere / "bonne.db", {"bonne"});
    restore(elsewhere / "bonne.db");
    finalizePendingMaintenance(data.path(), failsOnUnreadable);
    EXPECT_EQ(labelsInFileAlone(live()), std::vector<std::string>{"bonne"});
    EXPECT_EQ(takeStartNotice(data.path()), "");
}

TEST_F(RestoreCheckTest, WithoutAPreviousDatabaseARestoreThatDoesNotOpenLeavesNone) {
    makeBackupFile(elsewhere / "sauvegarde.db", {"illisible"});
    restore(elsewhere / "sauvegarde.db");
    finalizePendingMaintenance(data.path(), failsOnUnreadable);
    EXPECT_FALSE(fs::exists(live()));
    EXPECT_NE(takeStartNotice(data.path()).find("Tavelune repart d’une base vide."), std::string::npos);
}

// A copy into the data folder whose process is killed before it ends.
void killedDuringACopy(const fs::path& target, const fs::path& source) {
    const pid_t child = ::fork();
    if (child == 0) {
        TemporaryFile copy(target);
        copy.copyFrom(source);
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST_F(RestoreCheckTest, WhatAKilledCopyLeftIsRemovedAtTheNextStartAndByAReset) {
    {
        Database db(liveDatabase(data.path()));
        addLabels(db, {"actuel"});
    }
    const fs::path backup = elsewhere / "sauvegarde.db";
    makeBackupFile(backup, {"Rakoto", "Rasoa"});
    killedDuringACopy(data / kPendingRestoreFileName, backup);
    killedDuringACopy(data / kSafetyCopyFileName, backup);
    writeBytes(data / (std::string(kPendingRestoreFileName) + ".partiel-AbC123-journal"), "journal");
    ASSERT_EQ(leftoverPartials(data.path()).size(), 3u);

    // While another instance runs, its own copy may be one of them: they stay.
    {
        OtherProcessHoldingFolder other(data.path());
        finalizePendingMaintenance(data.path());
        EXPECT_EQ(leftoverPartials(data.path()).size(), 3u);
    }
    finalizePendingMaintenance(data.path());
    EXPECT_TRUE(leftoverPartials(data.path()).empty());
    EXPECT_EQ(labelsInFileAlone(live()), std::vector<std::string>{"actuel"});

    // The full reset deletes them with the data.
    killedDuringACopy(data / kPendingRestoreFileName, backup);
    resetApplicationData(data.path(), restart);
    finalizePendingReset(data.path());
    EXPECT_TRUE(leftoverPartials(data.path()).empty());
    EXPECT_FALSE(fs::exists(live()));
}

}  // namespace
}  // namespace tavelune::storage
