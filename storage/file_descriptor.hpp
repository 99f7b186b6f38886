#pragma once
#include <cerrno>

#include <unistd.h>

namespace tavelune::storage {

// A file descriptor closed when it goes out of scope, unless closed before with its error checked.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

    // Closes it now: 0, or -1 with errno set. An interrupted close has closed the descriptor too.
    int close() {
        const int fd = fd_;
        fd_ = -1;
        const int rc = ::close(fd);
        return rc != 0 && errno == EINTR ? 0 : rc;
    }

private:
    int fd_;
};

}  // namespace tavelune::storage
