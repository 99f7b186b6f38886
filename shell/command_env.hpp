#pragma once
#include <filesystem>
#include <functional>

#include "shell/dialogs.hpp"
#include "shell/session.hpp"
#include "storage/database.hpp"

namespace tavelune::school {
class HttpClient;
}

namespace tavelune::shell {

// What a command handler may use. Everything is owned by the host and outlives every command.
struct CommandEnv {
    storage::Database& db;
    Session& session;
    Dialogs& dialogs;
    school::HttpClient& http;
    std::filesystem::path dataDir;
    // Closes the database, then starts the program again; never returns.
    std::function<void()> restartApplication;
};

}  // namespace tavelune::shell
