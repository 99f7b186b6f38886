/*
 * Drives SettleWatch with made-up interval times, so no clock or page is needed. Each case is a
 * row of times and the string of marks expected, one mark per interval.
 */
#include "shell/platform/page_process/settle_watch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelune::page_process {
namespace {

using namespace std::chrono_literals;

// Four quiet intervals keep the rows short; the page's own watcher asks for eight.
constexpr SettleWatch::Limits kLimits{.interval = 125ms, .quietAtMost = 5ms, .quietIntervals = 4, .workAtLeast = 100ms};

// Feeds the time used in each interval (in ms) and writes where a collection comes: "c" for a
// collection, "." for none.
std::string collections(const std::vector<int>& usedMs) {
    SettleWatch watch(kLimits);
    std::string marks;
    for (int used : usedMs) {
        const bool now = watch.settledAfter(std::chrono::milliseconds(used));
        // Resets the work and the quiet count, as the real caller does; without it the next quiet
        // interval would report again.
        if (now) watch.collected();
        marks += now ? 'c' : '.';
    }
    return marks;
}

TEST(SettleWatch, CollectsOnceWhenThePageSettlesAfterWork) {
    struct Case {
        const char* what;
        std::vector<int> usedMs;
        const char* expected;
    };
    // In the first row 80 + 40 = 120 ms passes the 100 ms needed, and the fourth zero brings the
    // "c". In the fifth, 60 ms is too little at the first quiet spell, but the 50 ms added later
    // makes 110.
    const std::vector<Case> cases = {
        {"work, then four quiet intervals", {80, 40, 0, 0, 0, 0, 0}, ".....c."},
        {"work that never stops", {100, 100, 100, 100}, "...."},
        {"three quiet intervals between work are not settling", {150, 0, 0, 0, 150, 0, 0, 0, 0}, "........c"},
        {"too little work is not worth a collection", {60, 30, 0, 0, 0, 0, 0}, "......."},
        {"little work piling up across quiet spells counts", {60, 0, 0, 0, 0, 50, 0, 0, 0, 0}, ".........c"},
        {"quiet intervals may use a little", {300, 5, 4, 0, 0, 0}, "....c."},
        {"each stretch of work gets its own collection", {300, 0, 0, 0, 0, 0, 300, 0, 0, 0, 0}, "....c.....c"},
        {"a page left alone is left alone", {0, 0, 0, 0, 0, 0}, "......"},
    };
    for (const Case& c : cases) EXPECT_EQ(collections(c.usedMs), c.expected) << c.what;
}

}  // namespace
}  // namespace tavelune::page_process
