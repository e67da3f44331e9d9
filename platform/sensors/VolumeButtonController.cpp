/*
 * Runs an action on user volume changes while holding the volume at the level remembered in
 * currentVolume_. A key press enters through volumeKeyPressed, which moves the volume system by
 * one step and passes the new value to volumeDidChange; that writes the remembered level back and
 * then runs the action. The level is taken by enable and reset, and presses have no effect while
 * the controller is disabled.
 */
#include "platform/sensors/VolumeButtonController.h"

#include <algorithm>
#include <cmath>

namespace platform::sensors {

namespace {
// The desktop's own volume is left alone: the keys move this one.
class MemoryVolumeSystem : public VolumeSystem {
public:
    double volume() const override { return volume_; }
    void setVolume(double volume) override { volume_ = std::clamp(volume, 0.0, 1.0); }

private:
    double volume_ = 0.5;
};
}  // namespace

VolumeButtonController& VolumeButtonController::sharedInstance() {
    static VolumeButtonController* instance = new VolumeButtonController;
    return *instance;
}

VolumeButtonController::VolumeButtonController(std::shared_ptr<VolumeSystem> system)
    : system_(system ? std::move(system) : std::make_shared<MemoryVolumeSystem>()),
      clock_([] { return std::chrono::steady_clock::now(); }) {}

VolumeButtonController::~VolumeButtonController() {
    disable();
    delayTime_.reset();
    action_ = nullptr;
}

void VolumeButtonController::setVolumeSystem(std::shared_ptr<VolumeSystem> system) {
    system_ = system ? std::move(system) : std::make_shared<MemoryVolumeSystem>();
    // The level is taken again from the new system; otherwise the next press would write the old
    // system's level into it.
    if (enabled_) currentVolume_ = system_->volume();
}

void VolumeButtonController::enable() {
    if (enabled_) return;
    currentVolume_ = system_->volume();
    // A delay left over from an earlier enabled period must not swallow the first presses of this
    // one.
    delayTime_.reset();
    delayDuration_ = 0;
    enabled_ = true;
}

void VolumeButtonController::disable() {
    if (!enabled_) return;
    enabled_ = false;
}

void VolumeButtonController::delayEventsForDuration(double seconds) {
    if (!enabled_) return;
    delayDuration_ = seconds;
    delayTime_ = clock_();
}

void VolumeButtonController::reset() {
    if (!enabled_) return;
    currentVolume_ = system_->volume();
}

void VolumeButtonController::applicationWillResignActive() {
    if (!enabled_) return;
    disable();
    // Set only when the controller was on, so one that was already off stays off when the
    // application becomes active again.
    disabledBecauseOfBackground_ = true;
}

void VolumeButtonController::applicationDidBecomeActive() {
    if (!disabledBecauseOfBackground_) return;
    enable();
    disabledBecauseOfBackground_ = false;
}

void VolumeButtonController::volumeDidChange(double newVolume, const std::string& reason) {
    // Writing the volume back or running the action can cause another notification before this one
    // ends; handling_ drops it.
    if (!enabled_ || handling_) return;
    if (delayTime_) {
        const double elapsed = std::chrono::duration<double>(clock_() - *delayTime_).count();
        // With a delay of 0.5 s, a change after 0.3 s stops here, before the volume is put back;
        // one after 0.6 s goes on and clears the delay.
        if (std::fabs(elapsed) <= delayDuration_) return;
    }
    handling_ = true;
    delayTime_.reset();
    delayDuration_ = 0;
    // Both levels are compared as floats, so a level that came back rounded to float still equals
    // the remembered double.
    const float volume = static_cast<float>(newVolume);
    const float current = static_cast<float>(currentVolume_);
    if (volume != current) {
        system_->setVolume(currentVolume_);
    } else if (volume != 1.0f && volume != 0.0f) {
        // The echo of a volume put back, not a press. (At 1 or 0 the volume cannot move, so an
        // unchanged value still counts as a press.)
        handling_ = false;
        return;
    }
    if (reason == kExplicitVolumeChange && action_) {
        auto action = action_;  // the action may replace itself
        action();
    }
    handling_ = false;
}

bool VolumeButtonController::volumeKeyPressed(bool up) {
    if (!enabled_) return false;
    // The step starts from the remembered level: at 0.5, up gives 0.5625, which volumeDidChange
    // then turns back to 0.5. At 1.0, up is clamped to 1.0, and the unchanged value still runs the
    // action.
    const double moved = std::clamp(currentVolume_ + (up ? kKeyStep : -kKeyStep), 0.0, 1.0);
    system_->setVolume(moved);
    volumeDidChange(moved, kExplicitVolumeChange);
    return true;
}

}  // namespace platform::sensors
