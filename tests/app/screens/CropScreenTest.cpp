// The crop screen as the user works it (Done, Cancel, Reset and the aspect menu), its products,
// the transition that brings it in and out, the round toggle buttons and the introduction screen.
#include "app/screens/CircularButtons.h"
#include "app/screens/CropTransition.h"
#include "app/screens/CropViewController.h"
#include "app/screens/CroppedImages.h"
#include "app/screens/IntroViewController.h"
#include "tests/ui/support/UiTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <numbers>

namespace {

using screens::CropViewController;

// Red grows from left to right and green from top to bottom over a constant blue. At w = 400,
// column 200 has red 200 * 255 / 400 = 127. The integer division keeps the last column just under
// 255 (254 at this width).
media::ImageRef photo(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return screens::fromQImage(image);
}

// A crop screen that is shown, holds a picture and has come to rest, so that each test starts from
// the same state. The clock is declared before the controller, so it is there while the controller
// is built and outlives it.
struct Screen {
    uitest::FakeClock clock;
    CropViewController crop;
    // The picture is set before appear(), because the screen takes note there of whether it came
    // on with a crop. The first test relies on that starting state being uncropped.
    Screen(int w = 400, int h = 300) {
        crop.resize(375, 667);
        crop.show();
        crop.setImage(photo(w, h));
        crop.appear();
        settle();
    }
    // Moves the fake time on by 0.6 s and then ends whatever the crop view still has running, so
    // the checks that follow read final values and not ones in mid-animation.
    void settle() {
        clock.advance(0.6);
        crop.cropView()->finishAnimations();
    }
};

TEST(CropViewController, ResetAndDoneFollowTheCrop) {
    Screen s;
    EXPECT_FALSE(s.crop.isCropped());
    EXPECT_FALSE(s.crop.resetEnabled());
    EXPECT_EQ(s.crop.resetAlpha(), 0);
    EXPECT_FALSE(s.crop.doneEnabled());

    const auto titles = s.crop.aspectMenuTitles();
    // An assertion and not an expectation, since the next line indexes the list and must not run
    // on a shorter one.
    ASSERT_EQ(titles.size(), 8u);
    EXPECT_EQ(titles[2], QStringLiteral("3:2"));
    s.crop.chooseAspect(1);  // Square
    s.settle();
    EXPECT_TRUE(s.crop.isCropped());
    EXPECT_TRUE(s.crop.resetEnabled());
    EXPECT_EQ(s.crop.resetAlpha(), 1);
    EXPECT_TRUE(s.crop.doneEnabled());
    s.crop.chooseAspect(99);  // past the menu: nothing changes
    EXPECT_TRUE(s.crop.isCropped());

    // Starts as a null rectangle, so the size checks after done() fail if the block is not called.
    QRectF told;
    s.crop.cropBlock = [&](QRectF r) { told = r; };
    s.crop.done();
    // The largest square in a 400 x 300 picture has a side of 300. The block is told the crop in
    // the picture's own units, not in those of the view.
    EXPECT_NEAR(told.width(), 300, 1);
    EXPECT_NEAR(told.height(), 300, 1);
    // The same crop as a fraction of the picture: the square is centred, so its left edge is at
    // (400 - 300) / 2 = 50, and 50 / 400 = 0.125.
    EXPECT_NEAR(s.crop.relativeCropRect().x(), 0.125, 1e-3);

    // This reset comes after done() with no new appear(). Done therefore still goes by the
    // uncropped state in which the screen came on, although a crop has been confirmed since.
    s.crop.reset();
    s.settle();
    EXPECT_FALSE(s.crop.isCropped());
    EXPECT_FALSE(s.crop.resetEnabled());
    EXPECT_FALSE(s.crop.doneEnabled());  // never cropped when the screen came on

    // Shown again with the confirmed crop: Done stays, so the removal can be confirmed.
    s.crop.appear();
    s.settle();
    // appear() brings back the crop that done() confirmed, not the uncropped state the reset left
    // on the screen.
    EXPECT_TRUE(s.crop.wasCropped());
    EXPECT_TRUE(s.crop.isCropped());
    s.crop.reset();
    s.settle();
    EXPECT_TRUE(s.crop.doneEnabled());
}

// A confirmed crop and turn must survive a second visit that ends in Cancel. The picture is
// upright here, 300 x 400, so the menu names its ratios the tall way round until a quarter turn
// makes the picture wide as seen.
TEST(CropViewController, CancelReturnsToTheConfirmedCrop) {
    Screen s(300, 400);
    EXPECT_EQ(s.crop.aspectMenuTitles()[2], QStringLiteral("2:3"));
    s.crop.rotate();
    s.settle();
    EXPECT_EQ(s.crop.aspectMenuTitles()[2], QStringLiteral("3:2"));
    s.crop.chooseAspect(7);  // 16:9 as seen
    s.settle();
    s.crop.done();
    // Copied now, to be compared after the second visit has changed the live crop and Cancel has
    // undone it.
    const QRectF confirmed = s.crop.relativeCropRect();
    EXPECT_NEAR(s.crop.rotationAngle(), std::numbers::pi / 2, 1e-9);
    const media::Size size = s.crop.croppedAndRotatedImageSizeForImage(s.crop.image());
    // As seen after the turn the picture is 400 x 300, and the widest 16:9 crop in it is 400 x
    // 225. The ratio comes out as 16:9 and not 9:16 only if the returned size includes the turn.
    EXPECT_NEAR(size.width / size.height, 16.0 / 9, 0.02);

    s.crop.appear();
    s.settle();
    // A second quarter turn and a square crop, neither confirmed, so that there is something for
    // Cancel to throw away.
    s.crop.rotate();
    s.crop.chooseAspect(1);
    s.settle();
    bool cancelled = false;
    s.crop.cancelBlock = [&](bool yes) { cancelled = yes; };
    s.crop.cancel();
    // The restored state is read after both cancel() and viewDidDisappear(), the order in which
    // the screen goes away.
    s.crop.viewDidDisappear();
    s.settle();
    EXPECT_TRUE(cancelled);
    // The crop view counts quarter turns: 1 is the confirmed turn, and 2 would mean that the
    // cancelled one had stayed.
    EXPECT_EQ(s.crop.cropView()->rotation(), 1);
    const QRectF live = s.crop.relativeCroppedImageRect();
    // Compares the crop the view shows now with the confirmed one, so it covers the view itself
    // and not just the stored rectangle.
    EXPECT_NEAR(live.x(), confirmed.x(), 1e-3);
    EXPECT_NEAR(live.width(), confirmed.width(), 1e-3);

    // The products use the confirmed crop, on another copy of the picture.
    media::ImageRef big = photo(600, 800);
    media::ImageRef cut = s.crop.croppedAndRotatedImageForImage(big);
    ASSERT_TRUE(cut);
    // The crop is kept as fractions, so it fits a picture of twice the size without conversion.
    // The cast avoids an integer division, which would give 1.
    EXPECT_NEAR(double(cut->pixelWidth()) / cut->pixelHeight(), 16.0 / 9, 0.02);
    media::ImageRef fitted = s.crop.croppedAndScaledAndRotatedImageForImage(big);
    ASSERT_TRUE(fitted);
    // Turned, the 600 x 800 picture measures 800 x 600, and the product has to fit in that. A 16:9
    // crop is limited by the width, so it should fill all 800.
    EXPECT_LE(fitted->size().width, 800);
    EXPECT_LE(fitted->size().height, 600);
    EXPECT_NEAR(fitted->size().width, 800, 1);
}

// Fractions and a turn chosen for one picture mean nothing on the next, so setImage() must drop
// both.
TEST(CropViewController, ANewPictureClearsTheConfirmedCrop) {
    Screen s;
    s.crop.chooseAspect(1);
    s.settle();
    s.crop.done();
    EXPECT_FALSE(s.crop.relativeCropRect().isNull());
    s.crop.setImage(photo(200, 100));
    EXPECT_TRUE(s.crop.relativeCropRect().isNull());
    EXPECT_EQ(s.crop.rotationAngle(), 0);
    // With no confirmed crop the product is the whole picture.
    media::ImageRef all = s.crop.croppedAndRotatedImageForImage(s.crop.image());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->pixelWidth(), 200);
}

TEST(CropView, HandleDragWithTheMouseCropsAndFillsTheEditingArea) {
    Screen s;
    screens::CropView* view = s.crop.cropView();
    const QRectF r = view->cropRect();
    // Pressed exactly on the middle of the right edge, so the drag takes that handle and leaves
    // the height alone.
    view->pressAt(QPointF(r.right(), r.center().y()));  // the right handle
    view->moveTo(QPointF(r.right() - 100, r.center().y()));
    // While the button is down the rectangle itself follows the mouse. Only after the release does
    // the view zoom the crop up to the editing area.
    EXPECT_NEAR(view->model().cropRectView().frame().width(), r.width() - 100, 1e-6);
    view->release();
    s.settle();
    EXPECT_TRUE(view->isCropped());
    EXPECT_NEAR(view->cropRect().width(), view->model().editingRect().width(), 1e-6);
    // The crop in the picture's units: the 400-wide picture filled r, so the share of r that is
    // left gives the width. If r were 320 points wide, 220 / 320 * 400 = 275 would remain.
    EXPECT_NEAR(view->zoomedCropRect().width(), 400 * (r.width() - 100) / r.width(), 0.5);
    // A drag on the picture away from the handles moves the picture under the rectangle.
    const double before = view->zoomedCropRect().x();
    view->pressAt(view->cropRect().center());
    view->moveTo(view->cropRect().center() + QPointF(30, 0));
    view->release();
    // Pulling the picture 30 points to the right brings a part further left under the rectangle,
    // so the crop's x falls.
    EXPECT_LT(view->zoomedCropRect().x(), before);
}

TEST(CropTransition, ThePictureFliesInAndOut) {
    uitest::FakeClock clock;
    QWidget container;
    container.resize(375, 667);
    QWidget edit(&container);
    edit.setGeometry(container.rect());
    QWidget picture(&edit);
    picture.setGeometry(20, 100, 335, 251);
    container.show();
    auto* crop = new CropViewController;
    crop->setImage(photo(400, 300));
    const QImage snapshot = uitest::filledImage(40, 30, Qt::red);

    int done = 0;
    bool finished = false;
    screens::CropTransition::present(&container, &edit, &picture, crop, snapshot, [&](bool f) {
        ++done;
        finished = f;
    });
    clock.advance(0.1);
    // findChildren() searches all levels below the container, so the snapshot is found whichever
    // widget holds it during the flight.
    auto shots = container.findChildren<QWidget*>(QString::fromLatin1(screens::SnapshotView::kObjectName));
    ASSERT_EQ(shots.size(), 1);
    clock.advance(1.5);
    uitest::settle();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(container.findChildren<QWidget*>(QString::fromLatin1(screens::SnapshotView::kObjectName)).isEmpty());
    EXPECT_FALSE(edit.isVisible());
    EXPECT_TRUE(crop->isVisible());

    // Uses the same counter as the way in, so a total of 2 shows that each direction called its
    // completion once.
    screens::CropTransition::dismiss(&container, crop, &edit, &picture, snapshot, [&](bool) { ++done; });
    clock.advance(2);
    uitest::settle();
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(edit.isVisible());
    EXPECT_FALSE(crop->isVisible());
}

TEST(CircularToggleButtons, SettingReportsTogglingAnimates) {
    uitest::FakeClock clock;
    // Both kinds of button go through the same steps by way of their common base.
    for (bool adjustment : {false, true}) {
        std::unique_ptr<screens::CircularToggleView> button;
        if (adjustment) button = std::make_unique<screens::AdjustmentButtonView>();
        else button = std::make_unique<screens::ColorButtonView>();
        button->resize(50, 50);
        std::vector<std::pair<bool, bool>> told;
        button->block = [&](bool showing, bool animated) { told.emplace_back(showing, animated); };
        button->setShowing(true);
        // setShowing() without a second argument reports the change as animated.
        EXPECT_EQ(told.back(), std::make_pair(true, true));
        EXPECT_EQ(button->buttonScale(), 1);  // setting does not move anything

        // Leaves (false, false) as the last report, so the (true, true) expected next can only
        // come from toggleShowing().
        button->setShowing(false, false);
        bool completed = false;
        button->toggleShowing(true, [&](bool showing, bool) { completed = showing; });
        EXPECT_EQ(told.back(), std::make_pair(true, true));  // told before the animation
        clock.advance(0.5);
        EXPECT_TRUE(completed);
        EXPECT_NEAR(button->buttonScale(), 1.1, 1e-9);

        int completions = 0;
        button->toggleShowing(false, [&](bool, bool) { ++completions; });
        // Switching off drops the scale from 1.1 to 1 without a clock step, while the completion
        // is counted only after the events have been run.
        EXPECT_EQ(button->buttonScale(), 1);  // at once
        uitest::settle();
        EXPECT_EQ(completions, 1);
    }
    screens::ColorButtonView colour;
    colour.setColor(Qt::red);
    EXPECT_EQ(colour.color(), QColor(Qt::red));
}

TEST(IntroViewController, EntranceAndAnEarlyExit) {
    uitest::FakeClock clock;
    screens::IntroViewController intro;
    intro.resize(375, 667);
    intro.show();
    EXPECT_EQ(intro.alphaOf(intro.titleLabel()), 0);
    EXPECT_EQ(intro.alphaOf(intro.continueButton()), 0);
    int continued = 0;
    intro.continueBlock = [&] { ++continued; };
    intro.viewWillAppear();
    clock.advance(1.0);
    EXPECT_EQ(intro.alphaOf(intro.titleLabel()), 0);  // its stage starts at 1.6 s
    intro.continueTouched();  // before the entrance is over
    // Now 3 s after the entrance began, well past the title's 1.6 s. The labels still at zero show
    // that the exit has overtaken the entrance stages.
    clock.advance(2);
    EXPECT_EQ(continued, 1);
    // The casts give the list one element type, as a range-for over a braced list needs.
    for (QWidget* w : {static_cast<QWidget*>(intro.titleLabel()), static_cast<QWidget*>(intro.taglineLabel()),
                       static_cast<QWidget*>(intro.detailLabel()), static_cast<QWidget*>(intro.continueButton()),
                       static_cast<QWidget*>(intro.imageView())})
        EXPECT_NEAR(intro.alphaOf(w), 0, 1e-9);
    clock.advance(5);  // later stages stay overtaken
    EXPECT_NEAR(intro.alphaOf(intro.detailLabel()), 0, 1e-9);

    // A second screen left alone for the whole entrance, as the counterpart to the early exit
    // above.
    screens::IntroViewController full;
    full.resize(375, 667);
    full.show();
    full.viewWillAppear();
    clock.advance(6);
    EXPECT_NEAR(full.alphaOf(full.continueButton()), 1, 1e-6);
    EXPECT_NEAR(full.imageView()->dissolve, 1, 1e-6);
    EXPECT_EQ(full.activityView()->geometry(), full.activityBackgroundView()->geometry());
}

TEST(IntroViewController, TheIconBreathesFromThePictureTransitionOn) {
    uitest::FakeClock clock;
    screens::IntroViewController intro;
    intro.resize(375, 667);
    intro.show();
    intro.viewWillAppear();
    ui::MoxelActivityView* icon = intro.activityView();
    // Table: time since the entrance began, whether the icon breathes by then.
    struct Row {
        double at;
        bool breathing;
    };
    double now = 0;
    for (const Row row : {Row{1.8, false}, Row{1.95, true}, Row{2.5, true}}) {
        // The rows hold times since the start, while the clock takes steps: 1.8, then 0.15, then
        // 0.55 s.
        clock.advance(row.at - now);
        now = row.at;
        EXPECT_EQ(icon->isBreathing(), row.breathing) << row.at;
    }
    EXPECT_LT(icon->iconScale(), 1) << "on its way down to the breath's 0.95";
    // Just under the breath's lowest scale of 0.95, which leaves room for rounding.
    EXPECT_GT(icon->iconScale(), 0.94);
    intro.continueTouched();
    EXPECT_FALSE(icon->isBreathing()) << "the exit stops it at once";
    EXPECT_EQ(icon->iconScale(), 1);
}

}  // namespace
