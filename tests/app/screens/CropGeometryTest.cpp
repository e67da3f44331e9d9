// The crop rectangle's handles and limits, the aspect menu and the crop editor's state.
#include "app/screens/CropGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using screens::CropAspectMenu;
using screens::CropHandle;
using screens::CropRectView;
using screens::CropViewModel;

namespace {

constexpr double kPi = std::numbers::pi;

// Each of the four values is checked on its own and none of the checks stops the test, so a
// failure shows every component that is off. The tolerance is absolute, in the unit of the
// rectangles passed: screen points for frames, picture pixels for zoomed crops, fractions for
// relative ones.
void expectRect(const QRectF& got, const QRectF& want, double tolerance = 1e-6) {
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.width(), want.width(), tolerance);
    EXPECT_NEAR(got.height(), want.height(), tolerance);
}

// Plays one complete gesture and returns the frame it leaves. The offset is counted from the start
// of the gesture, so Changed and Ended carry the same value and the edge has to move by it once,
// not twice.
QRectF drag(CropRectView& view, CropHandle handle, QPointF by) {
    view.handlePan(handle, CropRectView::PanState::Began, {0, 0});
    view.handlePan(handle, CropRectView::PanState::Changed, by);
    view.handlePan(handle, CropRectView::PanState::Ended, by);
    return view.frame();
}

// One drag and the whole frame expected after it; the starting frame is set by the test that owns
// the table, and the name shows up in the trace of a failure.
struct HandleCase {
    const char* name;
    CropHandle handle;
    QPointF by;
    QRectF want;
};

// The start is always 200 by 150 at the origin. A corner moves two edges: top-left by (10, 20)
// shifts the origin by that much and leaves 190 by 130. An edge handle ignores the other axis, so
// top by (40, 30) changes only y and height. At the minimum the origin is derived from the fixed
// edge: left by 150 would leave 50, so x becomes 200 - 88 = 112, and for the top y becomes 150 -
// 88 = 62.
TEST(CropRectView, EachHandleMovesItsEdgesAndStopsAtTheMinimum) {
    const HandleCase cases[] = {
        {"right 30 left", CropHandle::Right, {-30, 0}, {0, 0, 170, 150}},
        {"top-left", CropHandle::TopLeft, {10, 20}, {10, 20, 190, 130}},
        {"top-right", CropHandle::TopRight, {15, -10}, {0, -10, 215, 160}},
        {"bottom-left", CropHandle::BottomLeft, {-5, 12}, {-5, 0, 205, 162}},
        {"bottom-right", CropHandle::BottomRight, {7, 9}, {0, 0, 207, 159}},
        {"top", CropHandle::Top, {40, 30}, {0, 30, 200, 120}},
        {"left", CropHandle::Left, {25, 40}, {25, 0, 175, 150}},
        {"bottom", CropHandle::Bottom, {40, -20}, {0, 0, 200, 130}},
        // Too small: 88 points, the edge the handle does not move staying where it was.
        {"right past the minimum", CropHandle::Right, {-150, 0}, {0, 0, 88, 150}},
        {"left past the minimum", CropHandle::Left, {150, 0}, {112, 0, 88, 150}},
        {"top past the minimum", CropHandle::Top, {0, 100}, {0, 62, 200, 88}},
        {"bottom past the minimum", CropHandle::Bottom, {0, -100}, {0, 0, 200, 88}},
        {"bottom-right to a point", CropHandle::BottomRight, {-200, -150}, {0, 0, 88, 88}},
        {"top-left past the far corner", CropHandle::TopLeft, {300, 300}, {112, 62, 88, 88}},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for every case, since a drag starts from the frame the last one left.
        CropRectView view;
        view.setFrame({0, 0, 200, 150});
        expectRect(drag(view, c.handle, c.by), c.want);
    }
}

// The locked ratio is height over width, here 100 / 200. In these cases the axis dragged further
// sets the size and the other side follows: bottom-right by (20, 5) gives 220 wide, hence 110
// high. Bottom-left by (0, 20) gives 120 high, hence 240 wide, and x = 200 - 240 = -40 because the
// right edge stays. The top edge keeps the left and bottom edges in place, the right edge keeps
// the left and top ones.
TEST(CropRectView, AspectLockKeepsTheRatioAndTheOppositeCorner) {
    const HandleCase cases[] = {
        {"bottom-right, wider", CropHandle::BottomRight, {20, 5}, {0, 0, 220, 110}},
        {"top-left, narrower", CropHandle::TopLeft, {20, 5}, {20, 10, 180, 90}},
        {"bottom-left, taller", CropHandle::BottomLeft, {0, 20}, {-40, 0, 240, 120}},
        {"top-right, taller", CropHandle::TopRight, {0, -20}, {0, -20, 240, 120}},
        {"top edge", CropHandle::Top, {0, 10}, {0, 10, 180, 90}},
        {"right edge", CropHandle::Right, {-20, 0}, {0, 0, 180, 90}},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(c.name);
        CropRectView view;
        view.setFrame({0, 0, 200, 100});
        // Locking takes the ratio from the frame it finds, so the frame has to be set first.
        view.setKeepingAspectRatio(true);
        EXPECT_FLOAT_EQ(view.fixedAspectRatio(), 0.5);
        expectRect(drag(view, c.handle, c.by), c.want);
    }
}

// Height over width would be infinite for 0 by 100 and not a number for 0 by 0. Either would spoil
// every later locked drag, so the 0.5 from the first lock has to remain.
TEST(CropRectView, LockingARectangleWithoutAreaKeepsTheLastRatio) {
    CropRectView view;
    view.setFrame({0, 0, 200, 100});
    view.setKeepingAspectRatio(true);
    view.setFrame({0, 0, 0, 100});
    view.setKeepingAspectRatio(true);
    EXPECT_FLOAT_EQ(view.fixedAspectRatio(), 0.5);
    view.setFrame({0, 0, 0, 0});
    view.setKeepingAspectRatio(true);
    EXPECT_FLOAT_EQ(view.fixedAspectRatio(), 0.5);
}

TEST(CropRectView, HandlesTouchesAndGrid) {
    CropRectView view;
    view.setFrame({0, 0, 200, 150});
    // Corner points also lie on two edges; the corner handle has to win there.
    EXPECT_EQ(view.handleAt({0, 0}), CropHandle::TopLeft);
    EXPECT_EQ(view.handleAt({200, 150}), CropHandle::BottomRight);
    EXPECT_EQ(view.handleAt({100, 0}), CropHandle::Top);
    EXPECT_EQ(view.handleAt({200, 75}), CropHandle::Right);
    EXPECT_EQ(view.handleAt({100, 75}), CropHandle::None);  // reaches the picture below
    // A rectangle narrower than two handles leaves the edge handles no length, never a negative one.
    view.setFrame({0, 0, 30, 30});
    EXPECT_EQ(view.handleFrame(CropHandle::Top).width(), 0);
    EXPECT_EQ(view.handleFrame(CropHandle::Left).height(), 0);

    // Major lines cut the length into thirds. Minor lines are the ninths without those thirds,
    // rounded to whole points: for 100, 55.6 becomes 56, while 33.3 and 66.7 are left out.
    EXPECT_EQ(CropRectView::majorLines(90), (std::vector<double>{30, 60}));
    EXPECT_EQ(CropRectView::minorLines(90), (std::vector<double>{10, 20, 40, 50, 70, 80}));
    EXPECT_EQ(CropRectView::minorLines(100), (std::vector<double>{11, 22, 44, 56, 78, 89}));
}

// Two Changed steps give two "c"; Ended gives only "e", although it carries an offset too. The
// offsets are not summed: -10.4 and -20.6 end at a width of 179, that is 21 less than 200, not 31.
TEST(CropRectView, ADragReportsBeginStepsAndEnd) {
    CropRectView view;
    view.setFrame({0, 0, 200, 150});
    std::string log;
    view.didBeginEditing = [&] { log += "b"; };
    view.editingChanged = [&] { log += "c"; };
    view.didEndEditing = [&] { log += "e"; };
    view.handlePan(CropHandle::Right, CropRectView::PanState::Began, {0.4, 0});
    view.handlePan(CropHandle::Right, CropRectView::PanState::Changed, {-10.4, 0});
    EXPECT_EQ(view.activeHandle(), CropHandle::Right);
    view.handlePan(CropHandle::Right, CropRectView::PanState::Changed, {-20.6, 0});
    view.handlePan(CropHandle::Right, CropRectView::PanState::Ended, {-20.6, 0});
    EXPECT_EQ(log, "bcce");
    EXPECT_EQ(view.activeHandle(), CropHandle::None);
    expectRect(view.frame(), {0, 0, 179, 150});
}

TEST(CropAspectMenu, LabelsFollowTheShapeOnScreenAndValuesThePicture) {
    const QSizeF landscape(4000, 3000), portrait(3000, 4000);
    struct Case {
        QSizeF picture;
        int rotation;
        const char* third;
    } cases[] = {{landscape, 0, "3:2"}, {landscape, 1, "2:3"}, {landscape, 2, "3:2"}, {landscape, 3, "2:3"},
                 {portrait, 0, "2:3"},  {portrait, 1, "3:2"},  {QSizeF(500, 500), 0, "2:3"}};
    for (const Case& c : cases) {
        // The empty initial crop has equal sides, so the picture's own size serves as the
        // reference.
        const auto titles = CropAspectMenu::titles(CropAspectMenu::referenceSize({}, c.picture), c.rotation);
        // Fatal on purpose: the lines below index into the list.
        ASSERT_EQ(titles.size(), 8u);
        EXPECT_STREQ(titles[0], "Original");
        EXPECT_STREQ(titles[1], "Square");
        EXPECT_STREQ(titles[2], c.third);
    }
    // The reference is the initial crop rectangle's size unless that is square.
    EXPECT_EQ(CropAspectMenu::referenceSize({0, 0, 30, 20}, portrait), QSizeF(30, 20));
    EXPECT_EQ(CropAspectMenu::referenceSize({0, 0, 20, 20}, portrait), portrait);

    // These ratios are width over height, the reverse of CropRectView's locked ratio. They belong
    // to the unturned picture, which is why ratio takes no rotation while titles does.
    const double wide[] = {4.0 / 3, 1, 1.5, 5.0 / 3, 4.0 / 3, 1.25, 1.4, 16.0 / 9};
    const double tall[] = {0.75, 1, 2.0 / 3, 0.6, 0.75, 0.8, 5.0 / 7, 9.0 / 16};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(CropAspectMenu::ratio(i, landscape, landscape), wide[i], 1e-6) << i;
        EXPECT_NEAR(CropAspectMenu::ratio(i, portrait, portrait), tall[i], 1e-6) << i;
    }
    // Past the list, and a picture without height: no ratio.
    EXPECT_EQ(CropAspectMenu::ratio(8, landscape, landscape), 0);
    EXPECT_EQ(CropAspectMenu::ratio(-1, landscape, landscape), 0);
    // Zero stands for "no ratio", and setCropAspectRatio leaves the crop as it is when given it.
    EXPECT_EQ(CropAspectMenu::ratio(0, landscape, QSizeF(10, 0)), 0);
}

// A model laid out for a picture, by default on a portrait screen of 375 by 667 points. The
// picture's size goes in before the layout, which needs it to fit the crop.
CropViewModel editor(QSizeF picture, QSizeF bounds = {375, 667}, bool portrait = true) {
    CropViewModel m;
    m.setImageSize(picture);
    m.layout(bounds, portrait);
    return m;
}

TEST(CropViewModel, LayoutFitsThePictureInTheEditingArea) {
    CropViewModel m = editor({4000, 3000});
    // Portrait margins are 20 at the sides and 40 above and below: 375 - 40 = 335 and 667 - 80 =
    // 587. The picture is scaled by 335 / 4000 = 0.08375, so it is 251.25 high and centred in the
    // area. In landscape the margin is 20 on all sides.
    expectRect(m.editingRect(), {20, 40, 335, 587});
    expectRect(m.cropRect(), {20, 40 + (587 - 251.25) / 2, 335, 251.25});
    EXPECT_FALSE(m.isCropped());
    expectRect(m.relativeCroppedImageRect(), {0, 0, 1, 1}, 1e-9);

    CropViewModel l = editor({4000, 3000}, {667, 375}, false);
    expectRect(l.editingRect(), {20, 20, 627, 335});
    expectRect(l.zoomedCropRect(), {0, 0, 4000, 3000}, 1e-6);
}

// The largest rectangle of the ratio, centred in the picture.
QRectF largestCentred(QSizeF picture, double ratio) {
    // Tries the full width first and falls back to the full height when that is too tall. For 4000
    // by 3000 and ratio 1 the height would be 4000, so the result is 3000 by 3000 at x = 500.
    double w = picture.width(), h = w / ratio;
    if (h > picture.height()) {
        h = picture.height();
        w = h * ratio;
    }
    return {(picture.width() - w) / 2, (picture.height() - h) / 2, w, h};
}

TEST(CropViewModel, EachAspectChoiceGivesTheLargestCentredCrop) {
    for (QSizeF picture : {QSizeF(4000, 3000), QSizeF(3000, 4000), QSizeF(1000, 1000)}) {
        for (int entry = 0; entry < CropAspectMenu::kEntryCount; ++entry) {
            SCOPED_TRACE(std::to_string(int(picture.width())) + " entry " + std::to_string(entry));
            CropViewModel m = editor(picture);
            const double q = CropAspectMenu::ratio(entry, picture, picture);
            m.setCropAspectRatio(q);
            // One pixel of tolerance is tight: with the 4000 by 3000 picture uncropped, a screen
            // point covers about 12 pixels.
            expectRect(m.zoomedCropRect(), largestCentred(picture, q), 1.0);
            EXPECT_NEAR(m.cropAspectRatio(), q, 1e-3);
            // More than one entry can mean the whole picture: the original and the 4:3 entry for
            // 4000 by 3000, the original and the square for 1000 by 1000.
            const bool whole = std::fabs(q - picture.width() / picture.height()) < 1e-6;
            EXPECT_EQ(m.isCropped(), !whole);
            // The rectangle fills the editing area.
            const QRectF e = m.editingRect(), r = m.cropRect();
            // Only one side needs to match, as the ratio of the crop is rarely that of the area.
            EXPECT_TRUE(std::fabs(r.width() - e.width()) < 1e-6 || std::fabs(r.height() - e.height()) < 1e-6);
        }
    }
}

TEST(CropViewModel, SixteenByNineOnATurnedPortraitShowsSixteenByNine) {
    const QSizeF portrait(3000, 4000);
    CropViewModel m = editor(portrait);
    m.setRotation(1);
    const QSizeF reference = CropAspectMenu::referenceSize({}, portrait);
    EXPECT_STREQ(CropAspectMenu::titles(reference, m.rotation())[7], "16:9");
    // The entry labelled 16:9 yields 9 / 16 for the unturned portrait: 4000 high and 2250 wide.
    // The quarter turn then swaps the sides on screen.
    m.setCropAspectRatio(CropAspectMenu::ratio(7, reference, portrait));
    const QRectF crop = m.zoomedCropRect();
    EXPECT_NEAR(crop.height() / crop.width(), 16.0 / 9, 1e-3);  // turned a quarter on screen
}

TEST(CropViewModel, RectanglesWithoutAreaLeaveTheCropAlone) {
    CropViewModel m = editor({4000, 3000});
    // Starts from a real crop, so that a fallback to the whole picture would be noticed as well.
    m.setCropAspectRatio(1);
    const QRectF before = m.zoomedCropRect();
    m.zoomToCropRect({50, 50, 0, 100}, false);
    m.zoomToCropRect({50, 50, 100, 0}, true);
    m.setCropAspectRatio(0);
    m.setCropAspectRatio(-1);
    // NaN compares false with everything, so a plain "not above zero" test written as q <= 0 would
    // let it through.
    m.setCropAspectRatio(std::nan(""));
    expectRect(m.zoomedCropRect(), before);
    m.setImageCropRect({10, 10, 0, 50});  // an empty crop: the whole picture
    EXPECT_FALSE(m.isCropped());
    // A picture without size gives no crop to ask about.
    CropViewModel empty = editor({0, 0});
    EXPECT_FALSE(empty.isCropped());
    EXPECT_TRUE(empty.zoomedCropRect().isNull());
    EXPECT_TRUE(empty.relativeCroppedImageRect().isNull());
}

TEST(CropViewModel, ImageCropRectRoundTripsAndSurvivesARelayout) {
    CropViewModel m = editor({4000, 3000});
    m.setImageCropRect({1000, 500, 2000, 1500});
    expectRect(m.zoomedCropRect(), {1000, 500, 2000, 1500}, 0.5);
    EXPECT_TRUE(m.isCropped());
    m.setRotation(3);
    // Turn and tilt are set before the new layout, which has to carry them over with the crop.
    // Tilted by 0.1 radians, the crop reaches about 1070 by 846 pixels either side of its centre
    // (2000, 1250), still inside the picture, so it need not shrink.
    m.setRotationOffsetAngle(0.1);
    m.layout({667, 375}, false);  // the device turned
    expectRect(m.zoomedCropRect(), {1000, 500, 2000, 1500}, 1.0);
    EXPECT_EQ(m.rotation(), 3);
    EXPECT_NEAR(m.rotationOffsetAngle(), 0.1, 1e-6);
    // A crop that misses the picture leaves it whole.
    m.setImageCropRect({5000, 5000, 100, 100});
    EXPECT_FALSE(m.isCropped());
}

TEST(CropViewModel, AHandleDragGrowsToFillAndKeepsThePictureUnderIt) {
    CropViewModel m = editor({4000, 3000});
    CropRectView& rect = m.cropRectView();
    m.beginResizing();
    rect.handlePan(CropHandle::Right, CropRectView::PanState::Began, {});
    rect.handlePan(CropHandle::Right, CropRectView::PanState::Changed, {-100, 0});
    m.resizeChanged();
    m.endResizing();
    EXPECT_FALSE(m.resizing());
    // 335 - 100 = 235 points remain at 0.08375 points per pixel, about 2806 pixels. Growing the
    // rectangle back to 335 points afterwards must raise the zoom and leave this part of the
    // picture unchanged.
    expectRect(m.zoomedCropRect(), {0, 0, 235 / 0.08375, 3000}, 0.5);
    EXPECT_NEAR(m.cropRect().width(), 335, 1e-6);  // fills the editing area's width

    // Dragged past the picture's edge, the rectangle stops at the edge.
    CropViewModel n = editor({4000, 3000});
    CropRectView& r2 = n.cropRectView();
    // The left edge already lies on the picture's edge, so there is nothing to uncover. After
    // resizeChanged the view's frame and the model's crop must agree again, or the handles would
    // be drawn away from the crop.
    r2.handlePan(CropHandle::Left, CropRectView::PanState::Began, {});
    r2.handlePan(CropHandle::Left, CropRectView::PanState::Changed, {-50, -10});
    n.resizeChanged();
    expectRect(r2.frame(), n.cropRect());
}

TEST(CropViewModel, ZoomTurnsAndFineRotationStayWithinTheirLimits) {
    CropViewModel m = editor({4000, 3000});
    m.pinch(1000, m.cropRect().center());
    EXPECT_EQ(m.scroll().zoom, CropViewModel::kMaximumZoom);
    m.pinch(1e-6, m.cropRect().center());
    EXPECT_EQ(m.scroll().zoom, m.scroll().minimumZoom);

    // Quarter turns are counted modulo four.
    for (int i = 0; i < 4; ++i) m.setRotation(m.rotation() + 1);
    EXPECT_EQ(m.rotation(), 0);
    // An angle a little off a quarter turn, here by 0.0005, still counts as one.
    m.setRotationAngle(kPi / 2 + 0.0005);
    EXPECT_EQ(m.rotation(), 1);
    m.setRotationAngle(1.0);  // no quarter turn: ignored
    EXPECT_EQ(m.rotation(), 1);
    EXPECT_TRUE(m.isCropped());  // turned only

    m.setRotation(0);
    // The two ways to tilt treat the limit differently. Setting 1.0 is cut to a quarter of pi,
    // about 0.785, whereas a step from 0.7 to 0.8 is dropped whole and leaves 0.7, not 0.785.
    m.setRotationOffsetAngle(1.0);
    EXPECT_NEAR(m.rotationOffsetAngle(), kPi / 4, 1e-6);
    m.setRotationOffsetAngle(0.7);
    m.rotateBy(0.1);  // would pass 45 degrees
    EXPECT_NEAR(m.rotationOffsetAngle(), 0.7, 1e-6);
    m.rotateBy(-0.2);
    EXPECT_NEAR(m.rotationOffsetAngle(), 0.5, 1e-6);
    EXPECT_TRUE(m.isCropped());

    m.resetCropRect();
    EXPECT_FALSE(m.isCropped());
    // A crop within a point of the whole picture is no crop.
    m.setImageCropRect({0, 0, 3999.5, 2999.5});
    EXPECT_FALSE(m.isCropped());
}

TEST(CropViewModel, QuarterTurnFitsTheTurnedRectangleInTheEditingArea) {
    CropViewModel m = editor({4000, 3000});
    m.setRotation(1);
    // Unscaled, the turned rectangle would be 251.25 wide and 335 high. Fitting it to 335 wide
    // makes it about 447 high, which is within the 587 available.
    const QRectF shown = m.rotationTransform().mapRect(m.cropRect());
    EXPECT_NEAR(shown.width(), 335, 0.5);  // 251.25 tall turned on its side, fitted to the width
    EXPECT_LE(shown.height(), 587 + 0.5);
    EXPECT_NEAR(shown.center().x(), 375 / 2.0, 1e-6);
}

}  // namespace
