/*
 * Writes a text into an anonymous memory file, seals it and hands over the descriptor.
 */
#include "shell/platform/sealed_text_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace tavelune::shell {

int sealedTextFile(std::string_view text) {
    const int fd = memfd_create("tavelune-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    const char* data = text.data();
    std::size_t left = text.size();
    // One write may take only part of the text, so the rest follows.
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            close(fd);
            return -1;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // Sealing comes last, since F_SEAL_WRITE would refuse the writes above.
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace tavelune::shell
