/*
 * Guards a data folder with a Linux open-file-description lock on one file: shared while an
 * instance runs, exclusive while the folder must be had alone. The public constructor and tryAlone
 * both go through the keyed constructor, which opens the file, locks it and enters instance locks
 * in a process-wide registry that instanceFor searches. Each object's mutex guards its descriptor
 * and depth, registryMutex guards the registry; where both are held, the registry's is taken
 * first.
 */
#include "storage/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "storage/errors.hpp"
#include "storage/maintenance_files.hpp"

namespace tavelune::storage {
namespace {

// The instance locks of this process, oldest first.
std::mutex registryMutex;
std::vector<DataFolderLock*> registry;

// Returns 0 or the errno of the failure. A length of 0 reaches to the end of the file however long
// it is, so an empty lock file works too, and a wait interrupted by a signal is resumed.
int lockWholeFile(int fd, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    int rc;
    do {
        rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// Compares device and inode, so two spellings of one path match, while a lock file deleted and
// created anew does not.
bool sameFile(int fd, const std::filesystem::path& file) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::stat(file.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool refusesWriting(int error) {
    return error == EROFS || error == EACCES || error == EPERM || error == ENOENT || error == ENOSPC || error == EDQUOT;
}

[[noreturn]] void failLock(const std::filesystem::path& file, int error) {
    throw AppError("Verrouillage du dossier de données impossible (" + file.string() + ") : " + osErrorText(error));
}

}  // namespace

DataFolderLock::DataFolderLock(const std::filesystem::path& dataDir)
    : DataFolderLock(Key{}, dataDir, Start::SharedWaiting, true) {}

DataFolderLock::DataFolderLock(Key, const std::filesystem::path& dataDir, Start start, bool instance)
    : file_(dataDir / kDataFolderLockFileName) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec && !instance) throw AppError(osErrorText(ec));
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0 && instance && refusesWriting(errno)) {
        // A folder where nothing can be written (read-only disk or rights): the shared lock needs
        // only reading; without a lock file nothing can replace the data here either. The program
        // then starts and the page shows why the database cannot be opened.
        fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        // fd_ stays -1 and the object never enters the registry: held() is false and instanceFor
        // cannot find it.
        if (fd_ < 0) return;
    }
    if (fd_ < 0) failLock(file_, errno);
    const int error =
        start == Start::SharedWaiting ? lockWholeFile(fd_, F_RDLCK, true) : lockWholeFile(fd_, F_WRLCK, false);
    // A constructor that throws gets no destructor call, so the descriptor is closed here by hand.
    // A mere conflict on an exclusive start does not throw: it leaves the object unheld, which
    // tryAlone turns into null.
    if (error != 0) {
        ::close(fd_);
        fd_ = -1;
        if (start == Start::ExclusiveNow && (error == EAGAIN || error == EACCES)) return;
        failLock(file_, error);
    }
    if (start == Start::ExclusiveNow) exclusiveDepth_ = 1;
    if (instance) {
        instance_ = true;
        std::lock_guard lock(registryMutex);
        registry.push_back(this);
    }
}

DataFolderLock::~DataFolderLock() { release(); }

std::unique_ptr<DataFolderLock> DataFolderLock::tryAlone(const std::filesystem::path& dataDir) {
    auto lock = std::make_unique<DataFolderLock>(Key{}, dataDir, Start::ExclusiveNow, false);
    if (!lock->held()) return nullptr;
    return lock;
}

DataFolderLock* DataFolderLock::instanceFor(const std::filesystem::path& dataDir) {
    const auto file = dataDir / kDataFolderLockFileName;
    std::lock_guard lock(registryMutex);
    for (DataFolderLock* candidate : registry) {
        std::lock_guard own(candidate->mutex_);
        if (candidate->fd_ >= 0 && sameFile(candidate->fd_, file)) return candidate;
    }
    return nullptr;
}

void DataFolderLock::release() {
    if (instance_) {
        // Leaves the registry before the descriptor closes, so that instanceFor cannot hand out a
        // lock that is being given up.
        std::lock_guard lock(registryMutex);
        registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
        instance_ = false;
    }
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor of the open file drops its lock
    fd_ = -1;
    exclusiveDepth_ = 0;
}

bool DataFolderLock::held() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

bool DataFolderLock::tryExclusive() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return false;
    // Only the step from depth 0 to 1 touches the file lock; deeper calls just count. A descriptor
    // opened read-only cannot take a write lock, so the upgrade is refused there as well.
    if (exclusiveDepth_ == 0 && lockWholeFile(fd_, F_WRLCK, false) != 0) return false;
    ++exclusiveDepth_;
    return true;
}

void DataFolderLock::backToShared() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || exclusiveDepth_ == 0) return;
    if (--exclusiveDepth_ == 0) lockWholeFile(fd_, F_RDLCK, false);  // a downgrade never conflicts
}

bool DataFolderLock::othersHoldIt() const {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return false;
    // Asks whether an exclusive lock would conflict, so a single shared lock held elsewhere is
    // enough for true. This object's own lock never counts, and without a conflict the kernel sets
    // l_type to F_UNLCK.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    if (::fcntl(fd_, F_OFD_GETLK, &probe) != 0) return true;  // cannot tell: assume the worst
    return probe.l_type != F_UNLCK;
}

}  // namespace tavelune::storage
