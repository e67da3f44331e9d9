// Qt's image work (large format conversions, smooth scaling, painting with a gradient) splits
// itself into tasks of the global pool and waits for them. Once the pool's threads are kept, that
// work finishes though no thread can start any more: here every pthread_create of the process is
// refused (this program's own stands in front of the C library's), in a process of its own.
#include "platform/qt/GlobalPool.h"
#include "platform/qt/HandOff.h"
#include "platform/process/TaskLimit.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include "tests/support/ThreadStartStandIn.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>

using test_support::gThreadsLeft;
using test_support::gRefuseThreads;

namespace {

// The work of Qt's that waits for pool tasks, on pictures large enough to be split.
[[maybe_unused]] bool drawAndConvert() {  // unused where the cases are skipped
    QImage picture(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 1600, 1200);
        gradient.setColorAt(0, QColor(200, 30, 40, 180));
        gradient.setColorAt(1, QColor(20, 60, 220, 255));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(gradient);
        painter.drawEllipse(picture.rect());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(10.5, 10.5, 1500, 1100), picture.copy(0, 0, 800, 600));
    }
    const QImage scaled = picture.scaled(1100, 800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage converted = picture.convertToFormat(QImage::Format_RGB888).convertToFormat(QImage::Format_RGBA64);
    const QImage gray = converted.convertToFormat(QImage::Format_Grayscale16);
    return !scaled.isNull() && !gray.isNull() && picture.pixelColor(800, 600).alpha() > 0;
}

// The pool of a four-core machine, whatever this one has: Qt sizes it by the cores this process
// may run on, and the cases that cut it short need more threads than the limit leaves them.
[[maybe_unused]] void givePoolFourThreads() {  // unused where the cases are skipped
    QThreadPool::globalInstance()->setMaxThreadCount(4);
}

TEST(GlobalPool, QtsImageWorkFinishesOnTheKeptThreadsWhenNoThreadCanStart) {
#if defined(QUILLORA_SANITIZED)
    GTEST_SKIP() << "the sanitizer's own pthread_create cannot be stood in front of";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A wait for a task that never runs ends the process here, not the test run.
            ::alarm(45);
            const int kept = platform::qt::keepGlobalPoolThreads();
            if (kept != QThreadPool::globalInstance()->maxThreadCount() || kept < 1) std::_Exit(3);
            gRefuseThreads = true;
            for (int round = 0; round < 3; ++round)
                if (!drawAndConvert()) std::_Exit(4);
            // Tasks of our own queue for the kept threads too.
            QSemaphore done;
            for (int i = 0; i < 4 * kept; ++i) platform::qt::startOn(*QThreadPool::globalInstance(), [&done] { done.release(); });
            if (!done.tryAcquire(4 * kept, 30000)) std::_Exit(5);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

// A task limit reached while the pool's threads start: the pool keeps those that started and
// starts no more, and the work queues for them.
TEST(GlobalPool, ALimitReachedWhileThePoolStartsLeavesItTheThreadsThatStarted) {
#if defined(QUILLORA_SANITIZED)
    GTEST_SKIP() << "the sanitizer's own pthread_create cannot be stood in front of";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(45);
            givePoolFourThreads();
            gThreadsLeft = 6;  // three of the pool's threads, each after the thread that tries first
            const int kept = platform::qt::keepGlobalPoolThreads();
            if (kept != 3 || QThreadPool::globalInstance()->maxThreadCount() != 3) std::_Exit(3);
            for (int round = 0; round < 3; ++round)
                if (!drawAndConvert()) std::_Exit(4);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

// A limit reached on one of the pool's own threads rather than on the thread that tries first: the
// pool's task for it is lost and Qt counts that thread busy for good, so the loss is known (the
// end must not wait for it), and the work queues for the threads that started.
TEST(GlobalPool, APoolThreadThatCannotStartIsKnownLost) {
#if defined(QUILLORA_SANITIZED)
    GTEST_SKIP() << "the sanitizer's own pthread_create cannot be stood in front of";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(45);
            givePoolFourThreads();
            if (platform::qt::globalPoolLostThreads()) std::_Exit(6);  // none asked for yet
            gThreadsLeft = 5;  // two of the pool's threads, then the third's first try, not the third
            const int kept = platform::qt::keepGlobalPoolThreads(std::chrono::milliseconds(500));
            if (kept != 2 || platform::qt::globalPoolThreadsKept() != 2) std::_Exit(3);
            if (!platform::qt::globalPoolLostThreads()) std::_Exit(5);
            for (int round = 0; round < 3; ++round)
                if (!drawAndConvert()) std::_Exit(4);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "could not start some of the image pool's threads");
#endif
}

// Under a task limit the pool takes a third of the tasks free (one at least), so that the renderer,
// its rasteriser and the program's other threads find room beside it.
TEST(GlobalPool, UnderATaskLimitThePoolTakesAThirdOfTheFreeTasks) {
    const struct {
        long long free;
        int kept;
    } cases[] = {
        {9, 3},
        {2, 1},
        {0, 1},
    };
    for (const auto& [free, kept] : cases) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                ::alarm(45);
                givePoolFourThreads();
                platform::process::testing::pretendFreeTasks(std::optional<long long>(free));
                const int started = platform::qt::keepGlobalPoolThreads();
                std::_Exit(started == kept && QThreadPool::globalInstance()->maxThreadCount() == kept ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "")
            << free << " tasks free";
    }
}

// A pool that lost none of its threads is not said to have lost one.
TEST(GlobalPool, APoolThatStartedAllItsThreadsLostNone) {
#if defined(QUILLORA_SANITIZED)
    GTEST_SKIP() << "the sanitizer's own pthread_create cannot be stood in front of";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(45);
            const int kept = platform::qt::keepGlobalPoolThreads();
            std::_Exit(kept >= 1 && !platform::qt::globalPoolLostThreads() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

// Where no pool thread can start at all, our own tasks run on the caller's thread.
TEST(GlobalPool, WithNoThreadKeptOurTasksRunOnTheCaller) {
#if defined(QUILLORA_SANITIZED)
    GTEST_SKIP() << "the sanitizer's own pthread_create cannot be stood in front of";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(45);
            gRefuseThreads = true;
            if (platform::qt::keepGlobalPoolThreads(std::chrono::milliseconds(200)) != 0) std::_Exit(3);
            bool ran = false;
            platform::qt::startOn(*QThreadPool::globalInstance(), [&ran] { ran = true; });
            std::_Exit(ran ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "could not start the image pool's threads");
#endif
}

}  // namespace
