// A timer source for the throttles whose time moves only when a test advances it:
// timers due within the advance fire in time order, each at its own moment.
#pragma once

#include "foundation/DispatchUtility.h"

#include <cstdint>
#include <map>
#include <utility>

namespace testing_support {

class FakeTimerSource : public foundation::TimerSource {
public:
    std::uint64_t schedule(double seconds, foundation::Block block) override {
        timers_[++next_] = {now_ + seconds, std::move(block)};
        return next_;
    }
    void cancel(std::uint64_t id) override { timers_.erase(id); }
    void advance(double seconds) {
        const double target = now_ + seconds;
        for (;;) {
            auto due = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->second.first <= target && (due == timers_.end() || it->second.first < due->second.first))
                    due = it;
            if (due == timers_.end()) break;
            now_ = due->second.first;
            foundation::Block block = std::move(due->second.second);
            timers_.erase(due);
            block();
        }
        now_ = target;
    }
    double now() const { return now_; }
    std::size_t pending() const { return timers_.size(); }

private:
    double now_ = 0;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, std::pair<double, foundation::Block>> timers_;
};

}  // namespace testing_support
