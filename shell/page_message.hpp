#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavelune::shell {

inline constexpr std::size_t kMaxPageMessageBytes = 16 * 1024 * 1024;
inline constexpr int kMaxPageMessageDepth = 64;
inline constexpr const char* kInvalidRequest = "Requête invalide.";

// One request of the page: {"name": "<command>", "args": {…}}.
struct PageMessage {
    std::string name;
    nlohmann::json args;  // an object when the page sent none
};

// Reads the page's message, or nothing (the page is answered kInvalidRequest and nothing runs)
// when it is larger than kMaxPageMessageBytes, nests arrays and objects deeper than
// kMaxPageMessageDepth levels (the message itself is the first), is not JSON, or has no name.
// The depth is measured before anything is parsed, without recursion.
std::optional<PageMessage> readPageMessage(std::string_view text);

// Whether arrays and objects in the JSON text nest at most `limit` levels deep.
bool nestsAtMost(std::string_view text, int limit);

}  // namespace tavelune::shell
