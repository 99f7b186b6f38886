#include "shell/dispatcher.hpp"

#include "storage/errors.hpp"
#include "storage/failure_texts.hpp"

namespace tavelune::shell {

Dispatcher::Dispatcher(const CommandTable& table, CommandEnv& env, WorkerPool& workers, PostToMain postToMain)
    : table_(table), env_(env), workers_(workers), postToMain_(std::move(postToMain)) {}

Outcome Dispatcher::runNow(const Command& command, const Json& args) {
    try {
        switch (command.access) {
            case Access::Public: break;
            case Access::SignedIn: env_.session.require(); break;
            case Access::Director: env_.session.requireDirector(); break;
        }
        Json written = command.handler(args, env_);
        if (command.thenRead) return {true, command.thenRead(args, written, env_), {}};
        return {true, std::move(written), {}};
    } catch (const std::exception& e) {
        const std::string text = storage::userFailureText(e);
        return {false, nullptr, text.empty() ? "Une erreur inattendue est survenue." : text};
    } catch (...) {
        return {false, nullptr, "Une erreur inattendue est survenue."};
    }
}

void Dispatcher::dispatch(const std::string& name, const Json& args, Reply reply) {
    const Command* command = table_.find(name);
    if (!command) {
        reply({false, nullptr, "Command " + name + " not found"});
        return;
    }
    const Json given = args.is_object() ? args : Json::object();
    if (std::string refusal = checkArguments(*command, given); !refusal.empty()) {
        reply({false, nullptr, refusal});
        return;
    }
    if (command->runs == Runs::Main) {
        reply(runNow(*command, given));
        return;
    }
    workers_.submit([this, command, given, reply = std::move(reply)]() mutable {
        Outcome outcome = runNow(*command, given);
        postToMain_([reply = std::move(reply), outcome = std::move(outcome)] { reply(outcome); });
    });
}

}  // namespace tavelune::shell
