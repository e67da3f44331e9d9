/*
 * Creates the QApplication before the tests run and lets one fake clock drive both Qt's animations
 * and ui::MediaClock. Each step of advance() sets the time, ticks the animations and then settles
 * queued events.
 */
#include "tests/ui/support/UiTestSupport.h"

#include "ui/Clock.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

#include <gtest/gtest.h>

namespace uitest {

namespace {
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static because QApplication keeps referring to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "ui-test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
    }

private:
    QApplication* app_ = nullptr;
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

FakeClock::FakeClock() {
    install();
    ui::MediaClock::setSource([this] { return now(); });
    keepAlive_.start();
}

FakeClock::~FakeClock() {
    keepAlive_.stop();
    ui::MediaClock::setSource(nullptr);
    uninstall();
}

void FakeClock::advance(double seconds) {
    const double end = ms_ + seconds * 1000.0;
    while (ms_ < end - 1e-9) {
        // The last step is cut to land exactly on `end`.
        ms_ = std::min(end, ms_ + 1000.0 / 60.0);
        QAnimationDriver::advance();
        settle();
    }
}

QImage filledImage(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

void settle() {
    // Repeated because handling one event can queue another; deferred deletes are sent explicitly,
    // as processEvents() alone may leave them waiting.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

}  // namespace uitest
