#include "shell/answer_pickup.hpp"

#include "shell/accounts/password_hash.hpp"

namespace tavelune::shell {

std::string AnswerPickup::leave(std::shared_ptr<const std::string> text) {
    std::string ticket = newSalt();
    std::lock_guard lock(mutex_);
    if (waiting_.size() >= kMaxWaiting) waiting_.pop_front();
    waiting_.push_back({ticket, std::move(text)});
    return std::string(kReplyPrefix) + ticket;
}

std::shared_ptr<const std::string> AnswerPickup::take(std::string_view path) {
    if (!path.starts_with(kPathPrefix)) return nullptr;
    const std::string_view ticket = path.substr(kPathPrefix.size());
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
