#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tavelune::shell {

// Large answers do not travel inside the bridge's reply, whose copy between the window's processes
// costs about 10 ms per megabyte: the reply carries a one-time ticket, and the program's code in
// the page's process asks for the text in one message (or, without that code, the page fetches it
// from the host's own scheme, which streams it in small pieces). A ticket is 32 random hex digits,
// answers once, and the oldest unfetched answers are dropped beyond a few (a page reloaded while
// its answers were on their way never asks for them).
class AnswerPickup {
public:
    static constexpr std::size_t kThresholdBytes = 64 * 1024;
    static constexpr std::size_t kMaxWaiting = 64;
    static constexpr std::chrono::seconds kMaxWait{60};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit AnswerPickup(Clock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}
    static constexpr std::string_view kReplyPrefix = "\x1f" "answer:";
    static constexpr std::string_view kPathPrefix = "/answers/";

    // Whether an answer of this size goes by ticket.
    static bool goesByTicket(std::size_t bytes) { return bytes >= kThresholdBytes; }

    // Keeps the text and answers the reply the page receives instead of it.
    std::string leave(std::shared_ptr<const std::string> text);

    // The text left under this scheme path ("/answers/<ticket>"), once; nothing for any other path.
    std::shared_ptr<const std::string> take(std::string_view path);

    // The text left under this ticket, once (asked for by the program's code in the page's process).
    std::shared_ptr<const std::string> takeTicket(std::string_view ticket);

private:
    struct Waiting {
        std::string ticket;
        std::shared_ptr<const std::string> text;
        std::chrono::steady_clock::time_point since;
    };
    Clock now_;
    std::mutex mutex_;
    std::deque<Waiting> waiting_;
};

}  // namespace tavelune::shell
