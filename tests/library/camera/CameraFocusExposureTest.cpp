// The cameras' focus part on a camera of the test's own and a simulated clock: the motion unlock
// after a tap, the auto-focus indicator while continuous focus hunts at the centre, a camera
// without points of interest, and a camera that goes away with waits open. (The camera screen's
// and the live camera's own tests run the same part through their owners.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/AppConstants.h"
#include "library/camera/CameraFocusExposure.h"
#include "library/camera/CameraFocusIndicator.h"
#include "platform/sensors/MotionUtility.h"

namespace {

using platform::capture::ExposureMode;
using platform::capture::FocusMode;
using platform::capture::PointOfInterest;
using platform::sensors::MotionBackend;
using platform::sensors::RotationMatrix;

class FakeCamera : public library::FocusCamera {
public:
    bool present() const override { return true; }
    bool focusSupported(FocusMode) const override { return points; }
    bool exposureSupported(ExposureMode) const override { return points; }
    void configure(const Settings& s) override {
        ++configurations;
        if (s.focus) {
            focusMode = *s.focus;
            focusPoint = s.point;
        }
        if (s.exposure) {
            exposureMode = *s.exposure;
            exposurePoint = s.point;
        }
        if (s.exposureTargetBias) bias = *s.exposureTargetBias;
    }
    std::optional<BiasRange> exposureBiasRange() const override { return BiasRange{-2, 2}; }
    std::optional<double> exposureTargetBias() const override { return bias; }
    bool adjustingFocus() const override { return focusMoving; }
    bool continuousFocusAtCentre() const override {
        return focusMode == FocusMode::ContinuousAutoFocus && focusPoint == PointOfInterest{0.5, 0.5};
    }

    bool points = true;  // points of interest in every mode
    bool focusMoving = false;
    int configurations = 0;
    FocusMode focusMode = FocusMode::ContinuousAutoFocus;
    ExposureMode exposureMode = ExposureMode::ContinuousAutoExposure;
    PointOfInterest focusPoint, exposurePoint;
    double bias = 0;
};

// Device motion whose attitudes the test gives.
class FakeMotion : public MotionBackend {
public:
    bool accelerometerAvailable() const override { return false; }
    bool deviceMotionAvailable() const override { return true; }
    void startAccelerometer(double, std::function<void(platform::sensors::Acceleration)>) override {}
    void stopAccelerometer() override {}
    void startDeviceMotion(std::function<void(std::optional<RotationMatrix>)> sample) override {
        sample_ = std::move(sample);
    }
    // A sample already on its way still arrives.
    void stopDeviceMotion() override {}
    // The device's third attitude axis tilted by the angle whose cosine is given.
    void tilt(double cosine) {
        RotationMatrix m;
        m.m32 = std::sqrt(1 - cosine * cosine);
        m.m33 = cosine;
        if (sample_) sample_(m);
    }

private:
    std::function<void(std::optional<RotationMatrix>)> sample_;
};

class CameraFocusExposureTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::sensors::MotionUtility::sharedInstance().setBackend(motion_);
        make(0);
    }
    void TearDown() override {
        part_.reset();
        platform::sensors::MotionUtility::sharedInstance().setBackend(nullptr);
    }
    void make(double tapIndicatorDelay) {
        part_.reset();
        part_ = std::make_unique<library::CameraFocusExposure>(
            camera_,
            library::CameraFocusExposure::View{
                .devicePoint = [](media::Point p) { return media::Point{p.x / 100, p.y / 100}; },
                .size = [] { return media::Size{200, 100}; }},
            library::CameraFocusExposure::Options{
                .timeouts = {.snapshotFocus = 3, .exposure = 2, .tapFocus = 3},
                .tapIndicatorDelay = tapIndicatorDelay,
                .scheduler = [this](double seconds, std::function<void()> work) {
                    timers_.push_back({now_ + seconds, std::move(work)});
                }});
        part_->setFocusIndicator(&indicator_);
        part_->enableFocus();
        motion_->tilt(1);  // the attitude the observation starts from
    }
    // The simulated clock: runs what falls due, in order.
    void advance(double seconds) {
        const double end = now_ + seconds;
        for (;;) {
            auto next = std::min_element(timers_.begin(), timers_.end(),
                                         [](const auto& a, const auto& b) { return a.first < b.first; });
            if (next == timers_.end() || next->first > end) break;
            now_ = next->first;
            auto work = std::move(next->second);
            timers_.erase(next);
            work();
        }
        now_ = end;
    }
    // A tap whose exposure settles.
    void tapAndSettle(media::Point at) {
        part_->handleFocusTap(at);
        part_->adjustingChanged(false, true);
        part_->adjustingChanged(false, false);
    }

    FakeCamera camera_;
    std::shared_ptr<FakeMotion> motion_ = std::make_shared<FakeMotion>();
    library::HeadlessFocusIndicator indicator_;
    std::unique_ptr<library::CameraFocusExposure> part_;
    std::vector<std::pair<double, std::function<void()>>> timers_;
    double now_ = 0;
};

TEST_F(CameraFocusExposureTest, TurningTheDeviceAwayAfterATapBringsBackContinuousFocusAtTheCentre) {
    struct Case {
        const char* what;
        double turnCosine;       // how far the device turns after the tap has settled
        bool stoppedFirst;       // the camera stops (focus disabled) before the turn
        bool restored;
    } cases[] = {
        {"a turn of about 30 degrees", 0.87, false, true},
        {"a turn of about 10 degrees", 0.985, false, false},
        {"a turn after the camera stopped", 0.87, true, false},
    };
    for (const Case& c : cases) {
        make(0);
        tapAndSettle({30, 40});
        ASSERT_EQ(camera_.focusMode, FocusMode::AutoFocus) << c.what;
        ASSERT_EQ(camera_.focusPoint, (PointOfInterest{0.3, 0.4})) << c.what;
        EXPECT_TRUE(part_->motionUnlockArmed()) << c.what;
        if (c.stoppedFirst) part_->disableFocus();
        motion_->tilt(c.turnCosine);
        advance(0.01);
        EXPECT_EQ(camera_.focusMode == FocusMode::ContinuousAutoFocus, c.restored) << c.what;
        EXPECT_EQ(camera_.exposureMode == ExposureMode::ContinuousAutoExposure, c.restored) << c.what;
        EXPECT_EQ(camera_.focusPoint == (PointOfInterest{0.5, 0.5}), c.restored) << c.what;
    }
}

// A turn noticed just before the lock was taken up again (a drag of the exposure; a snapshot's
// focus wait and a new tap) is a leftover of the old lock: its main-queue hop must not undo the
// new one. The new lock's own turn, measured from where the device then pointed, still does.
TEST_F(CameraFocusExposureTest, ATurnNoticedBeforeTheLockWasRenewedLeavesTheNewLockAlone) {
    struct Case {
        const char* what;
        std::function<void()> renew;  // runs between the turn and its hop to the main queue
        PointOfInterest locked;       // where focus stays locked
    } cases[] = {
        {"a drag of the exposure", [this] { part_->setExposureTargetBias(0.75); }, {0.3, 0.4}},
        {"a snapshot's wait, then a new tap",
         [this] {
             part_->waitForFocus([](bool) {});
             tapAndSettle({60, 20});
         },
         {0.6, 0.2}},
    };
    for (const Case& c : cases) {
        make(0);
        tapAndSettle({30, 40});
        motion_->tilt(0.87);  // noticed; its work waits for the main queue
        c.renew();
        ASSERT_TRUE(part_->motionUnlockArmed()) << c.what;
        const double bias = camera_.bias;
        advance(0.01);
        EXPECT_EQ(camera_.focusMode, FocusMode::AutoFocus) << c.what;
        EXPECT_EQ(camera_.exposureMode, ExposureMode::AutoExpose) << c.what;
        EXPECT_EQ(camera_.focusPoint, c.locked) << c.what;
        EXPECT_DOUBLE_EQ(camera_.bias, bias) << c.what;
        EXPECT_TRUE(part_->motionUnlockArmed()) << c.what;
        // Turning back from where the device pointed when the lock was renewed.
        motion_->tilt(1);
        advance(0.01);
        EXPECT_EQ(camera_.focusMode, FocusMode::ContinuousAutoFocus) << c.what;
        EXPECT_EQ(camera_.focusPoint, (PointOfInterest{0.5, 0.5})) << c.what;
        EXPECT_FALSE(part_->motionUnlockArmed()) << c.what;
    }
}

TEST_F(CameraFocusExposureTest, ATapsIndicatorStepsBackWhenItsWaitEndsAtOnceOrAfterTheDelay) {
    for (const double delay : {0.0, 0.5}) {
        make(delay);
        indicator_.pendingDismissDelay = -1;
        part_->handleFocusTap({30, 40});
        EXPECT_TRUE(indicator_.isPointFocusViewActive());
        EXPECT_DOUBLE_EQ(indicator_.at.x, 30);
        part_->adjustingChanged(false, false);
        // At once: dismissed (a drawn indicator dims); with a delay: handed the delay.
        EXPECT_EQ(indicator_.isPointFocusViewActive(), delay > 0) << delay;
        EXPECT_DOUBLE_EQ(indicator_.pendingDismissDelay, delay > 0 ? delay : -1) << delay;
    }
}

TEST_F(CameraFocusExposureTest, ContinuousFocusHuntingAtTheCentreShowsTheAutoIndicatorThere) {
    struct Case {
        const char* what;
        bool tappedFirst;  // focus locked at a tapped point
        bool disabled;
        bool shown;
    } cases[] = {
        {"continuous focus at the centre", false, false, true},
        {"focus held at a tapped point", true, false, false},
        {"focus disabled", false, true, false},
    };
    for (const Case& c : cases) {
        make(0);
        if (c.tappedFirst) tapAndSettle({30, 40});
        indicator_.dismissFocusView(false);
        if (c.disabled) part_->disableFocus();
        camera_.bias = 1.5;
        part_->adjustingChanged(true, true);
        EXPECT_EQ(indicator_.isAutoFocusViewActive(), c.shown) << c.what;
        if (!c.shown) continue;
        EXPECT_EQ(indicator_.at, (media::Point{100, 50})) << "the view's centre";
        EXPECT_DOUBLE_EQ(camera_.bias, 0) << "the exposure bias back in the middle of its range";
        part_->adjustingChanged(true, false);
        advance(0.4);
        EXPECT_TRUE(indicator_.isAutoFocusViewActive()) << "it stays a moment after focus settled";
        advance(0.2);
        EXPECT_FALSE(indicator_.isAutoFocusViewActive());
    }
}

TEST_F(CameraFocusExposureTest, ACameraWithoutPointsOfInterestIsLeftAloneAndATapsWaitEndsAtOnce) {
    camera_.points = false;
    make(0);
    const int before = camera_.configurations;
    std::vector<bool> ends;
    part_->handleFocusTap({30, 40});
    EXPECT_EQ(camera_.focusPoint, (PointOfInterest{0.5, 0.5}));
    EXPECT_FALSE(part_->pendingFocusAndExposure());
    part_->waitForPendingFocusAndExposure([&](bool ok) { ends.push_back(ok); });
    EXPECT_EQ(ends, std::vector<bool>{true});
    // The tap's exposure reset still reaches the camera; nothing else does.
    EXPECT_EQ(camera_.configurations - before, 1);
}

TEST_F(CameraFocusExposureTest, ACameraGoingAwayEndsEveryWaitOnceAndGivesTouchesBack) {
    struct Case {
        const char* what;
        bool behindATap;  // the snapshot waits behind a tap's wait, or for moving focus
    } cases[] = {{"behind a tap's wait", true}, {"for moving focus", false}};
    for (const Case& c : cases) {
        make(0);
        camera_.focusMoving = !c.behindATap;
        std::vector<bool> tap, snapshot;
        if (c.behindATap) {
            part_->focusAtPoint({30, 40}, true);
            part_->waitForPendingFocusAndExposure([&](bool ok) { tap.push_back(ok); });
        }
        part_->waitForFocus([&](bool ok) { snapshot.push_back(ok); });
        EXPECT_TRUE(snapshot.empty()) << c.what;
        part_->cameraGone();
        EXPECT_EQ(tap, c.behindATap ? std::vector<bool>{false} : std::vector<bool>{}) << c.what;
        advance(0);
        EXPECT_EQ(snapshot.size(), 1u) << c.what;
        EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents()) << c.what;
        advance(10);
        EXPECT_EQ(tap.size(), c.behindATap ? 1u : 0u) << c.what;
        EXPECT_EQ(snapshot.size(), 1u) << c.what;
        camera_.focusMoving = false;
    }
}

}  // namespace
