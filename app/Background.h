// Work that may block (folder listing, decoding) run on a thread of its own, with its answer
// brought back to the main thread, or a time-out: whichever comes first is delivered, once, and
// only while the context object lives. A late answer is dropped.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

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
    std::thread([state, guard, work = std::move(work), done]() mutable {
        T answer = work();
        platform::qt::postTo(QCoreApplication::instance(),
                             [state, guard, done, answer = std::move(answer)]() mutable {
                                 if (state->delivered || !guard) return;
                                 state->delivered = true;
                                 done(std::move(answer));
                             });
    }).detach();
    QTimer::singleShot(static_cast<int>(timeoutSeconds * 1000), context, [state, done] {
        if (state->delivered) return;
        state->delivered = true;
        done(std::nullopt);
    });
}

}  // namespace app
