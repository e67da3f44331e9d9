#include "platform/dispatch/RendererQueue.h"

namespace platform::dispatch {

// Lives on the queue's thread: created by its start-up block, destroyed by its finishing block.
struct RendererQueue::Holder {
    GLContext* share = nullptr;
    std::unique_ptr<GLContext> context;
    bool current = false;
};

std::shared_ptr<RendererQueue> RendererQueue::create(std::string label, GLContext* share) {
    auto holder = std::make_shared<Holder>();
    holder->share = share;
    std::shared_ptr<RendererQueue> queue(new RendererQueue(std::move(label), holder));
    queue->sync([] {});  // the start-up block has run once this returns
    if (!holder->current) return nullptr;
    return queue;
}

RendererQueue::RendererQueue(std::string label, std::shared_ptr<Holder> holder)
    : SerialQueue(
          std::move(label),
          [holder] {
              holder->context = GLContext::create(holder->share);
              holder->current = holder->context && holder->context->makeCurrent();
          },
          [holder] { holder->context.reset(); }),
      holder_(std::move(holder)) {}

GLContext* RendererQueue::context() const {
    return holder_->context.get();
}

}  // namespace platform::dispatch
