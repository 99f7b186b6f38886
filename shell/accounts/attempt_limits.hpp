#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tavelune::shell {

// Wrong passwords and wrong secret answers per account, in memory for the run. After
// kAttemptsBeforePause failures of one kind in a row, the account's sign-in and recovery are refused
// for a pause of kFirstPause, doubled at each new pause (up to kLongestPause); a success forgets it all.
class AttemptLimits {
public:
    using Clock = std::chrono::steady_clock;
    enum class Kind { Password, SecretAnswer };

    static constexpr int kAttemptsBeforePause = 5;
    static constexpr std::chrono::seconds kFirstPause{60};
    static constexpr std::chrono::seconds kLongestPause{3600};
    static constexpr std::size_t kMostAccountsTracked = 10000;

    // Throws "Trop de tentatives. Réessayez dans N secondes." while the account is paused.
    void requireAllowed(std::string_view username);
    void failed(std::string_view username, Kind kind);
    void succeeded(std::string_view username);

    // For tests: the time the pauses are measured against.
    void setClock(std::function<Clock::time_point()> now);

private:
    struct Account {
        int wrongPasswords = 0;
        int wrongAnswers = 0;
        int pauses = 0;
        Clock::time_point pausedUntil{};
    };
    static std::string keyOf(std::string_view username);
    Clock::time_point now() const;

    std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    std::function<Clock::time_point()> now_;
};

}  // namespace tavelune::shell
