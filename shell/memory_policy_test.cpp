#include "shell/memory_policy.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tavelune::shell {
namespace {

// A request of a long list, as the readers' threads run it: blocks of every size up to a megabyte
// and a text grown to a megabyte, all freed at the end.
void oneLongRequest() {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (std::size_t size = 64; size <= (std::size_t{1} << 20); size *= 2) {
        for (int i = 0; i < 4; ++i) {
            blocks.push_back(std::make_unique<char[]>(size));
            blocks.back()[0] = 1;
        }
    }
    std::string text;
    while (text.size() < (std::size_t{1} << 20)) text += "0858794d-7d8b-4327-a689-d6068a1b07c9,";
}

// The page faults of the second of two such requests on one thread.
long faultsOfASecondRequest() {
    long faults = 0;
    std::thread reader([&] {
        oneLongRequest();
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        oneLongRequest();
        getrusage(RUSAGE_THREAD, &after);
        faults = after.ru_minflt - before.ru_minflt;
    });
    reader.join();
    return faults;
}

TEST(MemoryPolicy, ASecondLongRequestReusesTheMemoryOfTheFirst) {
    // Without the policy (in a child, so that this process keeps the allocator's defaults for the
    // other half), the second request faults its memory in again.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const long faults = faultsOfASecondRequest();
        (void)!write(pipeEnds[1], &faults, sizeof faults);
        _exit(0);
    }
    long withoutPolicy = -1;
    ASSERT_EQ(read(pipeEnds[0], &withoutPolicy, sizeof withoutPolicy), static_cast<ssize_t>(sizeof withoutPolicy));
    waitpid(child, nullptr, 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);

    keepFreedMemoryForReuse();
    const long withPolicy = faultsOfASecondRequest();
    EXPECT_GT(withoutPolicy, 200);
    EXPECT_LT(withPolicy, withoutPolicy / 10);
}

// The arenas the allocator has made, as malloc_info lists them (the main one included).
int arenasInUse() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    fclose(out);
    int heaps = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++heaps;
    free(text);
    return heaps;
}

// Threads started one after another while the others still run, each reading a long list.
int arenasAfterManyReaders() {
    std::vector<std::thread> readers;
    std::atomic<int> started = 0;
    std::atomic<bool> done = false;
    for (int i = 0; i < 12; ++i) {
        readers.emplace_back([&] {
            oneLongRequest();
            ++started;
            while (!done) std::this_thread::yield();
        });
    }
    while (started < 12) std::this_thread::yield();
    const int arenas = arenasInUse();
    done = true;
    for (std::thread& reader : readers) reader.join();
    return arenas;
}

// (Compared with nothing: once the policy has been applied in this process, as by the test above,
// the allocator's own defaults cannot come back; without the policy the readers make 13 arenas.)
TEST(MemoryPolicy, ManyReadersShareAFewArenas) {
    keepFreedMemoryForReuse();
    EXPECT_LE(arenasAfterManyReaders(), kMostArenas + 1);
}

}  // namespace
}  // namespace tavelune::shell
