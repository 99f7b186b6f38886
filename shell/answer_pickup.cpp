/*
 * Holds large answers under one-time tickets: leave queues a text and returns its ticket, and take
 * strips the path prefix before takeTicket hands the text over and forgets it. The mutex guards
 * the queue.
 */
#include "shell/answer_pickup.hpp"

#include "shell/accounts/password_hash.hpp"

namespace tavelune::shell {

std::string AnswerPickup::leave(std::shared_ptr<const std::string> text) {
    std::string ticket = newSalt();
    const auto now = now_();
    std::lock_guard lock(mutex_);
    // Entries are appended, so the front is the oldest. Stopping below kMaxWaiting leaves room for
    // the new one.
    while (!waiting_.empty() && (waiting_.size() >= kMaxWaiting || now - waiting_.front().since > kMaxWait)) {
        waiting_.pop_front();
    }
    waiting_.push_back({ticket, std::move(text), now});
    return std::string(kReplyPrefix) + ticket;
}

std::shared_ptr<const std::string> AnswerPickup::take(std::string_view path) {
    if (!path.starts_with(kPathPrefix)) return nullptr;
    return takeTicket(path.substr(kPathPrefix.size()));
}

std::shared_ptr<const std::string> AnswerPickup::takeTicket(std::string_view ticket) {
    std::lock_guard lock(mutex_);
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->ticket != ticket) continue;
        auto text = std::move(it->text);
        waiting_.erase(it);
        return text;
    }
    return nullptr;
}

}  // namespace tavelune::shell
