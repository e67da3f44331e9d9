// The renderer queue: a serial queue whose thread creates a GL context when it starts, keeps it
// current for the thread's whole life and destroys it when the queue ends. Every block submitted
// finds GLContext::current() set to that context. All engine and GL work runs here; the main thread
// may wait on this queue, but blocks here must never wait on the main thread.
#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/gl/Context.h"

#include <memory>
#include <string>

namespace platform::dispatch {

class RendererQueue : public SerialQueue {
public:
    // Null when no context could be created or made current (the queue is then torn down).
    // `share`: a context whose objects the new context shares (null: none).
    static std::shared_ptr<RendererQueue> create(std::string label = "com.hollowmere.renderer",
                                                 GLContext* share = nullptr);

    // The queue's context (current on the queue's thread only).
    GLContext* context() const;

    struct Holder;

private:
    RendererQueue(std::string label, std::shared_ptr<Holder> holder);
    std::shared_ptr<Holder> holder_;
};

}  // namespace platform::dispatch
