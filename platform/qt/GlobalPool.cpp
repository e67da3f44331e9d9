#include "platform/qt/GlobalPool.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <thread>

#include "platform/process/Starts.h"
#include "platform/process/TaskLimit.h"
#include "platform/qt/HandOff.h"

namespace platform::qt {

int keepGlobalPoolThreads(std::chrono::milliseconds wait) {
    QThreadPool& pool = *QThreadPool::globalInstance();
    // Under a task limit the pool takes a third of the tasks free at most (one at least), the rest
    // left to the renderer, its rasteriser and the program's other threads.
    int wanted = pool.maxThreadCount();
    if (const std::optional<long long> free = process::freeTasks())
        wanted = static_cast<int>(std::clamp<long long>(*free / 3, 1, std::max(1, wanted)));
    // A thread once started waits for the next task for good, so none has to start again.
    pool.setExpiryTimeout(-1);
    struct Gate {
        QSemaphore started;
        QSemaphore go;
    };
    auto gate = std::make_shared<Gate>();
    // Each task holds its thread until all have started, so that every one starts a thread of its
    // own. Qt does not tell a thread that could not start: its task is lost and the pool counts
    // it busy for good (and waits for it at the end). A thread of our own started and ended just
    // before tells whether the pool's can start; the first that cannot ends the pool's threads.
    int tried = 0;
    for (; tried < wanted; ++tried) {
        std::thread probe = startThread("the image pool's threads", "the pool keeps those that started", [] {});
        if (!probe.joinable()) break;
        probe.join();
        startOn(pool, [gate] {
            gate->started.release();
            gate->go.acquire();
        });
    }
    int started = 0;
    const QDeadlineTimer deadline(wait);
    while (started < tried &&
           gate->started.tryAcquire(1, static_cast<int>(std::max<qint64>(0, deadline.remainingTime()))))
        ++started;
    gate->go.release(tried);
    pool.setMaxThreadCount(std::max(1, tried));
    if (started < tried) sayNotStarted("some of the image pool's threads", EAGAIN);
    detail::globalPoolKept = started;
    return started;
}

int globalPoolThreadsKept() {
    return std::max(0, detail::globalPoolKept.load());
}

bool globalPoolLostThreads() {
    // Every thread the pool may have is one asked for here: fewer started, one was lost.
    const int kept = detail::globalPoolKept.load();
    return kept >= 0 && kept < QThreadPool::globalInstance()->maxThreadCount();
}

}  // namespace platform::qt
