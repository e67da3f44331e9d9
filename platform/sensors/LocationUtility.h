// The location service: the one process-wide holder of the latest position fix and compass
// heading, so that saved stills can be geotagged. Only the "Geotagging" setting starts it; without
// it no position is ever collected. Where the desktop has no location service (no backend, or the
// service off or refused) enabling does nothing and the stills carry no position: it never waits.
//
// Main thread only (the backend delivers its callbacks there); the fix and heading are guarded so
// that the thread writing a still may read them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::sensors {

struct LocationFix {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double horizontalAccuracy = 0;
    std::chrono::system_clock::time_point timestamp;
};

// Authorisation: 0 not determined, 1 restricted, 2 denied, 3 authorised.
enum class LocationAuthorization : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// The desktop's location service (Qt Positioning in the app; a fake in tests).
class LocationBackend {
public:
    virtual ~LocationBackend() = default;
    virtual bool servicesEnabled() const = 0;
    virtual LocationAuthorization authorization() const = 0;
    virtual void requestWhenInUseAuthorization() {}
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
    virtual void startUpdatingHeading() {}
    virtual void stopUpdatingHeading() {}
};

class LocationUtility {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // A fix older than this (a cached one) is not taken.
    static constexpr double kMaximumFixAge = 120.0;

    static LocationUtility& sharedInstance();
    LocationUtility();

    // The service to use (null: none, so no location).
    void setBackend(std::shared_ptr<LocationBackend> backend);

    bool locationServicesAvailable() const;
    void setEnabled(bool enabled);
    void startUpdating();
    void stopUpdating();
    bool enabled() const { return enabled_; }

    std::optional<LocationFix> currentLocation() const;
    std::optional<double> currentHeading() const;
    void setCurrentLocation(std::optional<LocationFix> fix);
    void setCurrentHeading(std::optional<double> heading);
    bool currentLocationAvailable() const { return currentLocation().has_value(); }
    bool currentHeadingAvailable() const { return currentHeading().has_value(); }

    // The backend's callbacks.
    void didUpdateLocation(const LocationFix& fix);
    void didUpdateHeading(double trueHeading);
    void didFail();

    void setClock(Clock clock) { clock_ = std::move(clock); }
    // Back to the start: disabled, nothing held, no backend (tests).
    void reset();

private:
    std::shared_ptr<LocationBackend> backend_;
    Clock clock_;
    bool enabled_ = false;
    mutable std::mutex mutex_;
    std::optional<LocationFix> location_;
    std::optional<double> heading_;
};

}  // namespace platform::sensors
