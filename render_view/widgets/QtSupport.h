// What the render view's Qt views need of Qt: the main queue carried on Qt's event loop, a frame
// clock over a precise QTimer, and pictures turned into QImages.
#pragma once

#include <QImage>

#include <memory>

#include "media/Image.h"
#include "platform/dispatch/Queue.h"
#include "render_view/FrameClock.h"

namespace render_view {

// Posts main-queue blocks onto the application's event loop (QCoreApplication must exist).
class QtMainLoop : public platform::dispatch::MainLoop {
public:
    void post(platform::dispatch::Block block) override;
    void processPending() override;
    bool postAfter(platform::dispatch::Duration delay, platform::dispatch::Block block) override;
    // Puts a QtMainLoop in charge of the main queue once (later calls do nothing).
    static void install();
};

// Time from a monotonic clock; tickers are precise QTimers at 60 refreshes a second.
class QtFrameClock : public FrameClock {
public:
    double now() const override;
    std::unique_ptr<FrameTicker> makeTicker(std::function<void()> tick) override;
};

// A deep copy of the picture as a QImage (RGB32 for the engine's opaque read-backs).
QImage qImageFromImage(const media::Image& image);

}  // namespace render_view
