#include "shell/accounts/attempt_limits.hpp"

#include <algorithm>

#include "shell/text/page_text.hpp"
#include "storage/errors.hpp"

namespace tavelune::shell {

// Usernames compare ignoring the case of A to Z, as the users table's collation does.
std::string AttemptLimits::keyOf(std::string_view username) {
    std::string key = trimBlanks(username);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return key;
}

AttemptLimits::Clock::time_point AttemptLimits::now() const { return now_ ? now_() : Clock::now(); }

void AttemptLimits::setClock(std::function<Clock::time_point()> now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
}

void AttemptLimits::requireAllowed(std::string_view username) {
    std::lock_guard lock(mutex_);
    const auto found = accounts_.find(keyOf(username));
    if (found == accounts_.end()) return;
    const auto left = found->second.pausedUntil - now();
    if (left <= Clock::duration::zero()) return;
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
    throw AppError("Trop de tentatives. Réessayez dans " + std::to_string(seconds) + " secondes.");
}

void AttemptLimits::failed(std::string_view username, Kind kind) {
    std::lock_guard lock(mutex_);
    // Names nobody holds must not grow the table without end: past the cap, forget the unpaused ones.
    if (accounts_.size() >= kMostAccountsTracked) {
        std::erase_if(accounts_, [&](const auto& entry) { return entry.second.pausedUntil <= now(); });
    }
    Account& account = accounts_[keyOf(username)];
    int& inARow = kind == Kind::Password ? account.wrongPasswords : account.wrongAnswers;
    if (++inARow < kAttemptsBeforePause) return;
    account.wrongPasswords = 0;
    account.wrongAnswers = 0;
    const auto pause = std::min<std::chrono::seconds>(kFirstPause * (1LL << std::min(account.pauses, 10)), kLongestPause);
    ++account.pauses;
    account.pausedUntil = now() + pause;
}

void AttemptLimits::succeeded(std::string_view username) {
    std::lock_guard lock(mutex_);
    accounts_.erase(keyOf(username));
}

}  // namespace tavelune::shell
