#include "tests/support/QtTestApp.h"
#include "tests/support/QtWarnings.h"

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
    // The sanitizer builds run our code several times slower; the limit grows with them.
    timeoutMs *= QUILLORA_TEST_WAIT_SCALE;
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace quillora_test
