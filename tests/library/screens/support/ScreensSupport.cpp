/*
 * Gives the screen tests one shared QApplication, a wait that keeps Qt events flowing while a
 * condition is polled, and a writer for small movies whose frames differ in colour.
 */
#include "tests/library/screens/support/ScreensSupport.h"

#include "media/MovieFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace library::test {

namespace {
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv for its whole life, so they must outlast
        // SetUp.
        static int argc = 1;
        static char name[] = "library-screens-test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};
// Registered during static initialisation, so SetUp runs before the first test; googletest owns
// and deletes the environment.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool makeMovie(const std::filesystem::path& path, int w, int h, int frames, int fps) {
    media::MovieWriterSettings settings = media::MovieWriterSettings::sized(w, h);
    settings.frameRate = fps;
    settings.bitRateMultiplier = 0.5;
    std::string error;
    auto writer = media::MovieFileWriter::create(path, settings, &error);
    if (!writer) return false;
    writer->startSession(MediaTime{0, 600, true});
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    for (int i = 0; i < frames; ++i) {
        for (std::size_t p = 0; p < pixels.size(); p += 4) {
            // Wraps modulo 256: frame 6 gives 240, frame 7 gives 24.
            pixels[p] = static_cast<std::uint8_t>(40 * i);
            pixels[p + 1] = static_cast<std::uint8_t>(255 - 40 * i);
            pixels[p + 2] = 128;
            pixels[p + 3] = 255;
        }
        // Multiplying first keeps precision: frame 3 at 20 fps gets 1800 / 20 = 90.
        if (!writer->appendVideoFrame(pixels.data(), static_cast<std::size_t>(w) * 4, MediaTime{i * 600 / fps, 600, true}))
            return false;
    }
    return writer->finish(&error);
}

}  // namespace library::test
