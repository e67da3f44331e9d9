// The device services behind the camera: orientation from gravity and the turned-away
// observation, the volume-key shutter, and the location service's fixes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/sensors/LocationUtility.h"
#include "platform/sensors/MotionUtility.h"
#include "platform/sensors/VolumeButtonController.h"

using namespace platform::sensors;

namespace {

class FakeMotion : public MotionBackend {
public:
    bool accelerometer = true;
    bool deviceMotion = true;
    int accelerometerStarts = 0;
    int deviceMotionStarts = 0;
    bool accelerometerAvailable() const override { return accelerometer; }
    bool deviceMotionAvailable() const override { return deviceMotion; }
    void startAccelerometer(double, std::function<void(Acceleration)>) override { ++accelerometerStarts; }
    void stopAccelerometer() override {}
    void startDeviceMotion(std::function<void(std::optional<RotationMatrix>)>) override { ++deviceMotionStarts; }
    void stopDeviceMotion() override {}
};

RotationMatrix thirdRow(double x, double y, double z) {
    RotationMatrix m;
    m.m31 = x;
    m.m32 = y;
    m.m33 = z;
    return m;
}

}  // namespace

TEST(MotionUtilityTest, OrientationFollowsGravityWithBandsBetween) {
    MotionUtility motion;
    std::vector<std::pair<int, int>> notices;
    motion.setOrientationChangedHandler([&](int device, int interface) { notices.emplace_back(device, interface); });
    struct Case {
        Acceleration gravity;
        int device;
        int interface;
        bool notice;
    };
    const Case cases[] = {
        {{0, -1, 0}, 1, 1, false},                                    // upright: already portrait
        {{-1, 0, 0}, 3, 3, true},                                     // gravity along -x
        {{1, 0, 0}, 4, 4, true},                                      // along +x
        {{0, 1, 0}, 2, 2, true},                                      // upside down
        {{-std::cos(0.7), std::sin(0.7), 0}, 2, 2, false},            // a = 0.7: between bands
        {{0, 0, -1}, 1, 2, true},                                     // flat: the interface stays
        {{0, 0, 1}, 1, 2, false},                                     // flat face down: no change
    };
    for (const auto& c : cases) {
        const auto before = notices.size();
        motion.accelerometerUpdate(c.gravity);
        EXPECT_EQ(motion.deviceOrientation(), c.device) << c.gravity.x << "," << c.gravity.y << "," << c.gravity.z;
        EXPECT_EQ(motion.interfaceOrientation(), c.interface);
        EXPECT_EQ(notices.size() > before, c.notice);
    }
    motion.accelerometerUpdate({-1, 0, 0}, /*error=*/true);
    EXPECT_EQ(motion.deviceOrientation(), 1) << "a sample with an error is ignored";
}

TEST(MotionUtilityTest, TurnedAwayObservationFiresOnceByThreshold) {
    struct Case {
        double threshold;
        RotationMatrix sample;
        bool fires;
    };
    const Case cases[] = {
        {1.5, thirdRow(0, 0, 1), true},                                // above 1: the first sample
        {-1.0, thirdRow(0, 0, -1), false},                             // at -1: never
        {0.94, thirdRow(0, std::sin(0.30), std::cos(0.30)), false},    // 17 degrees
        {0.94, thirdRow(0, std::sin(0.40), std::cos(0.40)), true},     // 23 degrees
    };
    for (const auto& c : cases) {
        MotionUtility motion;
        motion.deviceMotionUpdate(thirdRow(0, 0, 1));
        int fired = 0;
        motion.beginObservingDeviceMotionWithThreshold(c.threshold, [&] { ++fired; });
        motion.deviceMotionUpdate(c.sample);
        motion.deviceMotionUpdate(c.sample);
        EXPECT_EQ(fired, c.fires ? 1 : 0) << c.threshold;
    }
}

TEST(MotionUtilityTest, UpdatesStartOnlyWhereSensorsExist) {
    MotionUtility motion;
    motion.startDeviceMotionUpdates();
    motion.startAccelerometerUpdates();
    EXPECT_FALSE(motion.deviceMotionActive()) << "no backend: no sensors";
    auto fake = std::make_shared<FakeMotion>();
    fake->deviceMotion = false;
    motion.setBackend(fake);
    motion.startDeviceMotionUpdates();
    motion.startAccelerometerUpdates();
    motion.startAccelerometerUpdates();
    EXPECT_EQ(fake->deviceMotionStarts, 0);
    EXPECT_EQ(fake->accelerometerStarts, 1);
    EXPECT_EQ(motion.deviceOrientation(), 1);
}

namespace {
struct VolumeFixture : ::testing::Test {
    VolumeButtonController controller;
    std::chrono::steady_clock::time_point now{};
    int actions = 0;
    void SetUp() override {
        controller.setClock([this] { return now; });
        controller.setAction([this] { ++actions; });
    }
};
}  // namespace

TEST_F(VolumeFixture, PressRunsTheActionOnceAndPutsTheVolumeBack) {
    controller.volumeDidChange(0.6, VolumeButtonController::kExplicitVolumeChange);
    EXPECT_EQ(actions, 0) << "disabled: ignored";
    controller.volumeSystem().setVolume(0.5);
    controller.enable();
    struct Case {
        double volume;
        const char* reason;
        int actions;
    };
    const Case cases[] = {
        {0.5625, "ExplicitVolumeChange", 1},  // a press
        {0.5, "ExplicitVolumeChange", 1},     // the echo of the volume put back
        {0.4, "RouteChange", 1},              // not the user's: put back, no action
    };
    for (const auto& c : cases) {
        controller.volumeDidChange(c.volume, c.reason);
        EXPECT_EQ(actions, c.actions) << c.volume << " " << c.reason;
        EXPECT_DOUBLE_EQ(controller.volumeSystem().volume(), 0.5);
    }
    EXPECT_TRUE(controller.volumeKeyPressed(false));
    EXPECT_EQ(actions, 2) << "a volume key is a press";
    EXPECT_DOUBLE_EQ(controller.volumeSystem().volume(), 0.5);
}

TEST_F(VolumeFixture, AtTheLimitsAnUnchangedVolumeStillCounts) {
    for (double limit : {0.0, 1.0}) {
        VolumeButtonController c;
        int runs = 0;
        c.setAction([&] { ++runs; });
        c.volumeSystem().setVolume(limit);
        c.enable();
        c.volumeDidChange(limit, VolumeButtonController::kExplicitVolumeChange);
        EXPECT_TRUE(c.volumeKeyPressed(limit == 1.0));
        EXPECT_EQ(runs, 2) << limit;
    }
}

TEST_F(VolumeFixture, DelayedPressesAreIgnoredEntirelyAndTheFirstAfterClearsTheDelay) {
    controller.enable();
    controller.delayEventsForDuration(1.0);
    now += std::chrono::milliseconds(500);
    controller.volumeDidChange(0.7, VolumeButtonController::kExplicitVolumeChange);
    EXPECT_EQ(actions, 0);
    now += std::chrono::milliseconds(600);
    controller.volumeDidChange(0.7, VolumeButtonController::kExplicitVolumeChange);
    EXPECT_EQ(actions, 1);
    controller.volumeDidChange(0.3, VolumeButtonController::kExplicitVolumeChange);
    EXPECT_EQ(actions, 2) << "the delay is gone";
}

TEST_F(VolumeFixture, BackgroundDisablesAndReturningEnables) {
    controller.enable();
    controller.enable();
    controller.applicationWillResignActive();
    EXPECT_FALSE(controller.enabled());
    EXPECT_FALSE(controller.volumeKeyPressed(true));
    controller.applicationDidBecomeActive();
    EXPECT_TRUE(controller.enabled());
    EXPECT_TRUE(controller.volumeKeyPressed(true));
    EXPECT_EQ(actions, 1);
    controller.disable();
    controller.applicationWillResignActive();
    controller.applicationDidBecomeActive();
    EXPECT_FALSE(controller.enabled()) << "disabled by the program, not by the background";
}

namespace {
class FakeLocation : public LocationBackend {
public:
    bool services = true;
    LocationAuthorization status = LocationAuthorization::Authorized;
    int starts = 0, stops = 0;
    bool servicesEnabled() const override { return services; }
    LocationAuthorization authorization() const override { return status; }
    void startUpdatingLocation() override { ++starts; }
    void stopUpdatingLocation() override { ++stops; }
};
}  // namespace

TEST(LocationUtilityTest, EnablingStartsOnceAndOnlyWhereAllowed) {
    struct Case {
        bool backend;
        bool services;
        LocationAuthorization status;
        int starts;
    };
    const Case cases[] = {
        {false, true, LocationAuthorization::Authorized, 0},  // no location service on the desktop
        {true, false, LocationAuthorization::Authorized, 0},
        {true, true, LocationAuthorization::Denied, 0},
        {true, true, LocationAuthorization::Restricted, 1},
        {true, true, LocationAuthorization::NotDetermined, 1},
        {true, true, LocationAuthorization::Authorized, 1},
    };
    for (const auto& c : cases) {
        LocationUtility location;
        auto fake = std::make_shared<FakeLocation>();
        fake->services = c.services;
        fake->status = c.status;
        if (c.backend) location.setBackend(fake);
        location.setEnabled(true);
        location.setEnabled(true);
        EXPECT_EQ(fake->starts, c.starts);
        EXPECT_EQ(location.enabled(), c.starts == 1);
        location.setEnabled(false);
        EXPECT_FALSE(location.enabled());
        EXPECT_EQ(fake->stops, c.starts);
    }
}

TEST(LocationUtilityTest, StaleFixesAreIgnoredAndFailuresClear) {
    LocationUtility location;
    const auto now = std::chrono::system_clock::time_point(std::chrono::hours(1000));
    location.setClock([&] { return now; });
    LocationFix fix{48.85, 2.35, 35, 5, now - std::chrono::seconds(119)};
    location.didUpdateLocation(fix);
    ASSERT_TRUE(location.currentLocationAvailable());
    LocationFix stale{1, 1, 0, 5, now - std::chrono::seconds(121)};
    location.didUpdateLocation(stale);
    EXPECT_DOUBLE_EQ(location.currentLocation()->latitude, 48.85) << "the cached fix is ignored";
    location.didUpdateHeading(270);
    EXPECT_EQ(location.currentHeading(), 270);
    location.didFail();
    EXPECT_FALSE(location.currentLocationAvailable());
    EXPECT_FALSE(location.currentHeadingAvailable());
}
