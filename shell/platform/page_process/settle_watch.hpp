// Decides, from how much of the page's thread each short interval used, when the page has just
// settled after a stretch of work: the moment to collect what that work left behind. Each stretch
// of work gets one collection at most, so a page left alone is left alone.
#pragma once

#include <chrono>

namespace tavelune::page_process {

class SettleWatch {
public:
    using Duration = std::chrono::microseconds;

    struct Limits {
        Duration interval;      // how often the page's thread is looked at
        Duration quietAtMost;   // an interval that used no more than this is a quiet one
        int quietIntervals;     // this many quiet intervals in a row: the page has settled
        Duration workAtLeast;   // the work since the last collection that makes one worth it
    };

    explicit SettleWatch(Limits limits) : limits_(limits) {}

    // Called once per interval with the time the page's thread used in it; true when the page
    // has settled after enough work. The caller then collects and calls collected().
    bool settledAfter(Duration used) {
        work_ += used;
        if (used > limits_.quietAtMost) {
            quiet_ = 0;
            return false;
        }
        ++quiet_;
        return quiet_ >= limits_.quietIntervals && work_ >= limits_.workAtLeast;
    }

    void collected() {
        work_ = Duration::zero();
        quiet_ = 0;
    }

    const Limits& limits() const { return limits_; }

private:
    Limits limits_;
    Duration work_{};
    int quiet_ = 0;
};

}  // namespace tavelune::page_process
