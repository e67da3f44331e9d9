// The camera's wait for focus and exposure to settle, for the render view's live camera and the
// camera screen alike. Two kinds of wait:
//
// - A tap's wait (waitForPendingFocusAndExposure): after focus and exposure were set at a point,
//   it waits for focus (when it is moving) and for exposure to settle; exposure that never
//   settles ends it after `timeouts.exposure` and focus that never settles after
//   `timeouts.tapFocus`, both unsettled (NO).
// - A snapshot's wait (waitForFocus): the shutter waits for moving focus to settle, touch
//   delivery paused meanwhile, never longer than `timeouts.snapshotFocus`. A snapshot asked for
//   during a tap's wait, or a tap arriving during a snapshot's wait, runs when the tap's wait
//   ends.
//
// Every completion runs exactly once (a wait replaced or cancelled hears NO), and the touch pause
// always ends: when its wait ends, and when the wait object goes with a wait still open. The
// camera's settling is told through adjustingChanged. Everything runs on the main thread; the
// time-outs go through the scheduler (the main queue when none is given).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace library {

class FocusExposureWait {
public:
    using Completion = std::function<void(bool settled)>;
    // Runs `work` on the main thread after `seconds`.
    using Scheduler = std::function<void(double seconds, std::function<void()> work)>;

    struct Timeouts {
        double snapshotFocus = 3.0;  // a snapshot's wait for focus
        double exposure = 2.0;       // a tap's wait for exposure
        double tapFocus = 3.0;       // a tap's wait for focus
    };
    // What the camera offers when a tap's wait begins: focus and exposure that follow a point in
    // their continuous modes, and whether focus is moving now.
    struct Watch {
        bool focus = false;
        bool exposure = false;
        bool focusAdjusting = false;
    };

    explicit FocusExposureWait(Scheduler scheduler = {});
    ~FocusExposureWait();
    FocusExposureWait(const FocusExposureWait&) = delete;
    FocusExposureWait& operator=(const FocusExposureWait&) = delete;

    Timeouts timeouts;

    // A tap's wait; a tap's wait under way is cancelled first (it hears NO), and a snapshot
    // waiting for focus now waits behind this one.
    void waitForPendingFocusAndExposure(Watch watch, Completion completion);
    // A snapshot's wait. During a tap's wait it runs when that wait ends (one asked for before it
    // hears NO at once); a snapshot still waiting from before runs now, unsettled.
    void waitForFocus(bool focusAdjusting, Completion completion);
    // Ends a tap's wait now (NO); a snapshot waiting behind it runs.
    void cancelWaitForPendingFocusAndExposure();
    // Ends every snapshot wait now (the camera went away): they run, unsettled or behind a tap.
    void releaseSnapshotWaits();
    // The camera started or stopped adjusting focus (focus true) or exposure (false).
    void adjustingChanged(bool focus, bool adjusting);

    // A tap's wait is under way.
    bool pending() const { return pendingWait_; }
    // A tap's wait still waits for exposure.
    bool waitingForExposure() const { return exposurePending_; }
    // A snapshot waits (for focus, or behind a tap's wait).
    bool snapshotWaiting() const { return snapshotWait_ != nullptr || deferredSnapshot_ != nullptr; }

private:
    class Once;
    using OnceRef = std::shared_ptr<Once>;
    struct Life {};

    void schedule(double seconds, std::function<void()> work);
    void endSnapshotWait(bool settled);
    OnceRef takeSnapshotWait();
    void endPendingWait(bool settled);
    void cancelWaitForPendingExposure();

    Scheduler scheduler_;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
    // A tap's wait.
    bool pendingWait_ = false;
    bool focusPending_ = false;
    bool exposurePending_ = false;
    OnceRef pendingBlock_;
    std::uint64_t waitGeneration_ = 0;  // a time-out acts only on the wait it was set for
    // A snapshot's wait for focus, and one waiting behind a tap's wait.
    OnceRef snapshotWait_;
    OnceRef deferredSnapshot_;
    bool ignoringTouches_ = false;
};

}  // namespace library
