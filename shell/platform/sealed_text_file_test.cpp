/*
 * Reads a sealed file back through a mapping, then tries each way of changing it and expects a
 * refusal.
 */
#include "shell/platform/sealed_text_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tavelune::shell {
namespace {

TEST(SealedTextFile, HoldsTheTextAndRefusesAnyChange) {
    std::string text = "{\"élève\":\"d’Ampasy\"}";
    text += std::string(3 << 20, 'x');  // larger than one write may take
    const int fd = sealedTextFile(text);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    ASSERT_EQ(static_cast<std::size_t>(st.st_size), text.size());
    // A private mapping, as the page's process makes, is allowed despite the seals.
    void* mapped = mmap(nullptr, text.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    EXPECT_EQ(std::string_view(static_cast<const char*>(mapped), text.size()), text);
    munmap(mapped, text.size());

    EXPECT_EQ(fcntl(fd, F_GET_SEALS), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    EXPECT_LT(pwrite(fd, "y", 1, 0), 0);
    EXPECT_NE(ftruncate(fd, 1), 0);
    // A shared writable mapping would reach the file's own bytes, so the write seal refuses it,
    // unlike the private one above.
    EXPECT_EQ(mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
}

}  // namespace
}  // namespace tavelune::shell
