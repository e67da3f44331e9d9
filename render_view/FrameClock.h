// The time source and the frame tickers of the render view. A ticker calls its block on the main
// thread once every `frameInterval` display refreshes while it runs. The app drives tickers from
// a precise QTimer (widgets/QtFrameClock); headless use and tests use ManualFrameClock, whose time
// moves only when told to, so every tick is reproducible.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace render_view {

class FrameTicker {
public:
    virtual ~FrameTicker() = default;
    // Starts ticking (again) every `frameInterval` refreshes (at least 1).
    virtual void start(int frameInterval) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

class FrameClock {
public:
    virtual ~FrameClock() = default;
    // Seconds on a monotonic clock (main thread).
    virtual double now() const = 0;
    // A stopped ticker that calls `tick` on the main thread.
    virtual std::unique_ptr<FrameTicker> makeTicker(std::function<void()> tick) = 0;
};

// A clock whose time only moves by advance(); the running tickers fire as refreshes pass, at
// `refreshRate` refreshes a second. Main thread only.
class ManualFrameClock : public FrameClock {
public:
    explicit ManualFrameClock(double refreshRate = 60.0) : refreshRate_(refreshRate) {}
    double now() const override { return now_; }
    std::unique_ptr<FrameTicker> makeTicker(std::function<void()> tick) override;

    // Moves time on by `seconds`, one refresh at a time, firing each running ticker whose interval
    // has come round.
    void advance(double seconds);
    // How many tickers run now.
    int runningTickers() const;

    struct Entry;

private:
    double refreshRate_;
    double now_ = 0.0;
    double pending_ = 0.0;
    long refresh_ = 0;
    std::shared_ptr<std::vector<std::weak_ptr<Entry>>> entries_ =
        std::make_shared<std::vector<std::weak_ptr<Entry>>>();
};

}  // namespace render_view
