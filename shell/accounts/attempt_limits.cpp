/*
 * Counts wrong secrets in the sign_in_attempts table and makes the checks of one account wait for
 * each other. A caller takes a Turn with begin(), calls requireAllowed(), checks the secret and
 * then reports failed() or succeeded() while it still holds the Turn. The mutex protects only the
 * turns and the clock in memory. The held Turn is what keeps the read and the write in failed()
 * from mixing with another check of that account through the same object.
 */
#include "shell/accounts/attempt_limits.hpp"

#include <algorithm>

#include "shell/text/page_text.hpp"
#include "storage/errors.hpp"

namespace tavelune::shell {
namespace {

using storage::Json;

std::int64_t millisecondsOf(AttemptLimits::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// A missing row or column reads as 0, so failed() needs no special case for an account's first
// wrong secret.
std::int64_t integerOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    return found != row.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

}  // namespace

// Usernames compare ignoring the case of A to Z, as the users table's collation does.
std::string AttemptLimits::keyOf(std::string_view username) {
    std::string key = trimBlanks(username);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return key;
}

// Takes the mutex itself, so it must not be called with the mutex held. A clock given to
// setClock() runs under that lock and must not call back into this object.
AttemptLimits::Clock::time_point AttemptLimits::now() const {
    std::lock_guard lock(mutex_);
    return now_ ? now_() : Clock::now();
}

void AttemptLimits::setClock(std::function<Clock::time_point()> now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
}

void AttemptLimits::enter(const std::string& key) {
    std::unique_lock lock(mutex_);
    Holders& holders = turns_[key];
    // Counted before waiting, so leave() cannot erase the entry while this thread still refers to
    // it. Other insertions do not move it, as std::map keeps its nodes in place.
    ++holders.count;
    released_.wait(lock, [&] { return !holders.taken; });
    holders.taken = true;
}

void AttemptLimits::leave(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        const auto found = turns_.find(key);
        found->second.taken = false;
        if (--found->second.count == 0) turns_.erase(found);
    }
    // All accounts share one condition variable, so waking a single thread could pick one that
    // waits for another account.
    released_.notify_all();
}

AttemptLimits::Turn AttemptLimits::begin(storage::Database& db, std::string_view username) {
    return Turn(*this, db, trimBlanks(username));
}

// A clock set back cannot lengthen a pause beyond its own length.
void AttemptLimits::refuseWhilePaused(storage::Database& db, const std::string& username) {
    const Json row = db.selectOne("SELECT paused_until_ms, pause_seconds FROM sign_in_attempts WHERE username = $1",
                                  Json::array({username}));
    if (row.is_null()) return;
    // With a pause of 60 seconds and a clock set back one hour, the difference could reach
    // 3,660,000 ms; the minimum brings it down to 60,000.
    const std::int64_t left =
        std::min(integerOf(row, "paused_until_ms") - millisecondsOf(now()), integerOf(row, "pause_seconds") * 1000);
    if (left <= 0) return;
    // Rounds up, so 1 ms left is told as 1 second and not as 0.
    const std::int64_t seconds = (left + 999) / 1000;
    throw AppError("Trop de tentatives. Réessayez dans " + std::to_string(seconds) + " secondes.");
}

void AttemptLimits::requireAllowed(storage::Database& db, std::string_view username) {
    refuseWhilePaused(db, trimBlanks(username));
}

AttemptLimits::Turn::Turn(AttemptLimits& limits, storage::Database& db, std::string username)
    : limits_(limits), db_(db), username_(std::move(username)), key_(keyOf(username_)) {
    limits_.enter(key_);
}

AttemptLimits::Turn::~Turn() { limits_.leave(key_); }

void AttemptLimits::Turn::requireAllowed() { limits_.refuseWhilePaused(db_, username_); }

void AttemptLimits::Turn::failed() {
    const Json row = db_.selectOne("SELECT failures, pauses FROM sign_in_attempts WHERE username = $1",
                                   Json::array({username_}));
    std::int64_t failures = integerOf(row, "failures") + 1;
    std::int64_t pauses = integerOf(row, "pauses");
    std::int64_t pausedUntil = 0;
    std::int64_t pauseSeconds = 0;
    if (failures >= kAttemptsBeforePause) {
        // The pauses last 60, 120, 240, 480, 960 and 1920 seconds; the seventh would be 3840 and
        // is cut to 3600. Limiting the shift to 10 keeps it from overflowing as pauses add up.
        pauseSeconds = std::min<std::int64_t>(kFirstPause.count() << std::min<std::int64_t>(pauses, 10),
                                              kLongestPause.count());
        pausedUntil = millisecondsOf(limits_.now()) + pauseSeconds * 1000;
        // Five more wrong secrets are needed for the next pause, but the number of pauses stays,
        // so that one is longer.
        failures = 0;
        ++pauses;
    }
    db_.execute(
        "INSERT INTO sign_in_attempts (username, failures, pauses, paused_until_ms, pause_seconds) "
        "VALUES ($1,$2,$3,$4,$5) ON CONFLICT(username) DO UPDATE SET failures=excluded.failures, "
        "pauses=excluded.pauses, paused_until_ms=excluded.paused_until_ms, pause_seconds=excluded.pause_seconds",
        Json::array({username_, failures, pauses, pausedUntil, pauseSeconds}));
}

void AttemptLimits::Turn::succeeded() {
    const Json name = Json::array({username_});
    // Looks first, so the usual right secret with nothing counted writes nothing to the database.
    if (db_.selectOne("SELECT 1 AS counted FROM sign_in_attempts WHERE username = $1", name).is_null()) return;
    db_.execute("DELETE FROM sign_in_attempts WHERE username = $1", name);
}

}  // namespace tavelune::shell
