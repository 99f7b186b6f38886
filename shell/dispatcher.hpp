#pragma once
#include <functional>
#include <string>

#include "shell/command_env.hpp"
#include "shell/command_table.hpp"
#include "shell/worker_pool.hpp"

namespace tavelune::shell {

struct Outcome {
    bool ok = false;
    Json value;         // the answer when ok
    std::string error;  // the French text otherwise
};

// Carries one page request to its command: checks the name, the arguments and the session, runs
// the handler where the table says, and answers on the main thread.
class Dispatcher {
public:
    using Reply = std::function<void(const Outcome&)>;
    using PostToMain = std::function<void(std::function<void()>)>;

    Dispatcher(const CommandTable& table, CommandEnv& env, WorkerPool& workers, PostToMain postToMain);

    // Called on the main thread; `reply` is called exactly once, on the main thread.
    void dispatch(const std::string& name, const Json& args, Reply reply);

    // The checks and the handler, on the calling thread.
    Outcome runNow(const Command& command, const Json& args);

private:
    const CommandTable& table_;
    CommandEnv& env_;
    WorkerPool& workers_;
    PostToMain postToMain_;
};

}  // namespace tavelune::shell
