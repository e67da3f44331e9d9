/*
 * Runs main-queue blocks on Qt's event loop, supplies time and frame ticks, and turns pictures
 * into QImages. Blocks are handed to the application object; a delayed one goes there first and
 * only then starts its timer. Time and ticks are independent: now() reads one process-wide timer,
 * while each ticker owns a QTimer.
 */
#include "render_view/widgets/QtSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "media/Bitmap.h"
#include "platform/qt/HandOff.h"

namespace render_view {

void QtMainLoop::post(platform::dispatch::Block block) {
    platform::qt::postTo(QCoreApplication::instance(), std::move(block));
}

void QtMainLoop::processPending() {
    QCoreApplication::processEvents();
}

bool QtMainLoop::postAfter(platform::dispatch::Duration delay, platform::dispatch::Block block) {
    // Whole milliseconds, rounded up: never earlier than asked. The timer is made on the main thread.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    // The count is wider than the int passed on, so a huge delay is capped at about 24.8 days
    // instead of wrapping to a negative wait.
    const int wait = static_cast<int>(std::min<long long>(milliseconds, std::numeric_limits<int>::max()));
    platform::qt::postTo(QCoreApplication::instance(), [wait, block = std::move(block)]() mutable {
        QTimer::singleShot(wait, QCoreApplication::instance(), std::move(block));
    });
    return true;
}

void QtMainLoop::install() {
    // A local static's initialiser runs once even when threads call together, so the queue's loop
    // is set a single time.
    static const bool installed = [] {
        platform::dispatch::mainQueue().setLoop(std::make_shared<QtMainLoop>());
        return true;
    }();
    (void)installed;
}

namespace {

const QElapsedTimer& processTimer() {
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

class QtTicker : public FrameTicker {
public:
    explicit QtTicker(std::function<void()> tick) {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] {
            if (tick) tick();
        });
    }
    void start(int frameInterval) override {
        // Interval 1 gives 17 ms (16.67 rounded) and 2 gives 33 ms; zero or less counts as 1.
        timer_.start(static_cast<int>(std::lround(1000.0 * std::max(1, frameInterval) / 60.0)));
    }
    void stop() override { timer_.stop(); }
    bool isRunning() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace

double QtFrameClock::now() const {
    return static_cast<double>(processTimer().nsecsElapsed()) * 1e-9;
}

std::unique_ptr<FrameTicker> QtFrameClock::makeTicker(std::function<void()> tick) {
    return std::make_unique<QtTicker>(std::move(tick));
}

QImage qImageFromImage(const media::Image& image) {
    const media::BitmapRef bitmap = image.bitmap();
    if (!bitmap || bitmap->width < 1 || bitmap->height < 1) return {};
    const media::PixelFormat& f = bitmap->format;
    // In little-endian memory an alpha-first 32-bit pixel lies as B, G, R, A, the layout of
    // QImage's 32-bit formats on such machines, so these rows need no conversion.
    const bool bgrx = f.bitsPerPixel == 32 && f.bitsPerComponent == 8 && !f.floatComponents &&
                      f.byteOrder == media::ByteOrder::Little32 &&
                      (f.alpha == media::AlphaInfo::NoneSkipFirst || f.alpha == media::AlphaInfo::PremultipliedFirst);
    if (bgrx) {
        const QImage::Format format = f.alpha == media::AlphaInfo::NoneSkipFirst ? QImage::Format_RGB32
                                                                                  : QImage::Format_ARGB32_Premultiplied;
        // This QImage only borrows the bitmap's memory; copy() gives the result its own pixels
        // before the bitmap reference goes. Passing bytesPerRow keeps padded rows aligned.
        return QImage(bitmap->data.data(), bitmap->width, bitmap->height, static_cast<qsizetype>(bitmap->bytesPerRow),
                      format)
            .copy();
    }
    std::vector<std::uint8_t> pixels = media::convertedPixels(*bitmap);  // B, G, R, A premultiplied
    // No converted pixels means a null QImage, as for a missing or empty bitmap.
    if (pixels.empty()) return {};
    return QImage(pixels.data(), bitmap->width, bitmap->height, bitmap->width * 4,
                  QImage::Format_ARGB32_Premultiplied)
        .copy();
}

}  // namespace render_view
