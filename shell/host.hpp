#pragma once
#include <functional>
#include <optional>

namespace tavelune::shell {

struct HostOptions {
    // Replaces the maintenance hook (tests start the real host with a hook of their own).
    std::function<void()> startupHook;
};

int process_main(int argc, char** argv);
int host_main(int argc, char** argv, const HostOptions& options = {});
int run_host(int argc, char** argv, const HostOptions& options);

}  // namespace tavelune::shell
