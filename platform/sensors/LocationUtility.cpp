/*
 * Gates a location backend behind an enabled flag and holds the latest fix and heading it
 * delivers. Starting and stopping go from here to the backend; results come back through the
 * didUpdate and didFail calls, where fixes are checked for age before being stored. The mutex
 * covers just the held fix and heading, not the backend, the clock or the flag.
 */
#include "platform/sensors/LocationUtility.h"

#include <cmath>

namespace platform::sensors {

LocationUtility& LocationUtility::sharedInstance() {
    static LocationUtility* instance = new LocationUtility;  // made once (thread-safe), kept
    return *instance;
}

LocationUtility::LocationUtility() : clock_([] { return std::chrono::system_clock::now(); }) {}

// Stops the old backend if it was running, but doesn't start the new one: updates stay off until
// enabled again. The held fix and heading survive the change.
void LocationUtility::setBackend(std::shared_ptr<LocationBackend> backend) {
    if (enabled_ && backend_) {
        backend_->stopUpdatingLocation();
        backend_->stopUpdatingHeading();
    }
    enabled_ = false;
    backend_ = std::move(backend);
}

bool LocationUtility::locationServicesAvailable() const {
    return backend_ && backend_->servicesEnabled() && backend_->authorization() != LocationAuthorization::Denied;
}

void LocationUtility::setEnabled(bool enabled) {
    if (enabled)
        startUpdating();
    else
        stopUpdating();
}

void LocationUtility::startUpdating() {
    if (enabled_ || !locationServicesAvailable()) return;
    // Permission is requested before updates start, and the flag is set last. A repeated start
    // returns early, so the backend is started once.
    backend_->requestWhenInUseAuthorization();
    backend_->startUpdatingLocation();
    backend_->startUpdatingHeading();
    enabled_ = true;
}

void LocationUtility::stopUpdating() {
    if (!enabled_ || !locationServicesAvailable()) return;
    backend_->stopUpdatingLocation();
    backend_->stopUpdatingHeading();
    enabled_ = false;
}

std::optional<LocationFix> LocationUtility::currentLocation() const {
    std::lock_guard lock(mutex_);
    return location_;
}

std::optional<double> LocationUtility::currentHeading() const {
    std::lock_guard lock(mutex_);
    return heading_;
}

void LocationUtility::setCurrentLocation(std::optional<LocationFix> fix) {
    std::lock_guard lock(mutex_);
    location_ = std::move(fix);
}

void LocationUtility::setCurrentHeading(std::optional<double> heading) {
    std::lock_guard lock(mutex_);
    heading_ = heading;
}

void LocationUtility::didUpdateLocation(const LocationFix& fix) {
    // The absolute value also rejects timestamps too far ahead of the clock. A fix 119 s old is
    // taken; one 120 s old, or 130 s in the future, is dropped.
    const double age = std::chrono::duration<double>(clock_() - fix.timestamp).count();
    if (!(std::fabs(age) < kMaximumFixAge)) return;  // a cached fix: the held one stays
    setCurrentLocation(fix);
}

void LocationUtility::didUpdateHeading(double trueHeading) { setCurrentHeading(trueHeading); }

void LocationUtility::didFail() {
    std::lock_guard lock(mutex_);
    location_.reset();
    heading_.reset();
}

void LocationUtility::reset() {
    setBackend(nullptr);
    clock_ = [] { return std::chrono::system_clock::now(); };
    std::lock_guard lock(mutex_);
    location_.reset();
    heading_.reset();
}

}  // namespace platform::sensors
