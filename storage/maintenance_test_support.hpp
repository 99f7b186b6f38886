#pragma once
// Shared by the maintenance tests: temporary data folders, a small table of our own in the real
// database, and SQLite files made or read directly, outside the program's connections.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "storage/data_folder_lock.hpp"
#include "storage/database.hpp"
#include "storage/maintenance.hpp"
#include "storage/test_support/test_database.hpp"

namespace tavelune::storage::testing {

namespace fs = std::filesystem;

// The probe rows live in a real table of the school, so that a backup holding them is one the
// program accepts back.
inline constexpr const char* kProbeInsert = "INSERT INTO staff_members (full_name, position) VALUES ($1, 'Gardien')";
inline constexpr const char* kProbeSelect = "SELECT full_name AS label FROM staff_members ORDER BY id";

class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("tavelune-maint-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// A data folder and a folder elsewhere, with the restart the maintenance commands ask for counted.
struct MaintenanceFolders : ::testing::Test {
    TempFolder data;
    TempFolder elsewhere;
    int restarts = 0;
    std::function<void()> restart = [this] { ++restarts; };

    fs::path live() const { return data / kDatabaseFileName; }
    fs::path pending() const { return data / kPendingRestoreFileName; }
};

// The program's database in a data folder, with the real open sequence and our probe table.
inline Database::Options liveDatabase(const fs::path& dataDir) {
    return {dataDir / kDatabaseFileName, [](Connection& c) { tavelune::testing::runTestOpenSequence(c); }, {}};
}

inline void addLabels(Database& db, const std::vector<std::string>& labels) {
    for (const auto& label : labels)
        db.execute(kProbeInsert, Json::array({label}));
}

inline std::vector<std::string> labelsOf(Database& db) {
    std::vector<std::string> out;
    for (const auto& row : db.select(kProbeSelect)) out.push_back(row["label"]);
    return out;
}

inline std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline void run(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    const std::string text = message ? message : "";
    sqlite3_free(message);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << text;
}

// A school's database as the program leaves it, with these probe rows, written outside the program.
inline void writeSchool(const fs::path& file, const std::vector<std::string>& labels, bool inWal) {
    Connection c(file);
    if (inWal) c.exec("PRAGMA journal_mode = WAL");
    tavelune::testing::runTestOpenSequence(c);
    if (inWal) {
        ASSERT_EQ(sqlite3_db_config(c.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    }
    c.exec("BEGIN");
    for (const auto& label : labels) c.execute(kProbeInsert, Json::array({label}));
    c.exec("COMMIT");
}

// A backup as another copy of the program would have written it: a plain SQLite file.
inline void makeBackupFile(const fs::path& file, const std::vector<std::string>& labels) { writeSchool(file, labels, false); }

// Commits that a process which ended abruptly leaves in the write-ahead log, not in the file.
inline void leaveCommitsInLog(const fs::path& file, const std::vector<std::string>& labels) {
    writeSchool(file, labels, true);
    ASSERT_GT(fs::file_size(fs::path(file.string() + "-wal")), 0u);
}

// The labels a database file holds by itself, read from a copy in a folder of its own so that
// no log lying beside the original can take part.
inline std::vector<std::string> labelsInFileAlone(const fs::path& file) {
    TempFolder alone;
    const fs::path copy = alone / "alone.db";
    fs::copy_file(file, copy);
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, kProbeSelect, -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

// Names in a folder that look like an unfinished copy.
inline std::vector<std::string> leftoverPartials(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".partiel-") != std::string::npos) out.push_back(name);
    }
    return out;
}

// Another running instance, in a child process: it holds the folder's lock as every instance does,
// until this object goes.
class OtherProcessHoldingFolder {
public:
    explicit OtherProcessHoldingFolder(const fs::path& dataDir) {
        const std::string file = (dataDir / kDataFolderLockFileName).string();
        int ready[2], quit[2];
        if (::pipe(ready) != 0 || ::pipe(quit) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls in the child of a threaded process.
            ::close(ready[0]);
            ::close(quit[1]);
            const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            const char ok = (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            char ignored;
            (void)!::read(quit[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(quit[0]);
        quit_ = quit[1];
        char ok = '0';
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        if (ok != '1') throw std::runtime_error("the other process could not take the lock");
    }
    ~OtherProcessHoldingFolder() {
        ::close(quit_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    OtherProcessHoldingFolder(const OtherProcessHoldingFolder&) = delete;
    OtherProcessHoldingFolder& operator=(const OtherProcessHoldingFolder&) = delete;

private:
    pid_t pid_ = -1;
    int quit_ = -1;
};

}  // namespace tavelune::storage::testing
