#include "library/camera/FocusExposureWait.h"

#include <chrono>
#include <utility>

#include "foundation/AppConstants.h"
#include "platform/dispatch/Queue.h"

namespace library {

// A completion that runs at most once, however many paths (settling, time-out, cancel) reach it.
class FocusExposureWait::Once {
public:
    explicit Once(Completion block) : block_(std::move(block)) {}
    void operator()(bool value) {
        auto block = std::move(block_);
        block_ = nullptr;
        if (block) block(value);
    }

private:
    Completion block_;
};

FocusExposureWait::FocusExposureWait(Scheduler scheduler) : scheduler_(std::move(scheduler)) {}

FocusExposureWait::~FocusExposureWait() {
    // A snapshot's wait that the camera outlives no more still gives touch delivery back; the
    // completions still held are dropped unrun.
    if (ignoringTouches_) foundation::ApplicationUtility::endIgnoringInteractionEvents();
}

void FocusExposureWait::schedule(double seconds, std::function<void()> work) {
    if (scheduler_) return scheduler_(seconds, std::move(work));
    platform::dispatch::mainQueue().asyncAfter(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)),
        std::move(work));
}

FocusExposureWait::OnceRef FocusExposureWait::takeSnapshotWait() {
    if (!snapshotWait_) return nullptr;
    if (std::exchange(ignoringTouches_, false)) foundation::ApplicationUtility::endIgnoringInteractionEvents();
    return std::move(snapshotWait_);
}

void FocusExposureWait::endSnapshotWait(bool settled) {
    if (auto done = takeSnapshotWait()) (*done)(settled);
}

void FocusExposureWait::endPendingWait(bool settled) {
    focusPending_ = exposurePending_ = false;
    pendingWait_ = false;
    ++waitGeneration_;  // the time-outs of this wait have nothing left to do
    auto pending = std::move(pendingBlock_);
    auto deferred = std::move(deferredSnapshot_);
    if (pending) (*pending)(settled);
    // A snapshot waiting behind the tap's wait goes ahead however it ended.
    if (deferred) (*deferred)(true);
}

void FocusExposureWait::waitForPendingFocusAndExposure(Watch watch, Completion completion) {
    cancelWaitForPendingFocusAndExposure();
    // A snapshot waiting for focus (a tap arriving during its wait) now waits behind this wait
    // and runs when it ends, as one asked for during it would.
    if (OnceRef snapshot = takeSnapshotWait()) {
        if (deferredSnapshot_) (*deferredSnapshot_)(false);
        deferredSnapshot_ = std::move(snapshot);
    }
    pendingWait_ = true;
    focusPending_ = exposurePending_ = false;
    const std::uint64_t generation = ++waitGeneration_;
    // Never null, so that every wait is known until it ends, with or without a completion.
    OnceRef done = std::make_shared<Once>(std::move(completion));
    if (watch.focus || watch.exposure) {
        pendingBlock_ = done;
        focusPending_ = watch.focus && watch.focusAdjusting;
        std::weak_ptr<Life> life = life_;
        if (watch.exposure) {
            exposurePending_ = true;
            schedule(timeouts.exposure, [this, life, generation] {
                if (!life.expired() && waitGeneration_ == generation) cancelWaitForPendingExposure();
            });
        }
        // Focus that never settles ends the wait too, so nothing waits for ever.
        schedule(timeouts.tapFocus, [this, life, generation] {
            if (!life.expired() && waitGeneration_ == generation && pendingWait_) endPendingWait(false);
        });
    }
    if (!exposurePending_ && !focusPending_) {
        // Nothing to wait for: the wait is over at once, and so is a snapshot's waiting behind it
        // (one asked for later runs at once).
        pendingWait_ = false;
        pendingBlock_ = nullptr;
        ++waitGeneration_;
        auto deferred = std::move(deferredSnapshot_);
        (*done)(true);
        if (deferred) (*deferred)(true);
    }
}

void FocusExposureWait::waitForFocus(bool focusAdjusting, Completion completion) {
    OnceRef done = std::make_shared<Once>(std::move(completion));
    if (pendingWait_) {
        // A snapshot asked for during a tap's wait runs when that wait ends. One asked for before
        // it replaces hears NO at once, so no wait is left without an end.
        if (deferredSnapshot_) (*deferredSnapshot_)(false);
        deferredSnapshot_ = std::move(done);
        return;
    }
    // A snapshot still waiting from before is not forgotten: it runs now, unsettled.
    endSnapshotWait(false);
    if (!focusAdjusting) {
        (*done)(true);
        return;
    }
    foundation::ApplicationUtility::beginIgnoringInteractionEvents();
    ignoringTouches_ = true;
    snapshotWait_ = done;
    std::weak_ptr<Life> life = life_;
    std::weak_ptr<Once> waiting = done;  // the time-out does not keep a dropped wait alive
    schedule(timeouts.snapshotFocus, [this, life, waiting] {
        // Focus never settled: the snapshot is taken all the same (unless its wait has ended or
        // been handed to a tap's wait meanwhile).
        if (life.expired()) return;
        if (OnceRef done = waiting.lock(); done && snapshotWait_ == done) endSnapshotWait(false);
    });
}

void FocusExposureWait::adjustingChanged(bool focus, bool adjusting) {
    if (adjusting) return;
    if (focus && snapshotWait_) {
        endSnapshotWait(true);
    } else if (pendingWait_) {
        if (focus) focusPending_ = false;
        if (!focus) exposurePending_ = false;
        if (!focusPending_ && !exposurePending_) endPendingWait(true);
    }
}

void FocusExposureWait::cancelWaitForPendingFocusAndExposure() {
    if (!pendingWait_ || !pendingBlock_) return;
    endPendingWait(false);
}

void FocusExposureWait::cancelWaitForPendingExposure() {
    if (!exposurePending_) return;
    exposurePending_ = false;
    if (focusPending_) return;
    endPendingWait(false);
}

void FocusExposureWait::releaseSnapshotWaits() {
    endSnapshotWait(false);
    if (auto deferred = std::move(deferredSnapshot_)) (*deferred)(true);
}

}  // namespace library
