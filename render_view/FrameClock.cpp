/*
 * Cuts the time given to advance() into whole refresh periods, each of which moves the clock and
 * fires the tickers that are due. A ticker and the clock share one entry, owned by the ticker and
 * watched weakly by the clock, so a destroyed ticker drops out.
 */
#include "render_view/FrameClock.h"

#include <algorithm>

namespace render_view {

struct ManualFrameClock::Entry {
    std::function<void()> tick;
    int interval = 1;
    bool running = false;
    long startRefresh = 0;
};

namespace {

class ManualTicker : public FrameTicker {
public:
    ManualTicker(std::shared_ptr<ManualFrameClock::Entry> entry, const long* refresh)
        : entry_(std::move(entry)), refresh_(refresh) {}
    void start(int frameInterval) override {
        entry_->interval = std::max(1, frameInterval);
        entry_->running = true;
        entry_->startRefresh = *refresh_;
    }
    void stop() override { entry_->running = false; }
    bool isRunning() const override { return entry_->running; }

private:
    std::shared_ptr<ManualFrameClock::Entry> entry_;
    // Points into the clock, which must outlive its tickers.
    const long* refresh_;
};

}  // namespace

std::unique_ptr<FrameTicker> ManualFrameClock::makeTicker(std::function<void()> tick) {
    auto entry = std::make_shared<Entry>();
    entry->tick = std::move(tick);
    entries_->push_back(entry);
    return std::make_unique<ManualTicker>(entry, &refresh_);
}

void ManualFrameClock::advance(double seconds) {
    const double period = 1.0 / refreshRate_;
    pending_ += seconds;
    // The tolerance keeps rounding from delaying a refresh. The remainder carries over: at 60 Hz,
    // advance(0.025) passes one refresh and leaves about 0.0083.
    while (pending_ + 1e-9 >= period) {
        pending_ -= period;
        now_ += period;
        ++refresh_;
        // A tick may start or stop tickers: walk a copy of the live entries.
        std::vector<std::shared_ptr<Entry>> live;
        // The locked entry keeps a block alive while it runs, even if it destroys its own ticker.
        for (const auto& weak : *entries_)
            if (auto entry = weak.lock()) live.push_back(entry);
        entries_->assign(live.begin(), live.end());
        for (const auto& entry : live) {
            // Counted from start(): started at refresh 10 with interval 3, it fires at 13 and 16.
            if (entry->running && (refresh_ - entry->startRefresh) % entry->interval == 0 && entry->tick)
                entry->tick();
        }
    }
}

int ManualFrameClock::runningTickers() const {
    int count = 0;
    for (const auto& weak : *entries_)
        if (auto entry = weak.lock(); entry && entry->running) ++count;
    return count;
}

}  // namespace render_view
