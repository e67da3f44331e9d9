/*
 * Reads seconds from a replaceable source or the steady clock, and forwards animation ticks to a
 * callback.
 */
#include "ui/Clock.h"

#include <chrono>
#include <mutex>

namespace ui {

namespace {
std::mutex gClockMutex;
std::function<double()> gSource;
}  // namespace

double MediaClock::now() {
    {
        // The source runs under this lock, which is not recursive, so it must not call now() or
        // setSource().
        std::lock_guard lock(gClockMutex);
        if (gSource) return gSource();
    }
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

void MediaClock::setSource(std::function<double()> source) {
    std::lock_guard lock(gClockMutex);
    gSource = std::move(source);
}

DisplayLink::DisplayLink(std::function<void()> block, QObject* parent)
    : QAbstractAnimation(parent), block_(std::move(block)) {}

void DisplayLink::updateCurrentTime(int) {
    if (block_) block_();
}

}  // namespace ui
