// The motion service: the one process-wide wrapper over the device's motion sensors. It notices
// that the device has been turned away from the attitude it had at some moment (the camera uses
// this to release a locked focus once the user points elsewhere) and derives the device and
// interface orientation from gravity, whatever the interface's own rotation does (stills and
// recordings take their orientation from it). Without sensors (most desktops) nothing ever
// arrives and the device stays upright (orientation 1).
//
// Orientation numbers: 1 portrait, 2 portrait upside down, 3 and 4 the two landscapes, 5 and 6
// face up and face down (the device orientation only; they read as portrait).
//
// Threads: samples arrive on the sensor backend's thread; the observation callback and the
// orientation-change handler run there. The state is guarded, so any thread may read it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::sensors {

struct RotationMatrix {
    double m11 = 0, m12 = 0, m13 = 0;
    double m21 = 0, m22 = 0, m23 = 0;
    double m31 = 0, m32 = 0, m33 = 0;
    bool operator==(const RotationMatrix&) const = default;
};

// Acceleration in units of gravity, in the device's axes: x to the right, y up the screen, z out
// of it; a device held upright reads (0, -1, 0).
struct Acceleration {
    double x = 0, y = 0, z = 0;
};

// Where samples come from (the Qt Sensors backend in the app; a fake in tests).
class MotionBackend {
public:
    virtual ~MotionBackend() = default;
    virtual bool accelerometerAvailable() const = 0;
    virtual bool deviceMotionAvailable() const = 0;
    // Calls `sample` for every reading, about every `interval` seconds, until stopped.
    virtual void startAccelerometer(double interval, std::function<void(Acceleration)> sample) = 0;
    virtual void stopAccelerometer() = 0;
    // A reading without an attitude gives none.
    virtual void startDeviceMotion(std::function<void(std::optional<RotationMatrix>)> sample) = 0;
    virtual void stopDeviceMotion() = 0;
};

class MotionUtility {
public:
    static MotionUtility& sharedInstance();
    MotionUtility() = default;
    MotionUtility(const MotionUtility&) = delete;
    MotionUtility& operator=(const MotionUtility&) = delete;

    // The sensors to use (null: none). Stops updates of the previous backend.
    void setBackend(std::shared_ptr<MotionBackend> backend);

    // Device-motion updates (attitude) and the turned-away observation: `block` runs once, at
    // the first sample whose third attitude axis makes with the remembered one a cosine below
    // the threshold (0.94: a turn of about 20 degrees). A new call replaces the observation.
    void startDeviceMotionUpdates();
    void stopDeviceMotionUpdates();
    void beginObservingDeviceMotionWithThreshold(double threshold, std::function<void()> block);
    // Accelerometer updates every 0.1 s keep the orientations current.
    void startAccelerometerUpdates();
    void stopAccelerometerUpdates();
    // Recorded, never evaluated (nothing asks for it to fire).
    void beginObservingAccelerationWithThreshold(double threshold, std::function<void()> block);

    int deviceOrientation() const;
    int interfaceOrientation() const;
    Acceleration currentAcceleration() const;
    RotationMatrix currentRotationMatrix() const;
    bool deviceMotionActive() const;
    bool accelerometerActive() const;

    // Told after a sample changed the device or interface orientation ("orientation changed").
    void setOrientationChangedHandler(std::function<void(int deviceOrientation, int interfaceOrientation)> handler);

    // The samples (the backend calls these; tests may too).
    void deviceMotionUpdate(std::optional<RotationMatrix> attitude);
    void accelerometerUpdate(Acceleration acceleration, bool error = false);

    // Back to the start: upright, no observations, no backend (tests).
    void reset();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<MotionBackend> backend_;
    bool deviceMotionActive_ = false;
    bool accelerometerActive_ = false;
    RotationMatrix current_;
    RotationMatrix observed_;
    bool observedSet_ = false;
    double observedThreshold_ = 0;
    std::function<void()> observedBlock_;
    Acceleration acceleration_;
    Acceleration observedAcceleration_;
    bool observedAccelerationSet_ = false;
    double observedAccelerationThreshold_ = 0;
    std::function<void()> observedAccelerationBlock_;
    int deviceOrientation_ = 1;
    int interfaceOrientation_ = 1;
    std::function<void(int, int)> orientationChanged_;
};

}  // namespace platform::sensors
