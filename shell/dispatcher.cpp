/*
 * Takes a call from the page by command name, checks its arguments, runs its handler where the
 * command asks, and replies with an Outcome. Calls refused early and Main commands are answered
 * directly; reads go through the worker pool and writes through the database's queue, and both
 * come back by postToMain_. Access is checked with the work itself, so the session counts as it is
 * when the handler starts, not when the call was queued. Waiting work refers to the dispatcher,
 * its environment and the command, which must outlive it.
 */
#include "shell/dispatcher.hpp"

#include <memory>
#include <string>
#include <type_traits>

#include "shell/json_text.hpp"
#include "storage/errors.hpp"
#include "storage/failure_texts.hpp"

namespace tavelune::shell {
namespace {

constexpr const char* kUnexpected = "Une erreur inattendue est survenue.";

// The work's answer, or its failure in French. Work that answers a string has written its JSON
// text itself.
template <class Work>
Outcome guarded(Work&& work) {
    try {
        // Without this branch a JSON text would convert to a JSON string and be encoded a second
        // time.
        if constexpr (std::is_same_v<decltype(work()), std::string>) {
            Outcome outcome{true, nullptr, {}};
            outcome.text = work();
            return outcome;
        } else {
            return {true, work(), {}};
        }
    } catch (...) {
        return failureOutcome(std::current_exception());
    }
}

// The page receives the answer as text (which a command may have written itself).
Outcome withText(Outcome outcome) {
    if (outcome.ok && outcome.text.empty()) outcome.text = writeAnswer(outcome.value);
    return outcome;
}

}  // namespace

// Rethrows the failure to get its type back. A null pointer, an exception outside std::exception
// and one without a user text end in the same general sentence.
Outcome failureOutcome(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        const std::string text = storage::userFailureText(e);
        return {false, nullptr, text.empty() ? kUnexpected : text};
    } catch (...) {
    }
    return {false, nullptr, kUnexpected};
}

Dispatcher::Dispatcher(const CommandTable& table, CommandEnv& env, WorkerPool& readers, PostToMain postToMain)
    : table_(table), env_(env), readers_(readers), postToMain_(std::move(postToMain)) {}

// Returns nothing: a refusal can reach the page only as an exception from the session, which the
// callers turn into a failed Outcome.
void Dispatcher::checkAccess(const Command& command) {
    switch (command.access) {
        case Access::Public: break;
        case Access::Account: env_.session.requireAccount(); break;
        case Access::SignedIn: env_.session.require(); break;
        case Access::Director: env_.session.requireDirector(); break;
    }
}

Json Dispatcher::write(const Command& command, const Json& args) {
    checkAccess(command);
    return command.handler(args, env_);
}

Outcome Dispatcher::runNow(const Command& command, const Json& args) {
    if (command.answersText) {
        return guarded([&] {
            checkAccess(command);
            return command.answersText(args, env_);
        });
    }
    if (command.runs != Runs::Write) {
        return guarded([&] {
            checkAccess(command);
            return command.handler(args, env_);
        });
    }
    Outcome written = guarded([&] { return env_.db.transaction([&](storage::Connection&) { return write(command, args); }); });
    if (!written.ok || !command.thenRead) return written;
    // The transaction is over by now, so a follow-up that fails is reported while the write stays
    // done.
    return guarded([&] { return command.thenRead(args, written.value, env_); });
}

void Dispatcher::answer(Reply reply, Outcome outcome) {
    // withText runs before the post, so a worker writes a long answer's JSON and the main thread
    // is spared that work.
    postToMain_([reply = std::move(reply), outcome = withText(std::move(outcome))] { reply(outcome); });
}

// The handler may run more than once when the database is busy: each attempt starts a new
// transaction, and only the last one's answer counts.
void Dispatcher::queueWrite(const Command& command, Json args, Reply reply) {
    struct Write {
        Json args;
        Json written;
        Reply reply;
    };
    // The work, its completion and the follow-up share this state. The arguments are read but not
    // moved out, because a repeated attempt needs them again.
    auto state = std::make_shared<Write>(Write{std::move(args), nullptr, std::move(reply)});
    try {
        env_.db.queueTransaction(
            [this, &command, state](storage::Connection&) { state->written = write(command, state->args); },
            [this, &command, state](std::exception_ptr failure) {
                if (failure) return answer(std::move(state->reply), failureOutcome(failure));
                if (!command.thenRead) return answer(std::move(state->reply), {true, std::move(state->written), {}});
                // The follow-up leaves the write queue for a reader, so that a save dialog waiting
                // for the user holds up no other write.
                readers_.submit([this, &command, state] {
                    answer(std::move(state->reply),
                           guarded([&] { return command.thenRead(state->args, state->written, env_); }));
                });
            });
    } catch (...) {
        answer(std::move(state->reply), failureOutcome(std::current_exception()));
    }
}

void Dispatcher::dispatch(const std::string& name, const Json& args, Reply reply) {
    if (!accepting_) {
        reply({false, nullptr, kClosing});
        return;
    }
    const Command* command = table_.find(name);
    if (!command) {
        reply({false, nullptr, "Command " + name + " not found"});
        return;
    }
    Json given = args.is_object() ? args : Json::object();
    // Composing comes first so that the rules compare and count the composed form: an e followed
    // by U+0301 counts as one character and matches é in a closed list.
    rule::composeTexts(given);
    if (std::string refusal = checkArguments(*command, given); !refusal.empty()) {
        reply({false, nullptr, refusal});
        return;
    }
    rule::dropNulCharacters(given);
    switch (command->runs) {
        case Runs::Main: reply(withText(runNow(*command, given))); return;
        case Runs::Write: queueWrite(*command, std::move(given), std::move(reply)); return;
        case Runs::Read:
            readers_.submit([this, command, given = std::move(given), reply = std::move(reply)]() mutable {
                answer(std::move(reply), runNow(*command, given));
            });
            return;
    }
}

}  // namespace tavelune::shell
