// The database on a real file system that fails as a school's machine does: a full disk, a disk
// that is read-only. A small tmpfs of its own is mounted for each test, which needs root; the
// tests are skipped elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/data_folder_lock.hpp"
#include "storage/database.hpp"
#include "storage/failure_texts.hpp"
#include "storage/test_support/test_database.hpp"

namespace tavelune::storage {
namespace {

namespace fs = std::filesystem;

class SmallDisk {
public:
    explicit SmallDisk(const std::string& size) {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() / ("tavelune-disk-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
        if (::geteuid() != 0) return;
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const fs::path& path() const { return path_; }

    // Writes a file until the disk refuses more.
    void fill() {
        const int fd = ::open((path_ / "remplissage").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(64 * 1024, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        for (std::size_t small = 4096; small > 0; small /= 2) {
            while (::write(fd, block.data(), small) > 0) {
            }
        }
        ::close(fd);
    }

    bool makeReadOnly() {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    fs::path path_;
    bool mounted_ = false;
};

Database::Options schoolIn(const fs::path& dataDir) {
    return {dataDir / kDatabaseFileName, [](Connection& c) { tavelune::testing::runTestOpenSequence(c); }, {}};
}

// A school that was used and closed, as at the end of a day.
void leaveASchoolIn(const fs::path& dataDir) {
    DataFolderLock instance(dataDir);
    Database db(schoolIn(dataDir));
    db.execute("INSERT INTO staff_members (full_name, position) VALUES ('Rakoto', 'Gardien')");
}

// What the page shows when the start cannot open the database.
std::string startFailure(const fs::path& dataDir) {
    Database db(schoolIn(dataDir));
    try {
        db.open();
    } catch (const std::exception& e) {
        return userFailureText(e);
    }
    return "(opened)";
}

TEST(FailingDisk, AFullDiskAtStartIsNamedAsSuch) {
    SmallDisk disk("4m");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    const fs::path dataDir = disk.path() / "donnees";
    leaveASchoolIn(dataDir);
    disk.fill();
    EXPECT_EQ(startFailure(dataDir), "Disque plein.");
}

TEST(FailingDisk, AReadOnlyDiskAtStartIsNamedAndDoesNotStopTheStart) {
    SmallDisk disk("4m");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    const fs::path dataDir = disk.path() / "donnees";
    const fs::path neverCreated = disk.path() / "jamais-ouvert";
    leaveASchoolIn(dataDir);
    ASSERT_TRUE(disk.makeReadOnly());

    // The host's instance lock is taken, or done without where the folder holds no lock file yet:
    // the window opens and shows why nothing can be saved.
    DataFolderLock existing(dataDir);
    EXPECT_TRUE(existing.held());
    EXPECT_NO_THROW(DataFolderLock{neverCreated});
    EXPECT_EQ(startFailure(dataDir), "Support en lecture seule.");
    EXPECT_EQ(startFailure(neverCreated), "Support en lecture seule.");
}

TEST(FailingDisk, AWriteOnAFullDiskFailsWithItsCauseAndLosesNothingAlreadySaved) {
    SmallDisk disk("4m");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    const fs::path dataDir = disk.path() / "donnees";
    Database db(schoolIn(dataDir));
    db.execute("INSERT INTO staff_members (full_name, position) VALUES ('Rakoto', 'Gardien')");
    disk.fill();
    std::string failure;
    try {
        for (int i = 0; i < 200; ++i) {
            db.execute("INSERT INTO staff_members (full_name, position) VALUES ($1, 'Gardien')",
                       Json::array({std::string(20000, 'a' + i % 26)}));
        }
    } catch (const std::exception& e) {
        failure = userFailureText(e);
    }
    EXPECT_EQ(failure, "Disque plein.");
    fs::remove(disk.path() / "remplissage");
    EXPECT_EQ(db.selectOne("SELECT full_name FROM staff_members ORDER BY id LIMIT 1")["full_name"], "Rakoto");
}

}  // namespace
}  // namespace tavelune::storage
