// Shared by the ui tests: one QApplication for the program, and a fake clock that drives both
// Qt's animations and the media clock.
#pragma once

#include <QAnimationDriver>
#include <QApplication>
#include <QImage>

#include "ui/Clock.h"

namespace uitest {

// While alive, Qt's animations and ui::MediaClock advance only through advance().
class FakeClock : public QAnimationDriver {
public:
    FakeClock();
    ~FakeClock() override;
    // Moves time on by `seconds` in steps of one frame (1/60 s), delivering queued events between.
    void advance(double seconds);
    // The driver's own step (one tick at the time it has) stays callable beside it.
    using QAnimationDriver::advance;
    double now() const { return ms_ / 1000.0; }
    qint64 elapsed() const override { return static_cast<qint64>(ms_ - started_); }

protected:
    void start() override {
        started_ = ms_;
        QAnimationDriver::start();
    }

private:
    double ms_ = 1000;
    double started_ = 1000;
    // Keeps the driver running for the clock's life: Qt's animation timer mixes in the real clock
    // when a driver stops and starts again.
    ui::DisplayLink keepAlive_{[] {}};
};

// A small opaque picture of one colour.
QImage filledImage(int width, int height, const QColor& color = Qt::gray);

// Runs pending events (queued completions, deferred deletes).
void settle();

}  // namespace uitest
