#include "platform/dispatch/Group.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::dispatch {

struct Group::State {
    std::mutex mutex;
    std::condition_variable emptied;
    long count = 0;
    std::vector<std::pair<std::shared_ptr<Queue>, Block>> notifications;
};

namespace {
void leaveGroup(Group::State& state) {
    std::vector<std::pair<std::shared_ptr<Queue>, Block>> due;
    {
        std::lock_guard lock(state.mutex);
        if (state.count == 0) return;
        if (--state.count > 0) return;
        due.swap(state.notifications);
        state.emptied.notify_all();
    }
    for (auto& [queue, block] : due) queue->async(std::move(block));
}
}  // namespace

Group::Group() : state_(std::make_shared<State>()) {}

void Group::enter() {
    std::lock_guard lock(state_->mutex);
    ++state_->count;
}

void Group::leave() {
    leaveGroup(*state_);
}

void Group::async(Queue& queue, Block block) {
    enter();
    queue.async([state = state_, block = std::move(block)] {
        block();
        leaveGroup(*state);
    });
}

void Group::notify(Queue& queue, Block block) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count > 0) {
            state_->notifications.emplace_back(queue.shared_from_this(), std::move(block));
            return;
        }
    }
    queue.async(std::move(block));
}

void Group::wait() const {
    std::unique_lock lock(state_->mutex);
    state_->emptied.wait(lock, [&] { return state_->count == 0; });
}

bool Group::waitFor(Duration timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->emptied.wait_for(lock, timeout, [&] { return state_->count == 0; });
}

struct Semaphore::State {
    std::mutex mutex;
    std::condition_variable signalled;
    long value = 0;
};

Semaphore::Semaphore(long value) : state_(std::make_shared<State>()) {
    state_->value = value;
}

void Semaphore::signal() {
    std::lock_guard lock(state_->mutex);
    ++state_->value;
    state_->signalled.notify_one();
}

void Semaphore::wait() const {
    std::unique_lock lock(state_->mutex);
    state_->signalled.wait(lock, [&] { return state_->value > 0; });
    --state_->value;
}

bool Semaphore::waitFor(Duration timeout) const {
    std::unique_lock lock(state_->mutex);
    if (!state_->signalled.wait_for(lock, timeout, [&] { return state_->value > 0; })) return false;
    --state_->value;
    return true;
}

}  // namespace platform::dispatch
