/*
 * Adapts Qt Sensors, Qt Positioning and Qt key events to the sensor services. installQtDevices
 * hands one backend each to the shared MotionUtility and LocationUtility and puts an event filter
 * on the application. From then on the services drive the backends through start and stop, and
 * data flows back by two routes: motion samples go through the callback given at start, while
 * fixes, headings and errors go straight to the shared LocationUtility. Every signal connection
 * uses its Qt sensor or source as context object, so destroying that object also ends its
 * callbacks.
 */
#include "platform/qt/QtDevices.h"

#include <QAccelerometer>
#include <QCoreApplication>
#include <QEvent>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuaternion>
#include <QRotationSensor>
#include <QSensor>

#include <cmath>

#include "platform/sensors/LocationUtility.h"
#include "platform/sensors/MotionUtility.h"
#include "platform/sensors/VolumeButtonController.h"

namespace platform::qt {

namespace {

constexpr double kGravity = 9.80665;

class QtMotionBackend : public sensors::MotionBackend {
public:
    // Asks Qt which sensors are registered without creating one, so it can be called before any
    // start.
    bool accelerometerAvailable() const override { return !QSensor::sensorsForType(QAccelerometer::sensorType).isEmpty(); }
    bool deviceMotionAvailable() const override { return !QSensor::sensorsForType(QRotationSensor::sensorType).isEmpty(); }

    // Each start builds a new sensor, replacing one still held. The interval is in seconds and
    // must not be zero, since its inverse is the data rate: 0.1 gives 10 readings a second.
    void startAccelerometer(double interval, std::function<void(sensors::Acceleration)> sample) override {
        accelerometer_ = std::make_unique<QAccelerometer>();
        // Combined keeps gravity in the readings. Without it a device at rest would read about
        // zero and no orientation could be derived.
        accelerometer_->setAccelerationMode(QAccelerometer::Combined);
        accelerometer_->setDataRate(static_cast<int>(std::lround(1.0 / interval)));
        QObject::connect(accelerometer_.get(), &QSensor::readingChanged, accelerometer_.get(),
                         [this, sample = std::move(sample)] {
                             const auto* r = accelerometer_->reading();
                             if (!r) return;
                             // Qt reads the reaction to gravity in m/s²; the service wants gravity
                             // itself in units of g (upright: y = -1).
                             sample({-r->x() / kGravity, -r->y() / kGravity, -r->z() / kGravity});
                         });
        accelerometer_->start();
    }
    // Destroying the sensor stops it and drops its connection together, so no sample follows from
    // it.
    void stopAccelerometer() override { accelerometer_.reset(); }

    void startDeviceMotion(std::function<void(std::optional<sensors::RotationMatrix>)> sample) override {
        rotation_ = std::make_unique<QRotationSensor>();
        QObject::connect(rotation_.get(), &QSensor::readingChanged, rotation_.get(), [this, sample = std::move(sample)] {
            const auto* r = rotation_->reading();
            // A signal without a reading is still passed on, as an empty attitude, whereas the
            // accelerometer callback above drops such a signal.
            if (!r) return sample(std::nullopt);
            // Qt's rotation is three Euler angles in degrees (z, then x, then y).
            const QMatrix3x3 m = (QQuaternion::fromEulerAngles(r->x(), r->y(), r->z())).toRotationMatrix();
            sensors::RotationMatrix out;
            out.m11 = m(0, 0); out.m12 = m(0, 1); out.m13 = m(0, 2);
            out.m21 = m(1, 0); out.m22 = m(1, 1); out.m23 = m(1, 2);
            out.m31 = m(2, 0); out.m32 = m(2, 1); out.m33 = m(2, 2);
            sample(out);
        });
        rotation_->start();
    }
    void stopDeviceMotion() override { rotation_.reset(); }

private:
    std::unique_ptr<QAccelerometer> accelerometer_;
    std::unique_ptr<QRotationSensor> rotation_;
};

// Owns the position source and turns its signals into calls on the shared LocationUtility. It
// doesn't override the heading start and stop hooks, so a heading arrives only along with a
// position that carries a direction.
class QtLocationBackend : public sensors::LocationBackend {
public:
    explicit QtLocationBackend(QGeoPositionInfoSource* source) : source_(source) {
        QObject::connect(source_, &QGeoPositionInfoSource::positionUpdated, source_, [](const QGeoPositionInfo& info) {
            // An invalid position info lacks a usable coordinate or timestamp, and the age check
            // in didUpdateLocation needs the timestamp.
            if (!info.isValid()) return;
            sensors::LocationFix fix;
            fix.latitude = info.coordinate().latitude();
            fix.longitude = info.coordinate().longitude();
            const double altitude = info.coordinate().altitude();
            // Qt reports NaN as the altitude of a two-dimensional fix. It is stored as 0, so 0 can
            // mean either sea level or unknown.
            fix.altitude = std::isnan(altitude) ? 0.0 : altitude;
            if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
                fix.horizontalAccuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
            fix.timestamp = std::chrono::system_clock::time_point(
                std::chrono::milliseconds(info.timestamp().toMSecsSinceEpoch()));
            auto& location = sensors::LocationUtility::sharedInstance();
            location.didUpdateLocation(fix);
            if (info.hasAttribute(QGeoPositionInfo::Direction))
                location.didUpdateHeading(info.attribute(QGeoPositionInfo::Direction));
        });
        QObject::connect(source_, &QGeoPositionInfoSource::errorOccurred, source_,
                         [this](QGeoPositionInfoSource::Error error) {
                             // The refusal is remembered for the life of this backend:
                             // authorization() then answers Denied, and LocationUtility refuses to
                             // start updates. Other errors clear the held fix and heading but
                             // leave a later start possible.
                             if (error == QGeoPositionInfoSource::AccessError) denied_ = true;
                             if (error != QGeoPositionInfoSource::NoError)
                                 sensors::LocationUtility::sharedInstance().didFail();
                         });
    }
    ~QtLocationBackend() override { delete source_; }
    bool servicesEnabled() const override { return source_ != nullptr; }
    sensors::LocationAuthorization authorization() const override {
        // NotDetermined is enough to start, because LocationUtility turns away only Denied.
        return denied_ ? sensors::LocationAuthorization::Denied : sensors::LocationAuthorization::NotDetermined;
    }
    void startUpdatingLocation() override { source_->startUpdates(); }
    void stopUpdatingLocation() override { source_->stopUpdates(); }

private:
    QGeoPositionInfoSource* source_;
    bool denied_ = false;
};

// Volume keys and the application's active state, for the shared volume-key shutter.
class VolumeKeyFilter : public QObject {
public:
    using QObject::QObject;
    // Installed on the application, this sees events for every object in the GUI thread. Returning
    // true ends delivery, so a volume key is handled at its first receiver and not counted again
    // as it travels on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_VolumeUp || key->key() == Qt::Key_VolumeDown) {
                auto& volume = sensors::VolumeButtonController::sharedInstance();
                // While the shutter is disabled the key passes through untouched, so it keeps its
                // usual effect elsewhere.
                if (!volume.enabled()) return false;
                // One press is one shot: the release and the repeats of a held key are kept too.
                if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
                    volume.volumeKeyPressed(key->key() == Qt::Key_VolumeUp);
                // Holding a key yields a press, repeats and a release. The shutter runs once, yet
                // all of them are swallowed here.
                return true;
            }
        } else if (event->type() == QEvent::ApplicationStateChange && watched == QCoreApplication::instance()) {
            const auto state = static_cast<QApplicationStateChangeEvent*>(event)->applicationState();
            auto& volume = sensors::VolumeButtonController::sharedInstance();
            // Every state other than active, such as inactive, hidden or suspended, counts as
            // resigning.
            if (state == Qt::ApplicationActive)
                volume.applicationDidBecomeActive();
            else
                volume.applicationWillResignActive();
        }
        return false;
    }
};

}  // namespace

std::shared_ptr<sensors::MotionBackend> makeQtMotionBackend() { return std::make_shared<QtMotionBackend>(); }

std::shared_ptr<sensors::LocationBackend> makeQtLocationBackend() {
    // Created without a parent, because the backend's destructor deletes it and a Qt parent would
    // be a second owner.
    QGeoPositionInfoSource* source = QGeoPositionInfoSource::createDefaultSource(nullptr);
    if (!source) return nullptr;
    return std::make_shared<QtLocationBackend>(source);
}

void installQtDevices(QCoreApplication* application) {
    sensors::MotionUtility::sharedInstance().setBackend(makeQtMotionBackend());
    sensors::LocationUtility::sharedInstance().setBackend(makeQtLocationBackend());
    // The application is the filter's parent and deletes it. With a null application the two
    // backends are still installed, but no key filter is. Each further call would add another
    // filter.
    if (application) application->installEventFilter(new VolumeKeyFilter(application));
}

}  // namespace platform::qt
