#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/arg_rules.hpp"

namespace tavelune::shell {

using Json = nlohmann::json;
struct CommandEnv;

// Who may call a command: anyone (start-up, sign-in, account creation, recovery); a signed-in user
// whose profile may still be incomplete (the profile itself, sign-out, the start-up refresh); a
// signed-in user with a completed profile; or the director only (with a completed profile).
enum class Access { Public, Account, SignedIn, Director };

// Where the handler runs. `Main`: quick work without data (sign-out), on the main thread.
// `Read`: lists, documents, dialogs and the network, apart from the writer, never behind a write.
// `Write`: takes its place on the write queue the moment it is dispatched, so that its checks and
// its writes run in call order across the whole interface.
enum class Runs { Main, Read, Write };

enum class ArgType { String, Integer, Number, Boolean, Object, Array, Any };

// One argument a command reads. A missing key is refused unless `optional`; null is refused
// unless `nullable`. The handler never runs with an argument of the wrong type, nor with a value its
// rule refuses (a text without a rule of its own is held to rule::kNoteLength characters).
struct ArgSpec {
    std::string key;
    ArgType type = ArgType::Any;
    bool optional = false;
    bool nullable = false;
    ArgRule rule = nullptr;

    ArgSpec with(ArgRule check) const {
        ArgSpec spec = *this;
        spec.rule = std::move(check);
        return spec;
    }
};

namespace arg {
inline ArgSpec text(std::string key) { return {std::move(key), ArgType::String}; }
inline ArgSpec integer(std::string key) { return {std::move(key), ArgType::Integer}; }
inline ArgSpec number(std::string key) { return {std::move(key), ArgType::Number}; }
inline ArgSpec boolean(std::string key) { return {std::move(key), ArgType::Boolean}; }
inline ArgSpec object(std::string key) { return {std::move(key), ArgType::Object}; }
inline ArgSpec array(std::string key) { return {std::move(key), ArgType::Array}; }
inline ArgSpec any(std::string key) { return {std::move(key), ArgType::Any, false, true}; }
inline ArgSpec optional(ArgSpec spec) {
    spec.optional = true;
    spec.nullable = true;
    return spec;
}
inline ArgSpec nullable(ArgSpec spec) {
    spec.nullable = true;
    return spec;
}
// A name or a label: a text of at most rule::kNameLength characters, named `label` in a refusal.
inline ArgSpec name(std::string key, std::string label) {
    return text(std::move(key)).with(rule::text(std::move(label), rule::kNameLength));
}
}  // namespace arg

// A handler answers a JSON value or throws an AppError whose text the page shows as it stands.
using Handler = std::function<Json(const Json& args, CommandEnv& env)>;
// What a writing command does once its write is done, outside the write queue (a document and its
// save dialog): it receives the write's answer and answers the page.
using FollowUp = std::function<Json(const Json& args, const Json& written, CommandEnv& env)>;

// A reading command whose answer is so long that it writes it as JSON text itself, straight from
// the rows, instead of building it as JSON values first.
using TextHandler = std::function<std::string(const Json& args, CommandEnv& env)>;

struct Command {
    std::string name;  // module.operation
    Access access = Access::SignedIn;
    Runs runs = Runs::Read;
    std::vector<ArgSpec> args;
    Handler handler;
    FollowUp thenRead = nullptr;  // only for Runs::Write
    TextHandler answersText = nullptr;  // only for Runs::Read, in place of `handler`
};

// The only way in from the page: a command that is not in the table does not exist.
class CommandTable {
public:
    void add(Command command);
    const Command* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

// Checks the arguments against the command's list; returns the refusal text, or empty when they fit.
std::string checkArguments(const Command& command, const Json& args);

// Every command of the program.
void registerAllCommands(CommandTable& table);

}  // namespace tavelune::shell
