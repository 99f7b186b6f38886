/*
 * Wraps the POSIX file calls so that a failure becomes a FileFailure with the system's text, apart
 * from folder flushes and clean-up, which ignore errors. A replacement goes through TemporaryFile:
 * create it beside the target, fill it, then commit, which flushes, renames and flushes the
 * folder. If commit is not reached or its rename fails, the destructor removes the temporary file.
 */
#include "storage/maintenance_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "storage/failure_texts.hpp"
#include "storage/file_descriptor.hpp"

namespace tavelune::storage {
namespace {

[[noreturn]] void fail(int error) { throw FileFailure(osErrorText(error)); }

void syncDescriptor(int fd) {
    // A signal can interrupt the flush before it is done; that is no failure, so it is tried
    // again.
    while (::fsync(fd) != 0) {
        if (errno != EINTR) fail(errno);
    }
}

// A write may take fewer bytes than asked, for instance 4096 of 10000; the loop then goes on with
// the remaining 5904.
void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string osErrorText(int error) {
    return systemCause(error) + " (os error " + std::to_string(error) + ")";
}

std::string osErrorText(const std::error_code& error) {
    return systemCause(error) + " (os error " + std::to_string(error.value()) + ")";
}

bool entryExists(const std::filesystem::path& path) {
    struct stat info {};
    // Follows symbolic links, so a link whose target is gone counts as absent, as does an entry
    // that cannot be reached.
    return ::stat(path.c_str(), &info) == 0;
}

void removeIfPresent(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(errno);
}

void flushFile(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail(errno);
    syncDescriptor(fd.get());
    // Closed by hand because some file systems report a write error only here, and a destructor
    // could not pass it on.
    if (fd.close() != 0) fail(errno);
}

void flushFolder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

void writeFlushed(const std::filesystem::path& path, const std::string& bytes) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) fail(errno);
    writeAll(fd.get(), bytes.data(), bytes.size());
    syncDescriptor(fd.get());
    if (fd.close() != 0) fail(errno);
    flushFolder(path.parent_path());
}

TemporaryFile::TemporaryFile(const std::filesystem::path& target) : target_(target) {
    std::string pattern = target.string() + ".partiel-XXXXXX";
    // mkostemp overwrites the six X in place, so it needs a writable buffer with a closing zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    FileDescriptor fd(::mkostemp(buffer.data(), O_CLOEXEC));
    if (fd.get() < 0) fail(errno);
    path_ = buffer.data();
    // The destructor does not run when a constructor throws, so the file just created has to be
    // removed here.
    try {
        if (fd.close() != 0) fail(errno);
    } catch (...) {
        discard();
        throw;
    }
}

TemporaryFile::~TemporaryFile() {
    if (!committed_) discard();
}

void TemporaryFile::discard() noexcept {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((path_.string() + suffix).c_str());
}

void TemporaryFile::copyFrom(const std::filesystem::path& source) {
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) fail(errno);
    FileDescriptor out(::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (out.get() < 0) fail(errno);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (n == 0) break;
        writeAll(out.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    syncDescriptor(out.get());
    if (out.close() != 0) fail(errno);
}

void TemporaryFile::commit() {
    // The content must be on disk before the name changes; otherwise a power cut could leave the
    // target's name on an incomplete file.
    flushFile(path_);
    if (::rename(path_.c_str(), target_.c_str()) != 0) fail(errno);
    committed_ = true;
    flushFolder(target_.parent_path());
}

}  // namespace tavelune::storage
