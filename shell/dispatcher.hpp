#pragma once
#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "shell/command_env.hpp"
#include "shell/command_table.hpp"
#include "shell/worker_pool.hpp"

namespace tavelune::shell {

inline constexpr const char* kClosing = "L’application se ferme : la demande n’a pas été traitée.";

struct Outcome {
    Outcome() = default;
    Outcome(bool ok, Json value, std::string error) : ok(ok), value(std::move(value)), error(std::move(error)) {}

    bool ok = false;
    Json value;         // the answer when ok
    std::string error;  // the French text otherwise
    std::string text;   // the answer written as JSON, where the command ran (off the main thread
                        // for reads and writes, so a large list is not serialised in the window's)
};

// Carries one page request to its command: checks the name and the arguments, then runs it where
// the table says and answers on the main thread.
// - `Write`: takes its place on the write queue at once, in call order across the whole interface;
//   the session check and the handler run there, as one transaction, so no later write overtakes
//   it. Its follow-up (a document and its dialog) then runs among the readers, outside the queue.
// - `Read`: among the readers, never behind a queued write.
// - `Main`: at once, on the main thread.
class Dispatcher {
public:
    using Reply = std::function<void(const Outcome&)>;
    using PostToMain = std::function<void(std::function<void()>)>;

    Dispatcher(const CommandTable& table, CommandEnv& env, WorkerPool& readers, PostToMain postToMain);

    // Called on the main thread; `reply` is called exactly once, on the main thread.
    void dispatch(const std::string& name, const Json& args, Reply reply);

    // The session check, the handler and its follow-up, on the calling thread (a writing command's
    // handler still in its place on the write queue, inside one transaction).
    Outcome runNow(const Command& command, const Json& args);

    // From now on every request is refused with kClosing; what was accepted before still runs.
    void stopAccepting() { accepting_ = false; }

private:
    void checkAccess(const Command& command);
    Json write(const Command& command, const Json& args);
    void queueWrite(const Command& command, Json args, Reply reply);
    void answer(Reply reply, Outcome outcome);

    const CommandTable& table_;
    CommandEnv& env_;
    WorkerPool& readers_;
    PostToMain postToMain_;
    std::atomic<bool> accepting_ = true;
};

// The French text of a failure, or the fallback when it carries none.
Outcome failureOutcome(std::exception_ptr failure);

}  // namespace tavelune::shell
