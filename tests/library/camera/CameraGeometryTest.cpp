// The camera's arithmetic: the layout of the preview, square frame and grid; the orientation of
// a taken still and its square crop; the zoom limits and gestures (never a NaN to the camera);
// the exposure bias and its scale (the drag and the point of interest of a tap, shared with the
// live camera, are tests/platform/CameraControlsTest).
#include <gtest/gtest.h>

#include <cmath>

#include "library/camera/CameraGeometry.h"

namespace library {
namespace {

using O = media::ImageOrientation;

TEST(CameraLayoutTest, PreviewBarsAndGridForEachKindOfDisplay) {
    // A phone: the preview is the width by 4:3 at the top, bars above and below the centred square.
    CameraLayout phone = cameraLayout({QSizeF(375, 623), 120, 0});
    EXPECT_NEAR(phone.preview.height(), 499.99997, 1e-3);
    EXPECT_EQ(phone.preview.top(), 0);
    EXPECT_FALSE(phone.aspectRatioLandscape);
    EXPECT_NEAR(phone.topBarExpanded.height(), (phone.preview.height() - 375) / 2, 1e-9);
    EXPECT_EQ(phone.topBarCollapsed.bottom(), phone.preview.top()) << "collapsed bars lie just past the edge";
    EXPECT_EQ(phone.bottomBarCollapsed.top(), phone.preview.bottom());
    EXPECT_EQ(phone.aspectRatioOffset, 0);
    const QRectF square = gridViewFrame(phone, true);
    EXPECT_NEAR(square.width(), square.height(), 1e-6) << "the grid keeps to the uncovered square";
    EXPECT_EQ(gridViewFrame(phone, false), phone.preview);
    EXPECT_NEAR(phone.bottomBarShift, (623 - 500 - 120) / 2.0, 1e-3) << "the bar sits centred below the preview";

    // A display with insets and room to spare: the preview moves down to sit centred above the bar.
    CameraLayout notch = cameraLayout({QSizeF(375, 768), 120, 34, false, true});
    EXPECT_NEAR(notch.preview.top(), (768 - 120 - 34 - 500) / 2.0, 1e-3);

    // A 3.5-inch display: bars of 0.35 and 0.65 of the difference, the picture lifted by 0.15.
    CameraLayout small = cameraLayout({QSizeF(320, 436), 96, 0, false, false, true});
    const double d = small.preview.height() - 320;
    EXPECT_NEAR(small.topBarExpanded.height(), 0.35 * d, 1e-9);
    EXPECT_NEAR(small.bottomBarExpanded.height(), 0.65 * d, 1e-9);
    EXPECT_NEAR(small.aspectRatioOffset, 0.15 * d, 1e-9);

    // A tablet in landscape (the transparent camera covers the view): bars left and right.
    CameraLayout tablet = cameraLayout({QSizeF(1024, 768), 120, 0, true});
    EXPECT_TRUE(tablet.aspectRatioLandscape);
    EXPECT_EQ(tablet.topBarExpanded, QRectF(0, 0, 128, 768));
    EXPECT_EQ(tablet.bottomBarExpanded, QRectF(896, 0, 128, 768));
    EXPECT_EQ(tablet.topBarCollapsed.right(), 0);
    EXPECT_EQ(gridViewFrame(tablet, true), QRectF(128, 0, 768, 768));
}

TEST(CameraOrientationTest, DeviceReadingsAndTheStillsTable) {
    struct Reading {
        int current, reading, expected;
    } readings[] = {{0, 0, 1}, {0, 5, 1}, {0, 6, 1}, {3, 5, 3}, {4, 6, 4}, {2, 0, 2}, {1, 3, 3}, {3, 2, 2}};
    for (const Reading& r : readings)
        EXPECT_EQ(nextDeviceOrientation(r.current, r.reading), r.expected) << r.current << " " << r.reading;

    struct Still {
        int device;
        bool front, flip;
        O expected;
    } stills[] = {
        {3, false, true, O::Up},           {4, false, true, O::Down},        {2, false, true, O::Left},
        {1, false, true, O::Right},        {5, false, true, O::Right},       {3, true, true, O::Down},
        {4, true, true, O::Up},            {2, true, true, O::Left},         {1, true, true, O::Right},
        {3, true, false, O::DownMirrored}, {4, true, false, O::UpMirrored},  {2, true, false, O::RightMirrored},
        {1, true, false, O::LeftMirrored}, {0, true, false, O::Right},
    };
    // The camera's own orientation here is Right (a sensor lying on its side).
    for (const Still& s : stills)
        EXPECT_EQ(stillImageOrientation(s.device, s.front, s.flip, O::Right), s.expected)
            << s.device << " front " << s.front << " flip " << s.flip;

    EXPECT_EQ(captureVideoOrientation(3), 3);
    EXPECT_EQ(captureVideoOrientation(4), 4);
    EXPECT_EQ(videoOrientationFromDeviceOrientation(3), 4);
    EXPECT_EQ(videoOrientationFromInterfaceOrientation(5), 1);
}

TEST(CameraStillTest, SquareCropAndFlashCycle) {
    EXPECT_EQ(squareCropRectForImageSize(QSizeF(400, 300), O::Up), QRectF(50, 0, 300, 300));
    EXPECT_EQ(squareCropRectForImageSize(QSizeF(300, 400), O::Up), QRectF(0, 50, 300, 300));
    EXPECT_EQ(squareCropRectForImageSize(QSizeF(400, 300), O::Right), QRectF(0, 50, 300, 300))
        << "a still lying on its side exchanges x and y";
    // Off, auto, on, off; a camera without flash stays without.
    using platform::capture::FlashMode;
    EXPECT_EQ(nextFlashMode(FlashMode::Off), FlashMode::Auto);
    EXPECT_EQ(nextFlashMode(FlashMode::Auto), FlashMode::On);
    EXPECT_EQ(nextFlashMode(FlashMode::On), FlashMode::Off);
    EXPECT_EQ(flashImageName(FlashMode::Auto), "cameraFlashAuto");
    EXPECT_EQ(flashImageName(std::nullopt), "cameraFlashOff") << "a camera without flash";
}

TEST(CameraZoomTest, LimitsOfPinchAndTheLargestZoom) {
    const MultiCameraFacts none, dual = MultiCameraFacts::dual();
    struct Max {
        const MultiCameraFacts* facts;
        double connection, expected;
    } maxima[] = {{&none, 16, 5}, {&dual, 16, 10}, {&dual, 7, 7}, {&none, 0, 1}, {&none, NAN, 5}, {&none, 0.5, 1}};
    for (const Max& m : maxima) EXPECT_EQ(maxScaleFactor(*m.facts, m.connection), m.expected) << m.connection;

    struct Pinch {
        double requested, current, max;
        bool front, multi;
        double expected;
    } pinches[] = {
        {3, 1, 5, false, false, 3},    {9, 1, 5, false, false, 5},   {0.2, 2, 5, false, false, 1},
        {2, 1, 5, true, true, 1.35},   {2, 1, 5, true, false, 1},    {3, 1, 0, false, false, 1},
        {NAN, 2, 5, false, false, 2},  {INFINITY, 2, 5, false, false, 2},
    };
    for (const Pinch& p : pinches) {
        const double zoom = limitedZoomScale(p.requested, p.current, p.max, p.front, p.multi);
        EXPECT_EQ(zoom, p.expected) << p.requested << " max " << p.max;
        EXPECT_GE(zoom, 1);
    }
}

TEST(CameraZoomTest, DragAcrossTheControlNeverDividesByZero) {
    struct Drag {
        double u, begin, beginZoom, max, expected;
    } drags[] = {
        {0.5, 0.5, 2, 5, 2},       // no movement keeps the zoom
        {0.0, 0.5, 2, 5, 5},       // to the far end: the maximum
        {1.0, 0.5, 2, 5, 1},       // to the near end: 1
        {0.75, 0.5, 3, 9, 2},      // half way down the lower part
        {1.0, 0.0, 1, 5, 1},       // started at the near end: no room below
        {1.2, 0.0, 2, 5, 1},       // past it
        {0.0, 1.0, 2, 5, 2},       // started at the far end, not moved
        {-0.3, 1.0, 2, 5, 5},      // past it
        {0.5, 0.5, 2, 0, 2},       // a connection without a maximum
    };
    for (const Drag& d : drags) {
        const double zoom = dragZoomScale(d.u, d.begin, d.beginZoom, d.max);
        EXPECT_TRUE(std::isfinite(zoom)) << d.u << " " << d.begin;
        EXPECT_NEAR(zoom, d.expected, 1e-9) << "u " << d.u << " from " << d.begin;
    }
}

TEST(CameraZoomTest, TappedLevelsAndBadgeTexts) {
    const MultiCameraFacts triple = MultiCameraFacts::triple(2, 6), dualWide = MultiCameraFacts::dualWide(),
                           dual = MultiCameraFacts::dual();
    EXPECT_EQ(triple.normalizedLevels, (std::vector<double>{0.5, 1, 3}));
    EXPECT_EQ(tappedZoomScale(triple, false, 2, 0), 1) << "a tap on 0.5x ramps the device zoom to 1";
    // Dual wide: one badge toggling 0.5x and 1x (device zoom 1 and 2).
    EXPECT_EQ(tappedZoomScale(dualWide, false, 2, 0), 1);
    EXPECT_EQ(tappedZoomScale(dualWide, false, 1, 0), 2);
    EXPECT_EQ(tappedZoomScale(dualWide, false, 3.3, 0), 2) << "a zoom matching neither goes to 1x";
    EXPECT_EQ(tappedZoomScale(dual, false, 1, 0), 2);
    EXPECT_EQ(tappedZoomScale(dual, false, 2, 0), 1);

    struct Text {
        double scale;
        const char* text;
    } texts[] = {{1, "1x"}, {2, "2x"}, {0.5, "0.5x"}, {1.3, "1.3x"}, {2.96, "3x"}};
    for (const Text& t : texts) EXPECT_EQ(zoomBadgeText(t.scale), QString::fromLatin1(t.text));

    const std::vector<double> levels{0.5, 1, 3};
    EXPECT_EQ(zoomContainerSelectedIndex(5.95 / 2, levels), 1);
    const auto shown = zoomContainerTexts(5.95 / 2, levels);
    EXPECT_EQ(shown[1], "2.9x") << "a zoom reading as the next button reads a tenth short";
    EXPECT_EQ(shown[2], "3x");
    EXPECT_EQ(zoomContainerSelectedIndex(0.7, levels), 0);
    EXPECT_EQ(zoomContainerSelectedIndex(4, levels), 2);
}

TEST(CameraExposureTest, BiasDragScaleAndSide) {
    EXPECT_EQ(normalizeExposureTargetBias(0.5, -2, 2), 0);
    EXPECT_EQ(normalizeExposureTargetBias(1, -2, 2), 2);
    EXPECT_EQ(normalizedExposureTargetBias(-1, -2, 2), 0.25);
    EXPECT_EQ(normalizedExposureTargetBias(0, 0, 0), 0.5) << "a camera without a bias range gives the middle";
    // The drag: tests/platform/CameraControlsTest (ExposureDragTest).
    // The scale: 0.5 in the middle, the ends at the ends, whatever the midpoint.
    EXPECT_EQ(exposureScalePosition(0.5, 0.5), 0.5);
    EXPECT_EQ(exposureScalePosition(1, 0.5), 1);
    EXPECT_EQ(exposureScalePosition(0, 0.5), 0);
    EXPECT_EQ(exposureScalePosition(1, 0), 1);
    EXPECT_EQ(exposureScalePosition(0, 0), 0);
    // Near the right edge of a portrait screen the scale goes to the left.
    EXPECT_FALSE(exposureViewIsAtRight(QPointF(360, 200), QSizeF(72, 72), QSizeF(375, 500), 1));
    EXPECT_TRUE(exposureViewIsAtRight(QPointF(100, 200), QSizeF(72, 72), QSizeF(375, 500), 1));
}

TEST(GridLinesTest, CameraFractions) {
    const GridLines lines = gridLines(QSizeF(640, 944));
    EXPECT_DOUBLE_EQ(lines.x1, 210);
    EXPECT_DOUBLE_EQ(lines.x2, 428);
    EXPECT_NEAR(lines.y1, 313, 1e-9);
    EXPECT_NEAR(lines.y2, 629, 1e-9);
}

}  // namespace
}  // namespace library
