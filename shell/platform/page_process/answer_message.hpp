#pragma once

#include <string_view>

// Shared by the window and the program's code in the page's process: the message that asks the
// window for the text of a large answer by its ticket. Its reply carries the text's bytes ("ay"),
// or no parameters when the window holds no answer under that ticket.
namespace tavelune::page_process {

inline constexpr const char* kTakeAnswerMessage = "tavelune.take-answer";

// Whether `uri` is a document of the page's own origin (its origin is given to the page's process
// at its start).
inline bool isOfOrigin(const char* uri, const char* origin) {
    if (!uri || !origin) return false;
    const std::string_view u(uri), o(origin);
    if (o.empty() || !u.starts_with(o)) return false;
    const std::string_view rest = u.substr(o.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace tavelune::page_process
