#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "storage/database.hpp"

namespace tavelune::shell {

// Wrong secrets per account, whatever the path that checked them (sign-in, recovery, a director's
// approval of a new director account), counted together and kept in the database so that a pause
// outlives a restart. After kAttemptsBeforePause wrong secrets, every check of the account is refused
// for kFirstPause, doubled at each new pause up to kLongestPause; a right secret forgets it all.
//
// Only an existing account is counted: a name nobody holds cannot succeed, so it needs no count and
// cannot push out the counts of the others. The checks of one account run one at a time (a Turn holds
// it), so that five wrong secrets sent at once are five checks, not more.
class AttemptLimits {
public:
    using Clock = std::chrono::system_clock;

    static constexpr int kAttemptsBeforePause = 5;
    static constexpr std::chrono::seconds kFirstPause{60};
    static constexpr std::chrono::seconds kLongestPause{3600};

    // One check of one account's secret, holding that account until it ends. `username` as sign-in
    // reads it (surrounding blanks trimmed, A to Z in any case).
    class Turn {
    public:
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        // Throws "Trop de tentatives. Réessayez dans N secondes." while the account is paused.
        void requireAllowed();
        void failed();
        void succeeded();

    private:
        friend class AttemptLimits;
        Turn(AttemptLimits& limits, storage::Database& db, std::string username);
        AttemptLimits& limits_;
        storage::Database& db_;
        std::string username_;
        std::string key_;
    };

    Turn begin(storage::Database& db, std::string_view username);

    // The pause refusal without taking a turn (to tell it before a secret is even asked for).
    void requireAllowed(storage::Database& db, std::string_view username);

    // For tests: the time the pauses are measured against.
    void setClock(std::function<Clock::time_point()> now);

private:
    static std::string keyOf(std::string_view username);
    Clock::time_point now() const;
    void enter(const std::string& key);
    void leave(const std::string& key);
    void refuseWhilePaused(storage::Database& db, const std::string& username);

    // The accounts whose turn is taken, with how many turns hold or wait for each.
    struct Holders {
        bool taken = false;
        int count = 0;
    };
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, Holders, std::less<>> turns_;
    std::function<Clock::time_point()> now_;
};

}  // namespace tavelune::shell
