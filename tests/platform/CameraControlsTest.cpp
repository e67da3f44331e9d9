// The camera controls shared by the camera screen and the render view's live camera: the exposure
// drag (direction by orientation, gain, clamping, restarts, reports that cannot move anything)
// and the mapping of a preview's point to the camera's point of interest for every gravity,
// mirroring and zoom (never a NaN for a preview not laid out or a picture without size).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/capture/CameraControls.h"

namespace platform::capture {
namespace {

// Each report adds gain x translation / view length to the value, with the translation counted
// whole from the start of the drag and not as the change since the last report. Holding the finger
// still at an offset therefore keeps moving the value.
TEST(ExposureDragTest, ReportsMoveTheValueByGainTimesTheWholeTranslation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double screen = ExposureDrag::kScreenGain;
    struct Report {
        double tx, ty;
        std::optional<double> value;  // none: ignored
        // True for the first report that is accepted, which starts from the middle, 0.5. An
        // ignored report does not use up the start.
        bool restarted = false;
    };
    struct Case {
        const char* what;
        double width, height;
        int orientation;
        double gain;
        std::vector<Report> reports;
    };
    // Upright, -400 over a height of 400 adds one whole screen gain: 0.5 + 0.015 = 0.515, then
    // 0.53 for the same report again. With gain 0.025, 100 over 400 adds 0.00625. Overshoot is not
    // remembered: after the clamp at 0 the next report gives 0 + 0.015.
    const Case cases[] = {
        {"upright: up brightens by gain x t / height", 300, 400, 1, screen, {{0, -400, 0.515, true}}},
        {"a held offset keeps moving the value", 300, 400, 1, screen, {{0, -400, 0.515, true}, {0, -400, 0.53}}},
        {"clamped at the top", 300, 400, 1, screen, {{0, -1e6, 1, true}}},
        {"clamped at the bottom, and back from it", 300, 400, 1, screen, {{0, 1e6, 0, true}, {0, -400, 0.015}}},
        {"sideways moves nothing upright", 300, 400, 1, screen, {{50, 0, 0.5, true}}},
        {"upside down: down brightens", 300, 400, 2, 0.025, {{0, 100, 0.50625, true}}},
        {"landscape right: left brightens, over the width", 400, 300, 4, 0.025, {{-100, 0, 0.50625, true}}},
        {"landscape left: right brightens, over the width", 400, 300, 3, 0.025, {{100, 0, 0.50625, true}}},
        {"a view without height is ignored", 300, 0, 1, screen, {{0, -400, std::nullopt}}},
        {"a view without width is ignored in landscape", 0, 300, 3, screen, {{10, 0, std::nullopt}}},
        {"a translation not a number is ignored, the next one starts", 300, 400, 1, screen,
         {{0, nan, std::nullopt}, {0, -400, 0.515, true}}},
    };
    for (const Case& c : cases) {
        // A new drag for each case, so that no value or start carries over; it has no value until
        // a report is accepted.
        ExposureDrag drag;
        EXPECT_FALSE(drag.value()) << c.what;
        for (const Report& r : c.reports) {
            const auto step = drag.report(r.tx, r.ty, c.width, c.height, c.orientation, c.gain);
            // Fatal on a mismatch, because both optionals are dereferenced below.
            ASSERT_EQ(step.has_value(), r.value.has_value()) << c.what;
            if (!step) continue;
            EXPECT_NEAR(step->value, *r.value, 1e-12) << c.what;
            EXPECT_EQ(step->restarted, r.restarted) << c.what;
            // The drag must keep exactly the value it handed out, since the next report builds on
            // it.
            EXPECT_EQ(drag.value(), step->value) << c.what;
        }
    }
}

// Starts from the clamped top, so that carrying on from the old value could not give 0.515. The
// second report after the restart shows that the request is used up by the first.
TEST(ExposureDragTest, ARestartBeginsAgainAtTheMiddleOnce) {
    ExposureDrag drag;
    ASSERT_TRUE(drag.report(0, -1e6, 300, 400, 1, ExposureDrag::kScreenGain));
    EXPECT_EQ(drag.value(), 1.0);
    drag.restart();
    EXPECT_EQ(drag.value(), 1.0) << "the value stays until the next report";
    const auto step = drag.report(0, -400, 300, 400, 1, ExposureDrag::kScreenGain);
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->restarted);
    EXPECT_NEAR(step->value, 0.515, 1e-12);
    const auto next = drag.report(0, -400, 300, 400, 1, ExposureDrag::kScreenGain);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->restarted);
}

// The gain is 0.025 x wanted rate / measured rate, so the value moves equally fast per second
// however many reports arrive: at 15 a second each step doubles to 0.05, at 60 it halves to
// 0.0125. A rate that is zero, negative, infinite or NaN falls back to 0.025.
TEST(ExposureDragTest, TheLiveGainFollowsTheMeasuredRate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double measured, gain;
    } cases[] = {{30, 0.025}, {15, 0.05}, {60, 0.0125}, {0, 0.025}, {nan, 0.025}, {-5, 0.025},
                 {std::numeric_limits<double>::infinity(), 0.025}};
    for (const auto& c : cases) EXPECT_NEAR(ExposureDrag::liveGain(30, c.measured), c.gain, 1e-12) << c.measured;
}

TEST(PointOfInterestTest, PreviewPointsMapToTheSensorsFrame) {
    // The aperture is given in the sensor's landscape frame, while the preview shows it turned
    // upright, so 640 x 480 appears as 480 wide and 640 high. Sensor x runs down the view and
    // sensor y runs from right to left.
    const PreviewGeometry portrait{.width = 300, .height = 400, .apertureWidth = 640, .apertureHeight = 480};
    // Works on its own copy of the geometry, so the shared portrait stays as it is for the other
    // rows.
    auto with = [](PreviewGeometry g, PreviewGravity gravity, bool mirrored = false, double zoom = 1) {
        g.gravity = gravity;
        g.mirrored = mirrored;
        g.zoom = zoom;
        return g;
    };
    PreviewGeometry noPicture = portrait;
    noPicture.apertureWidth = noPicture.apertureHeight = 0;
    // The upright picture fits at 300 / 640 and is 225 wide, which leaves bars of 37.5 left and
    // right.
    const PreviewGeometry square{.width = 300, .height = 300, .gravity = PreviewGravity::Aspect,
                                 .apertureWidth = 640, .apertureHeight = 480};
    // The picture fits at 100 / 640 and is 75 wide, so the left bar ends at (400 - 75) / 2 =
    // 162.5.
    const PreviewGeometry wide{.width = 400, .height = 100, .gravity = PreviewGravity::Aspect,
                               .apertureWidth = 640, .apertureHeight = 480};
    struct Case {
        const char* what;
        double x, y;
        PreviewGeometry preview;
        PointOfInterest expected;
    };
    // Stretched, (0, 0) gives x = 0 / 400 and y = 1 - 0 / 300, hence {0, 1}. Zoom 2 first moves
    // that corner halfway to the centre, to (75, 100), giving {0.25, 0.75}. Filled at 300 x 500
    // the picture is 375 wide with 37.5 cut from each side, so the view's left edge is 37.5 / 375
    // = 0.1 into it and y is 0.9. At 400 x 100 it is 533.3 high with 216.7 cut off above: 216.7 /
    // 533.3 = 0.40625.
    const Case cases[] = {
        {"the centre, filled", 150, 200, with(portrait, PreviewGravity::AspectFill), {0.5, 0.5}},
        {"stretched: the view's axes turned", 0, 0, with(portrait, PreviewGravity::Resize), {0, 1}},
        {"stretched, bottom right", 300, 400, with(portrait, PreviewGravity::Resize), {1, 0}},
        {"mirrored: the right edge is the left one", 300, 0, with(portrait, PreviewGravity::Resize, true), {0, 1}},
        {"zoom about the centre keeps the centre", 150, 200, with(portrait, PreviewGravity::AspectFill, false, 2),
         {0.5, 0.5}},
        {"zoom 2: the corner is a quarter in", 0, 0, with(portrait, PreviewGravity::Resize, false, 2), {0.25, 0.75}},
        {"a zoom below 1 is not undone", 0, 0, with(portrait, PreviewGravity::Resize, false, 0.5), {0, 1}},
        {"filled, a taller preview: the picture's sides are cut", 0, 250,
         {.width = 300, .height = 500, .gravity = PreviewGravity::AspectFill, .apertureWidth = 640,
          .apertureHeight = 480},
         {0.5, 0.9}},
        {"filled, a wider preview: top and bottom are cut", 200, 0,
         {.width = 400, .height = 100, .gravity = PreviewGravity::AspectFill, .apertureWidth = 640,
          .apertureHeight = 480},
         {0.40625, 0.5}},
        {"fitted, bars left and right: a tap on a bar gives the centre", 10, 150, square, {0.5, 0.5}},
        {"fitted, bars left and right: the picture's left edge", 37.5, 0, square, {0, 1}},
        {"fitted, bars above and below: a tap on a bar gives the centre", 150, 5,
         {.width = 300, .height = 600, .gravity = PreviewGravity::Aspect, .apertureWidth = 480,
          .apertureHeight = 640},
         {0.5, 0.5}},
        {"fitted, bars above and below: the picture's top edge", 0, 187.5,
         {.width = 300, .height = 600, .gravity = PreviewGravity::Aspect, .apertureWidth = 480,
          .apertureHeight = 640},
         {0, 1}},
        {"fitted, wide: the picture's left edge", 162.5, 0, wide, {0, 1}},
        {"fitted, wide: a tap on the left bar gives the centre", 100, 0, wide, {0.5, 0.5}},
        {"no picture yet: only a stretched one maps", 0, 0, with(noPicture, PreviewGravity::Aspect), {0.5, 0.5}},
        {"no picture yet, stretched", 0, 0, with(noPicture, PreviewGravity::Resize), {0, 1}},
        {"a preview not laid out gives the centre, not a NaN", 1, 1, PreviewGeometry{}, {0.5, 0.5}},
    };
    // A NaN result would fail here as well, since no comparison with it holds; that is what guards
    // the rows without a size.
    for (const Case& c : cases) {
        const PointOfInterest q = viewPointToDevicePointOfInterest(c.x, c.y, c.preview);
        EXPECT_NEAR(q.x, c.expected.x, 1e-9) << c.what;
        EXPECT_NEAR(q.y, c.expected.y, 1e-9) << c.what;
    }
}

}  // namespace
}  // namespace platform::capture
