#include "shell/host.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "school/host_facing/database_seed.hpp"
#include "school/shared/http_client.hpp"
#include "shell/application_context.hpp"
#include "shell/command_env.hpp"
#include "shell/dispatcher.hpp"
#include "shell/platform/desktop_platform.hpp"
#include "shell/session.hpp"
#include "shell/worker_pool.hpp"
#include "storage/data_folder_lock.hpp"
#include "storage/database.hpp"
#include "storage/maintenance.hpp"

namespace tavelune::shell {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
// How long reads still running when the window closes may take to finish.
constexpr std::chrono::milliseconds kReadersGrace{2000};

class ExitWith : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The configuration is built on a thread of its own with a large stack, and waited for at once.
ApplicationContext buildContextOnLargeStack() {
    struct Job {
        ApplicationContext context;
        std::exception_ptr failure;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStack);
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            auto* j = static_cast<Job*>(data);
            try {
                j->context = make_application_context();
            } catch (...) {
                j->failure = std::current_exception();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (rc != 0) throw ExitWith(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_join(thread, nullptr);
    if (job.failure) {
        try {
            std::rethrow_exception(job.failure);
        } catch (const std::exception& e) {
            throw ExitWith(std::string("the generated application context failed during its creation: ") + e.what());
        }
    }
    return std::move(job.context);
}

}  // namespace

int run_host(int argc, char** argv, const HostOptions& options) {
    PlatformOptions platformOptions;
    for (int i = 0; i < argc; ++i) {
        platformOptions.arguments.emplace_back(argv[i]);
        if (i > 0 && std::strcmp(argv[i], "--automation") == 0) platformOptions.automation = true;
    }

    const ApplicationContext context = buildContextOnLargeStack();
    std::unique_ptr<DesktopPlatform> platform;
    std::filesystem::path dataDir;
    try {
        dataDir = resolveDataDirectory(context);
        platform = makeDesktopPlatform(platformOptions);
    } catch (const std::exception& e) {
        throw ExitWith(std::string("erreur lors du démarrage de l'application: ") + e.what());
    }

    // Held for the whole run: maintenance refuses to replace the data while another instance has it.
    std::unique_ptr<storage::DataFolderLock> instanceLock;
    try {
        instanceLock = std::make_unique<storage::DataFolderLock>(dataDir);
    } catch (const std::exception& e) {
        throw ExitWith(std::string("erreur lors du démarrage de l'application: ") + e.what());
    }

    // The services, in the order the page relies on them: database, dialogs, HTTP, then commands.
    storage::Database database({dataDir / storage::kDatabaseFileName, school::runSchoolOpenSequence, {}});
    Session session;
    school::HttpClient http(school::makeHostTransport(platformOptions.automation));
    Dispatcher* dispatcherOfRun = nullptr;
    // Before the program ends or starts again: nothing new is accepted, the writes already queued
    // finish (one waiting on a busy database gives up at its next attempt), the data folder is free.
    const auto closeForExit = [&] {
        if (dispatcherOfRun) dispatcherOfRun->stopAccepting();
        database.close();
        instanceLock->release();
    };
    CommandEnv env{database, session, platform->dialogs(), http, dataDir, [&] {
                       closeForExit();
                       platform->restart();
                   }};
    CommandTable table;
    registerAllCommands(table);
    WorkerPool readers;
    Dispatcher dispatcher(table, env, readers, [&](std::function<void()> w) { platform->postToMain(std::move(w)); });
    dispatcherOfRun = &dispatcher;

    const auto maintenance = options.startupHook
                                 ? options.startupHook
                                 : std::function<void()>([&] {
                                       storage::finalizePendingMaintenance(dataDir, [](const std::filesystem::path& live) {
                                           storage::Connection trial(live);
                                           trial.applySettings();
                                           school::runSchoolOpenSequence(trial);
                                       });
                                   });
    const auto hook = [&] {
        maintenance();
        // The page's first command opens the database: open it now, while the web view starts, once
        // the maintenance above has put the right file in place. A failure here is forgotten by the
        // database, and the page's command meets it again and shows it.
        readers.submit([&database] {
            try {
                database.open();
            } catch (const std::exception&) {
            }
        });
    };
    try {
        platform->run(
            context, hook,
            [&](const std::string& name, const Json& args, Dispatcher::Reply reply) {
                dispatcher.dispatch(name, args, std::move(reply));
            },
            // The new page starts at the sign-in screen: so does the session.
            [&] { session.signOut(); });
    } catch (const StartupHookFailed& e) {
        throw ExitWith(std::string("Failed to setup app: error encountered during setup hook: ") + e.what());
    } catch (const std::exception& e) {
        throw ExitWith(std::string("erreur lors du démarrage de l'application: ") + e.what());
    }

    // The window is closed; its dialogs closed with it.
    closeForExit();
    if (!readers.finish(kReadersGrace)) {
        // A read still running (a distant web site) has nothing to keep: end without waiting.
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(0);
    }
    return 0;
}

int host_main(int argc, char** argv, const HostOptions& options) {
    try {
        return run_host(argc, argv, options);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 101;
    }
}

int process_main(int argc, char** argv) {
    try {
        return host_main(argc, argv);
    } catch (...) {
        return 101;
    }
}

}  // namespace tavelune::shell
