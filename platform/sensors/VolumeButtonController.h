// The volume-key shutter: while enabled, a press of the keyboard's (or a headset's) volume keys
// runs an action, as camera apps use them for the shutter, and the volume is put back to where it
// was before the press. A volume change arrives as a notification with the new volume and its
// reason; only changes the user made ("ExplicitVolumeChange") run the action, and the echo of the
// volume being put back runs nothing.
//
// The desktop: the program sees the volume keys as key presses (Qt::Key_VolumeUp / Key_VolumeDown
// delivered to its window, when the desktop does not keep them for itself); the Qt layer's key
// filter (platform/qt) turns each into `volumeKeyPressed`. The system volume behind it is a
// `VolumeSystem`; the default one keeps the volume in memory, so the desktop's volume is never
// touched.
//
// Main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::sensors {

// The volume the keys change (0..1).
class VolumeSystem {
public:
    virtual ~VolumeSystem() = default;
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;
};

class VolumeButtonController {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr const char* kExplicitVolumeChange = "ExplicitVolumeChange";
    // How far one key press moves the volume.
    static constexpr double kKeyStep = 1.0 / 16.0;

    // The process-wide controller (never released).
    static VolumeButtonController& sharedInstance();
    explicit VolumeButtonController(std::shared_ptr<VolumeSystem> system = nullptr);
    ~VolumeButtonController();
    VolumeButtonController(const VolumeButtonController&) = delete;
    VolumeButtonController& operator=(const VolumeButtonController&) = delete;

    // Remembers the volume and starts listening; nothing when already enabled.
    void enable();
    // Stops listening (events are ignored while disabled).
    void disable();
    bool enabled() const { return enabled_; }
    double currentVolume() const { return currentVolume_; }
    // Presses within the next `seconds` are ignored entirely.
    void delayEventsForDuration(double seconds);
    // Takes the keys over again (after another part of the program had them).
    void reset();
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    // The application resigning active disables the controller; becoming active again (or
    // entering the foreground) enables it when that was why it was disabled.
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    bool disabledBecauseOfBackground() const { return disabledBecauseOfBackground_; }

    // A volume notification: the new volume and the reason of the change.
    void volumeDidChange(double newVolume, const std::string& reason);
    // A volume key pressed by the user; true when the controller took it (enabled).
    bool volumeKeyPressed(bool up);

    // Tests: the system volume and the clock.
    void setVolumeSystem(std::shared_ptr<VolumeSystem> system);
    VolumeSystem& volumeSystem() { return *system_; }
    void setClock(Clock clock) { clock_ = std::move(clock); }

private:
    std::shared_ptr<VolumeSystem> system_;
    Clock clock_;
    std::function<void()> action_;
    double currentVolume_ = 0.5;
    bool enabled_ = false;
    bool handling_ = false;
    bool disabledBecauseOfBackground_ = false;
    std::optional<std::chrono::steady_clock::time_point> delayTime_;
    double delayDuration_ = 0;
};

}  // namespace platform::sensors
