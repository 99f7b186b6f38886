/*
 * Applies the header's figures through glibc's mallopt; setting either threshold also stops glibc
 * adjusting them by itself.
 */
#include "shell/memory_policy.hpp"

#include <malloc.h>

namespace tavelune::shell {

void keepFreedMemoryForReuse() {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingFromBytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeBytes));
    mallopt(M_ARENA_MAX, kMostArenas);
}

}  // namespace tavelune::shell
