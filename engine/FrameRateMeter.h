// Frame rate over the last `capacity` frames: a ring of host-clock stamps, one per tick.
#pragma once

#include <cstdint>
#include <vector>

class FrameRateMeter {
public:
    // A clock returning a monotonic tick count; `secondsPerTick` converts it to seconds.
    using Clock = std::uint64_t (*)();

    explicit FrameRateMeter(unsigned capacity = 32);
    // A meter over a given clock (tests use a fake one).
    FrameRateMeter(Clock clock, double secondsPerTick, unsigned capacity = 32);

    // Clears the ring, newest and ticks to 0, and re-reads the timebase.
    void reset(unsigned capacity = 32);
    void tick();
    // (n - 1) / seconds between the oldest and newest stamp of the ring; 0 with fewer than 2.
    double framesPerSecond() const;

    unsigned capacity() const { return capacity_; }
    std::size_t size() const { return stamps_.size(); }
    std::uint64_t ticks() const { return ticks_; }

private:
    Clock clock_;
    double secondsPerTick_ = 1e-9;
    double fixedSecondsPerTick_ = 0.0;
    std::vector<std::uint64_t> stamps_;
    unsigned capacity_ = 32;
    int newest_ = 0;
    std::uint64_t ticks_ = 0;
};
