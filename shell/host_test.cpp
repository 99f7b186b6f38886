#include "shell/host.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "storage/errors.hpp"

namespace tavelune::shell {
namespace {

[[noreturn]] void startWithFailingHook() {
    char name[] = "tavelune";
    char* argv[] = {name, nullptr};
    HostOptions options;
    int runs = 0;
    options.startupHook = [&runs] {
        if (++runs > 1) std::abort();
        throw AppError("la copie en attente est illisible");
    };
    std::exit(host_main(1, argv, options));
}

// The real host with a start-up hook that fails: the window is created, the hook runs once, the
// program reports the hook's message and ends with 101.
TEST(HostStartup, FailingHookEndsWith101AndItsMessage) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    const auto dataHome = std::filesystem::temp_directory_path() / ("tavelune-host-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startWithFailingHook(),
        ::testing::ExitedWithCode(101),
        "^Failed to setup app: error encountered during setup hook: la copie en attente est illisible");
    std::filesystem::remove_all(dataHome);
}

}  // namespace
}  // namespace tavelune::shell
