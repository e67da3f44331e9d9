// Work handed from one thread to another through Qt: a block run on the main thread from its event
// loop, and a task run on a thread of a pool.
//
// Qt guards its event queue and its pool inside its own library, which is not built with
// ThreadSanitizer: a block made on one thread and run on another through
// QMetaObject::invokeMethod or QThreadPool::start looks to the sanitizer like a race on the block.
// Here what carries the block is made by us and marked as handed over once it is complete, just
// before Qt takes it, and marked as received before the block is read, so the sanitizer orders the
// two as Qt's lock does. Without the sanitizer the marks compile to nothing. Qt still keeps only a
// pointer or a plain copy of a pointer, which it writes itself.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform::qt {

namespace detail {

inline void handedOver([[maybe_unused]] void* what) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(what);
#endif
}

inline void received([[maybe_unused]] void* what) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(what);
#endif
}

// A block on its way to the main thread, for as long as the object it is for lives.
class BlockEvent : public QEvent {
public:
    static QEvent::Type kind() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    BlockEvent(QObject* context, std::function<void()> block)
        : QEvent(kind()), context(context), block(std::move(block)) {}
    // Also where Qt drops an event it never delivered (the receiver gone first).
    ~BlockEvent() override { received(this); }

    QPointer<QObject> context;
    std::function<void()> block;
};

// Lives on the main thread and runs the blocks posted to it.
class MainThreadReceiver : public QObject {
public:
    bool event(QEvent* event) override {
        received(event);  // before the event is read (nothing for an event no one handed over)
        if (event->type() != BlockEvent::kind()) return QObject::event(event);
        auto* carried = static_cast<BlockEvent*>(event);
        if (carried->context && carried->block) carried->block();
        return true;
    }
};

inline MainThreadReceiver* mainThreadReceiver() {
    static MainThreadReceiver* const receiver = [] {
        auto* made = new MainThreadReceiver;
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return receiver;
}

}  // namespace detail

// Runs `block` later on the thread of `context`, from its event loop, unless `context` is gone by
// then; from any thread. Without an application nothing runs, as with a queued call.
inline void postTo(QObject* context, std::function<void()> block) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || context == nullptr) return;
    if (context->thread() != app->thread()) {
        // A thread of its own: Qt's queued call (its hand-off is not marked).
        QMetaObject::invokeMethod(context, std::move(block), Qt::QueuedConnection);
        return;
    }
    auto* event = new detail::BlockEvent(context, std::move(block));
    detail::handedOver(event);
    QCoreApplication::postEvent(detail::mainThreadReceiver(), event);
}

namespace detail {
// The global pool's threads kept (platform/qt/GlobalPool.h), -1 before it kept any.
inline std::atomic<int> globalPoolKept{-1};
}  // namespace detail

// Runs `task` on a thread of `pool`; where the global pool could keep no thread, on the calling
// thread.
inline void startOn(QThreadPool& pool, std::function<void()> task) {
    if (detail::globalPoolKept.load() == 0 && &pool == QThreadPool::globalInstance()) {
        task();
        return;
    }
    auto* carried = new std::function<void()>(std::move(task));
    detail::handedOver(carried);
    pool.start([carried] {
        detail::received(carried);
        const std::unique_ptr<std::function<void()>> owned(carried);
        (*owned)();
    });
}

}  // namespace platform::qt
