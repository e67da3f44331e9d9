// Work that may block (folder listing, decoding) run on a thread of its own, with its answer
// brought back to the main thread, or a time-out: whichever comes first is delivered, once, and
// only while the context object lives. A late answer is dropped. Where no thread can start, the
// work runs on the calling thread and its answer still comes from the event loop.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/process/Starts.h"
#include "platform/qt/HandOff.h"

namespace app {

template <class T>
void runWithTimeout(QObject* context, std::function<T()> work, double timeoutSeconds,
                    std::function<void(std::optional<T>)> done) {
    struct State {
        bool delivered = false;  // touched on the main thread only
    };
    auto state = std::make_shared<State>();
    QPointer<QObject> guard(context);
    // The work is held apart from the thread's body: where no thread starts it runs here.
    auto task = std::make_shared<std::function<T()>>(std::move(work));
    const auto deliver = [state, guard, done](T answer) {
        platform::qt::postTo(QCoreApplication::instance(),
                             [state, guard, done, answer = std::move(answer)]() mutable {
                                 if (state->delivered || !guard) return;
                                 state->delivered = true;
                                 done(std::move(answer));
                             });
    };
    std::thread thread = platform::startThread("a thread for work that may block",
                                               [task, deliver] { deliver((*task)()); });
    if (thread.joinable())
        thread.detach();
    else
        deliver((*task)());  // answered from the event loop all the same, never from inside this call
    QTimer::singleShot(static_cast<int>(timeoutSeconds * 1000), context, [state, done] {
        if (state->delivered) return;
        state->delivered = true;
        done(std::nullopt);
    });
}

}  // namespace app
