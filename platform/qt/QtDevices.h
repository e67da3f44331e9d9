// The desktop's motion sensors, location service and volume keys for the Qt-free services of
// platform/sensors: Qt Sensors (an accelerometer and a rotation sensor, where the machine has
// them; most desktops have none, and the device then stays upright), Qt Positioning (the desktop's
// location service; none present means no location) and a key filter that turns the volume keys
// into shutter presses while the volume-key shutter is enabled.
#pragma once

#include <memory>

class QCoreApplication;

namespace platform::sensors {
class LocationBackend;
class MotionBackend;
}  // namespace platform::sensors

namespace platform::qt {

// The sensors Qt finds (the backend reports what is available).
std::shared_ptr<sensors::MotionBackend> makeQtMotionBackend();
// The desktop's location service, or null when Qt has none (no positioning plugin, no source).
std::shared_ptr<sensors::LocationBackend> makeQtLocationBackend();

// Installs all three on the process-wide services and the volume-key filter on the application:
// volume key presses run the shared volume-key shutter while it is enabled (and are then kept
// from the rest of the program); the application's active state disables and re-enables it.
void installQtDevices(QCoreApplication* application);

}  // namespace platform::qt
