#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/application_context.hpp"
#include "shell/dialogs.hpp"
#include "shell/dispatcher.hpp"

namespace tavelune::shell {

// The start-up hook failed: the host reports it and ends with status 101.
class StartupHookFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Everything the host needs of the desktop: one window with the page, the bridge, dialogs and
// restart. One backend per platform lives beside this file; nothing else includes GTK or WebKit.
class DesktopPlatform {
public:
    using RequestHandler = std::function<void(const std::string& name, const Json& args, Dispatcher::Reply reply)>;
    using StartupHook = std::function<void()>;  // throws on failure
    // The page was lost (its web process ended) and is loaded again: whatever it held is gone.
    using PageLost = std::function<void()>;

    virtual ~DesktopPlatform() = default;

    // Creates the window, runs the hook once, loads the page and runs the event loop until the
    // window is closed. Throws StartupHookFailed, or std::runtime_error when the start failed.
    // When the page's process ends unexpectedly, the window says so, calls onPageLost on the main
    // thread and loads the page again.
    virtual void run(const ApplicationContext& context, const StartupHook& hook, RequestHandler onRequest,
                     PageLost onPageLost) = 0;

    // Runs work on the main thread, soon; callable from any thread.
    virtual void postToMain(std::function<void()> work) = 0;

    virtual Dialogs& dialogs() = 0;

    // Starts the same executable again with the same arguments and ends this process with 0.
    [[noreturn]] virtual void restart() = 0;
};

struct PlatformOptions {
    std::vector<std::string> arguments;  // the command line, argv[0] included
    bool automation = false;             // allow WebDriver and scripted dialogs
};

std::unique_ptr<DesktopPlatform> makeDesktopPlatform(const PlatformOptions& options);

}  // namespace tavelune::shell
