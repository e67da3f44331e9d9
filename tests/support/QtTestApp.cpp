#include "tests/support/QtTestApp.h"
#include "tests/support/QtWarnings.h"

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace quillora_test {

namespace {
bool gStrict = false;

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "quillora-test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        // After the application's own set-up, whose notes on the environment are not the screens'.
        if (gStrict) installStrictQtWarnings();
    }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

bool failOnQtWarnings() {
    gStrict = true;
    return true;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    // A machine kept busy beside the tests (a build on every core) slows the drawing about
    // fourfold; the sanitizer builds run our code several times slower on top of that.
    constexpr qint64 kBusyMachine = 4;
    constexpr qint64 kBelowCtestsLimit = 540'000;
    const qint64 limit = std::min<qint64>(qint64{timeoutMs} * kBusyMachine * QUILLORA_TEST_WAIT_SCALE,
                                          std::max<qint64>(timeoutMs, kBelowCtestsLimit));
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void pauseFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

}  // namespace quillora_test
