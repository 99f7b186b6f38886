/*
 * Turns the page's text into a PageMessage with the cheap checks first: size, then nesting in one
 * scan, then a parse, then the shape of the result.
 */
#include "shell/page_message.hpp"

namespace tavelune::shell {

bool nestsAtMost(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // One character after a backslash is passed over, so in "\\" the second backslash does
            // not hide the closing quote.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > limit) return false;
                break;
            case ']':
            // Stray closers may take depth below zero; such text is malformed, which the parse
            // finds.
            case '}': --depth; break;
            default: break;
        }
    }
    return true;
}

std::optional<PageMessage> readPageMessage(std::string_view text) {
    if (text.size() > kMaxPageMessageBytes || !nestsAtMost(text, kMaxPageMessageDepth)) return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which is not an object.
    nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    const auto name = message.find("name");
    if (name == message.end() || !name->is_string()) return std::nullopt;
    PageMessage out{name->get<std::string>(), nlohmann::json::object()};
    // Taken whatever its type: a null or a number reaches the caller as sent.
    if (const auto args = message.find("args"); args != message.end()) out.args = std::move(*args);
    return out;
}

}  // namespace tavelune::shell
