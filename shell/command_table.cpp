/*
 * Holds the commands by name and checks a call's arguments before a handler may run. Registration
 * throws on an inconsistent or repeated command, so such a mistake shows when the table is built.
 * checkArguments follows the command's own list in order and stops at the first refusal, testing
 * presence, then null, then JSON type, then the rule. Type refusals are worded in English here,
 * while a rule's refusal is passed on as it stands.
 */
#include "shell/command_table.hpp"

#include <cmath>
#include <stdexcept>

namespace tavelune::shell {
namespace {

// A value as a refusal repeats it: its JSON text cut to the length a refusal may repeat.
std::string shortDump(const Json& value) {
    const std::string text = value.dump();
    // The dump counts its two JSON quotes, so a plain text of 78 characters is the longest shown
    // whole.
    if (rule::characterCount(text) <= rule::kQuotedLength) return text;
    return rule::quotedInput(text);
}

// How a value is named in a refusal, in the words the page's bridge has always used.
std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case Json::value_t::string: return "string " + shortDump(value);
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

const char* expected(ArgType type) {
    switch (type) {
        case ArgType::String: return "a string";
        case ArgType::Integer: return "an integer";
        case ArgType::Number: return "a number";
        case ArgType::Boolean: return "a boolean";
        case ArgType::Object: return "a map";
        case ArgType::Array: return "a sequence";
        case ArgType::Any: return "any value";
    }
    return "a value";
}

// A whole number that an int64 holds exactly (1e300 and NaN are not integers here).
bool isWholeInteger(const Json& value) {
    if (value.is_number_integer()) return true;
    if (!value.is_number_float()) return false;
    const double number = value.get<double>();
    // The bound is 2^53, up to which a double holds whole numbers without gaps. So 3.0 passes as
    // an integer, while 2.5 and 1e300 do not.
    return std::isfinite(number) && std::floor(number) == number && number >= -9.007199254740992e15 &&
           number <= 9.007199254740992e15;
}

bool fits(ArgType type, const Json& value) {
    switch (type) {
        case ArgType::String: return value.is_string();
        case ArgType::Integer: return isWholeInteger(value);
        case ArgType::Number: return value.is_number();
        case ArgType::Boolean: return value.is_boolean();
        case ArgType::Object: return value.is_object();
        case ArgType::Array: return value.is_array();
        case ArgType::Any: return true;
    }
    return false;
}

}  // namespace

void CommandTable::add(Command command) {
    const std::string name = command.name;
    // The two negations are equal when both handlers are set or both are missing, so exactly one
    // handler passes.
    if (!command.handler == !command.answersText || (command.answersText && command.runs != Runs::Read)) {
        throw std::logic_error("command needs one handler, a text one only for a read: " + name);
    }
    if (!commands_.emplace(name, std::move(command)).second) {
        throw std::logic_error("command registered twice: " + name);
    }
}

// The pointer stays valid while the table lives: a std::map does not move its entries when others
// are added, and the table removes none.
const Command* CommandTable::find(std::string_view name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : commands_) out.push_back(name);
    return out;
}

std::string checkArguments(const Command& command, const Json& args) {
    const auto refuse = [&](const std::string& key, const std::string& reason) {
        return "invalid args `" + key + "` for command `" + command.name + "`: " + reason;
    };
    for (const auto& spec : command.args) {
        const bool present = args.is_object() && args.contains(spec.key);
        // Null for an argument that is not nullable counts as missing when the argument is
        // optional. When it is required, null goes on to the type check, which for a text answers
        // "invalid type: null, expected a string".
        if (!present || (args.at(spec.key).is_null() && !spec.nullable)) {
            if (spec.optional) continue;
            if (!present) return refuse(spec.key, "command " + command.name + " missing required key " + spec.key);
        }
        const Json& value = args.at(spec.key);
        if (value.is_null() && spec.nullable) continue;
        if (!fits(spec.type, value)) {
            return refuse(spec.key, "invalid type: " + describe(value) + ", expected " + expected(spec.type));
        }
        // The default rule is built once, on first use, and shared by later calls.
        static const ArgRule anyTexts = rule::anyTexts();
        if (std::string refusal = (spec.rule ? spec.rule : anyTexts)(value); !refusal.empty()) return refusal;
    }
    return {};
}

}  // namespace tavelune::shell
