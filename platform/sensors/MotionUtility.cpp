/*
 * Turns raw sensor samples into a one-shot turned-away callback and a debounced orientation. Start
 * calls hand the backend a callback that leads into deviceMotionUpdate or accelerometerUpdate,
 * which change the state under one mutex. That mutex is not recursive, so backend start and stop
 * calls and client callbacks are made after it is released; they may call back into this class.
 */
#include "platform/sensors/MotionUtility.h"

#include <cmath>

namespace platform::sensors {

MotionUtility& MotionUtility::sharedInstance() {
    static MotionUtility* instance = new MotionUtility;  // kept for the life of the process
    return *instance;
}

// Swaps the backend and clears both active flags under the lock, then stops the old one outside
// it, so that a sample being delivered meanwhile can still take the lock. The new backend stays
// idle until a start call.
void MotionUtility::setBackend(std::shared_ptr<MotionBackend> backend) {
    std::shared_ptr<MotionBackend> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(backend_);
        backend_ = std::move(backend);
        deviceMotionActive_ = accelerometerActive_ = false;
    }
    if (old) {
        old->stopAccelerometer();
        old->stopDeviceMotion();
    }
}

void MotionUtility::startDeviceMotionUpdates() {
    std::shared_ptr<MotionBackend> backend;
    {
        std::lock_guard lock(mutex_);
        if (!backend_ || !backend_->deviceMotionAvailable() || deviceMotionActive_) return;
        // Marked active before the lock is released, so a second caller returns instead of
        // starting the sensor twice. The local pointer keeps the backend alive if setBackend runs
        // in between.
        deviceMotionActive_ = true;
        backend = backend_;
    }
    // The callback holds a bare pointer to this object, which must outlive the backend's updates.
    backend->startDeviceMotion([this](std::optional<RotationMatrix> attitude) { deviceMotionUpdate(attitude); });
}

void MotionUtility::stopDeviceMotionUpdates() {
    std::shared_ptr<MotionBackend> backend;
    {
        std::lock_guard lock(mutex_);
        if (!deviceMotionActive_) return;
        deviceMotionActive_ = false;
        backend = backend_;
    }
    if (backend) backend->stopDeviceMotion();
}

void MotionUtility::beginObservingDeviceMotionWithThreshold(double threshold, std::function<void()> block) {
    std::lock_guard lock(mutex_);
    observedBlock_ = std::move(block);
    observedThreshold_ = threshold;
    // The reference is the latest attitude received, not a fresh reading; it is all zeros if no
    // sample has arrived yet.
    observed_ = current_;
    observedSet_ = true;
}

void MotionUtility::startAccelerometerUpdates() {
    std::shared_ptr<MotionBackend> backend;
    {
        std::lock_guard lock(mutex_);
        if (!backend_ || !backend_->accelerometerAvailable() || accelerometerActive_) return;
        accelerometerActive_ = true;
        backend = backend_;
    }
    backend->startAccelerometer(0.1, [this](Acceleration a) { accelerometerUpdate(a); });
}

void MotionUtility::stopAccelerometerUpdates() {
    std::shared_ptr<MotionBackend> backend;
    {
        std::lock_guard lock(mutex_);
        if (!accelerometerActive_) return;
        accelerometerActive_ = false;
        backend = backend_;
    }
    if (backend) backend->stopAccelerometer();
}

void MotionUtility::beginObservingAccelerationWithThreshold(double threshold, std::function<void()> block) {
    std::lock_guard lock(mutex_);
    observedAccelerationBlock_ = std::move(block);
    observedAccelerationThreshold_ = threshold;
    observedAcceleration_ = acceleration_;
    observedAccelerationSet_ = true;
}

int MotionUtility::deviceOrientation() const {
    std::lock_guard lock(mutex_);
    return deviceOrientation_;
}

int MotionUtility::interfaceOrientation() const {
    std::lock_guard lock(mutex_);
    return interfaceOrientation_;
}

Acceleration MotionUtility::currentAcceleration() const {
    std::lock_guard lock(mutex_);
    return acceleration_;
}

RotationMatrix MotionUtility::currentRotationMatrix() const {
    std::lock_guard lock(mutex_);
    return current_;
}

bool MotionUtility::deviceMotionActive() const {
    std::lock_guard lock(mutex_);
    return deviceMotionActive_;
}

bool MotionUtility::accelerometerActive() const {
    std::lock_guard lock(mutex_);
    return accelerometerActive_;
}

void MotionUtility::setOrientationChangedHandler(std::function<void(int, int)> handler) {
    std::lock_guard lock(mutex_);
    orientationChanged_ = std::move(handler);
}

void MotionUtility::deviceMotionUpdate(std::optional<RotationMatrix> attitude) {
    std::function<void()> fire;
    {
        std::lock_guard lock(mutex_);
        // A sample without an attitude becomes the zero matrix. Its alignment is 0, which is below
        // any positive threshold, so it fires a pending observation.
        current_ = attitude.value_or(RotationMatrix{});
        if (observedSet_) {
            // The dot product of the two third rows, which for unit rows is the cosine of the
            // angle between them. With a threshold of 0.94, a 10 degree turn gives 0.985 and
            // nothing happens; 25 degrees gives 0.906 and fires. Spinning about that axis itself
            // doesn't count.
            const double alignment =
                observed_.m31 * current_.m31 + observed_.m32 * current_.m32 + observed_.m33 * current_.m33;
            if (observedThreshold_ > alignment) {
                // The observation is cleared before its block runs, so it fires once and the block
                // may register a new one without having it wiped afterwards.
                fire = std::move(observedBlock_);
                observedBlock_ = nullptr;
                observedSet_ = false;
            }
        }
    }
    if (fire) fire();
}

void MotionUtility::accelerometerUpdate(Acceleration a, bool error) {
    if (error) return;
    std::function<void(int, int)> notify;
    int device = 0, interface = 0;
    {
        std::lock_guard lock(mutex_);
        acceleration_ = a;
        device = deviceOrientation_;
        interface = interfaceOrientation_ == 0 ? 1 : interfaceOrientation_;
        // Above 0.8 g on z, gravity lies within about 37 degrees of the screen's normal at rest,
        // and x and y are too small to give a reliable angle.
        if (std::fabs(static_cast<float>(a.z)) > 0.8f) {
            device = a.z > 0 ? 6 : 5;  // lying flat: the interface keeps its orientation
        } else {
            // Upright (0, -1, 0) gives -1.57, so 1; x = -1 gives 0, so 3; y = 1 gives 1.57, so 2;
            // x = 1 gives pi, so 4. An angle of -0.75 falls in a gap and keeps the previous
            // values, which stops flicker near a diagonal.
            const float angle = std::atan2(static_cast<float>(a.y), static_cast<float>(-a.x));
            int both = 0;
            if (angle >= -2.0f && angle <= -1.0f)
                both = 1;
            else if (angle >= -0.5f && angle <= 0.5f)
                both = 3;
            else if (angle >= 1.0f && angle <= 2.0f)
                both = 2;
            else if (angle <= -2.5f || angle >= 2.5f)
                both = 4;
            // Between the bands nothing changes until the device has clearly passed into one.
            if (both != 0) device = interface = both;
        }
        // Flat readings are stored as portrait, so only 1 to 4 are kept. Laying a device flat from
        // landscape 3 gives device 1 with interface 3.
        if (device == 0 || device == 5 || device == 6) device = 1;
        if (device == deviceOrientation_ && interface == interfaceOrientation_) return;
        deviceOrientation_ = device;
        interfaceOrientation_ = interface;
        // Copied under the lock and called after it, so the handler can read the orientation
        // getters or replace itself.
        notify = orientationChanged_;
    }
    if (notify) notify(device, interface);
}

void MotionUtility::reset() {
    // Must come before the lock, since setBackend takes the same mutex.
    setBackend(nullptr);
    std::lock_guard lock(mutex_);
    current_ = observed_ = RotationMatrix{};
    observedSet_ = observedAccelerationSet_ = false;
    observedBlock_ = observedAccelerationBlock_ = nullptr;
    acceleration_ = observedAcceleration_ = Acceleration{};
    deviceOrientation_ = interfaceOrientation_ = 1;
    orientationChanged_ = nullptr;
}

}  // namespace platform::sensors
