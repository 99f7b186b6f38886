#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace tavelune::storage {

inline constexpr const char* kDataFolderLockFileName = "tavelune.lock";

// Every running instance holds a shared lock on the lock file of its data folder for as long as it
// runs. Work that deletes or replaces the database takes the lock exclusively first, which only
// succeeds while no other instance has the folder open.
//
// The locks belong to one open file (Linux open-file-description locks), not to the process: a
// second DataFolderLock on the same folder inside one process behaves exactly like a second
// instance, and the upgrade to exclusive is atomic (a refused upgrade keeps the shared lock).
class DataFolderLock {
public:
    // Creates the folder and the lock file when missing, then takes the shared lock, waiting while
    // another instance finishes its maintenance. The first lock a process takes on a folder is that
    // process's instance lock (see instanceFor). Throws AppError when the file cannot be locked.
    explicit DataFolderLock(const std::filesystem::path& dataDir);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the folder exclusively for a lock of its own, without waiting; null when another
    // instance holds it. Such a lock is never an instance lock.
    static std::unique_ptr<DataFolderLock> tryAlone(const std::filesystem::path& dataDir);

    // The instance lock this process holds on dataDir, or null.
    static DataFolderLock* instanceFor(const std::filesystem::path& dataDir);

    // Gives the lock up (the host calls it before starting its successor). Safe to call twice.
    void release();
    bool held() const;

    // Atomic upgrade to exclusive, without waiting: false when another holder exists, and the
    // shared lock is then still held. Nested calls count; each true needs one backToShared.
    bool tryExclusive();
    void backToShared();

    // Whether another holder has the folder, asked without changing anything.
    bool othersHoldIt() const;

private:
    struct Key {
        explicit Key() = default;
    };
    enum class Start { SharedWaiting, ExclusiveNow };

public:
    DataFolderLock(Key, const std::filesystem::path& dataDir, Start start, bool instance);

private:
    std::filesystem::path file_;
    int fd_ = -1;
    bool instance_ = false;
    int exclusiveDepth_ = 0;
    mutable std::mutex mutex_;
};

}  // namespace tavelune::storage
