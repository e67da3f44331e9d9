// The media clock every timed view reads, and the display link (a per-frame callback).
//
// Both follow Qt's animation timer: the display link is an endless QAbstractAnimation, so it is
// stepped by whatever drives Qt's animations (the screen's refresh in the app, a fake
// QAnimationDriver in tests). The media clock answers seconds since an arbitrary start; a test
// replaces its source with the fake time.
#pragma once

#include <QAbstractAnimation>

#include <functional>

namespace ui {

struct MediaClock {
    // Seconds on the process-wide media clock.
    static double now();
    // Replaces the source (null: back to the steady clock).
    static void setSource(std::function<double()> source);
};

// Calls its block once per animation frame while running. Owned by its parent object.
class DisplayLink : public QAbstractAnimation {
public:
    explicit DisplayLink(std::function<void()> block, QObject* parent = nullptr);
    int duration() const override { return -1; }
    void setBlock(std::function<void()> block) { block_ = std::move(block); }

protected:
    void updateCurrentTime(int) override;

private:
    std::function<void()> block_;
};

}  // namespace ui
