#pragma once
#include <cstddef>

namespace tavelune::shell {

// Blocks up to this size come from the allocator's arenas rather than a mapping of their own, and
// an arena keeps up to `kKeptFreeBytes` of freed memory for the next request.
inline constexpr std::size_t kOwnMappingFromBytes = std::size_t{8} << 20;
inline constexpr std::size_t kKeptFreeBytes = std::size_t{16} << 20;
// The readers' threads (up to 16) share this many arenas besides the main one. By default each new
// thread gets an arena of its own, and each arena keeps its freed memory: a large school's lists,
// read on one thread after another, left the process tens of megabytes above what it uses.
inline constexpr int kMostArenas = 2;

// The longest lists take a few megabytes for the time of their request. By default the allocator
// gives back to the system what is freed at the top of an arena beyond about twice the largest
// block it has mapped apart, so that each reading of the year's receipts faulted over a thousand
// fresh pages in again (a third of its time). Freed memory is kept for reuse up to the figures
// above; after an answer of a megabyte or more, all of it still goes back (see the platform).
// Called once at start-up, before any thread.
void keepFreedMemoryForReuse();

}  // namespace tavelune::shell
