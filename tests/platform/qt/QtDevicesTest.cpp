// The desktop's devices through Qt: the volume keys take a picture while the shutter is enabled,
// and a machine without motion sensors or a location service stays upright and without a position.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QAccelerometer>
#include <QKeyEvent>
#include <QObject>
#include <QSensor>

#include "platform/qt/QtDevices.h"
#include "platform/sensors/LocationUtility.h"
#include "platform/sensors/MotionUtility.h"
#include "platform/sensors/VolumeButtonController.h"

using namespace platform::sensors;

namespace {
struct QtDevicesTest : ::testing::Test {
    // Qt allows one application object at a time, so the first call creates it and installs the
    // devices, and later calls return the same one. The arguments are static because
    // QGuiApplication keeps references to argc and argv, which must outlive it.
    static QGuiApplication& app() {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication* instance = [] {
            auto* a = new QGuiApplication(argc, argv);
            platform::qt::installQtDevices(a);
            return a;
        }();
        return *instance;
    }
    // sendEvent delivers the key before it returns, passing the application's event filters first,
    // so a test can check its counters straight after a press.
    bool press(Qt::Key key, QObject& target, bool autoRepeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&target, &event);
        return event.isAccepted();
    }
};

// Counts the key presses that reach it.
class KeyCounter : public QObject {
public:
    int keys = 0;
    // A key press that an event filter consumes never gets here, so `keys` tells whether the
    // shutter kept the key.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::KeyPress) ++keys;
        return QObject::event(e);
    }
};
}  // namespace

TEST_F(QtDevicesTest, VolumeKeysTakeAPictureOnlyWhileTheShutterIsEnabled) {
    app();
    auto& shutter = VolumeButtonController::sharedInstance();
    int shots = 0;
    shutter.setAction([&] { ++shots; });
    KeyCounter target;

    press(Qt::Key_VolumeUp, target);
    EXPECT_EQ(shots, 0);
    EXPECT_EQ(target.keys, 1) << "disabled: the key goes on to the program";

    shutter.enable();
    press(Qt::Key_VolumeUp, target);
    press(Qt::Key_VolumeDown, target);
    // Sent with autoRepeat set, so it adds nothing: volume up and the first volume down make the
    // two shots.
    press(Qt::Key_VolumeDown, target, /*autoRepeat=*/true);
    EXPECT_EQ(shots, 2) << "one shot a press; a held key's repeats take none";
    EXPECT_EQ(target.keys, 1) << "the shutter keeps the keys";
    press(Qt::Key_A, target);
    EXPECT_EQ(target.keys, 2);
    shutter.disable();
    // The action refers to the local `shots`, while the shared controller outlives this test, so
    // it is cleared before leaving.
    shutter.setAction(nullptr);
}

TEST_F(QtDevicesTest, NoSensorsOrLocationServiceMeansUprightAndNoPosition) {
    app();
    auto& motion = MotionUtility::sharedInstance();
    motion.startAccelerometerUpdates();
    motion.startDeviceMotionUpdates();
    // On a machine with an accelerometer these values depend on the hardware, so there only the
    // start and stop calls are exercised.
    if (QSensor::sensorsForType(QAccelerometer::sensorType).isEmpty()) {
        EXPECT_FALSE(motion.accelerometerActive());
        EXPECT_EQ(motion.deviceOrientation(), 1);
    }
    motion.stopAccelerometerUpdates();
    motion.stopDeviceMotionUpdates();

    auto& location = LocationUtility::sharedInstance();
    location.setEnabled(true);  // returns at once whatever the desktop offers
    // The backend is made here just to learn whether this desktop has one; without it, enabling
    // must not stick.
    if (!platform::qt::makeQtLocationBackend()) {
        EXPECT_FALSE(location.enabled());
        EXPECT_FALSE(location.currentLocationAvailable());
    }
    location.setEnabled(false);
}
