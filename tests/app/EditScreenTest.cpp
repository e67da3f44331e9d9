// The edit screen on the offscreen platform with a tiny photograph: opened from the root screen,
// a look picked, the boil playing, and every share format produced from the frames on screen and
// read back; the child screens' exchange and collapse; the throttle keeping the latest change of
// each kind; a late resize never replacing a newer picture; and the wave row, the wave state and
// the pickers going back together for a new picture.
#include "app/EditLookPreparation.h"
#include "app/EditPickers.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/ScreenStack.h"
#include "app/screens/CropTransition.h"
#include "app/screens/CropView.h"
#include "app/screens/CropViewController.h"
#include "app/screens/ExampleView.h"
#include "app/screens/ExamplePresets.h"
#include "app/screens/StyleCollectionView.h"
#include "app/screens/WaveView.h"
#include "app/screens/WaveViewController.h"
#include "foundation/AppConstants.h"
#include "library/camera/CameraNavigation.h"
#include "library/camera/PatternCameraSource.h"
#include "library/screens/PhotoCollectionNavigationController.h"
#include "library/screens/PhotoCollectionView.h"
#include "foundation/DispatchUtility.h"
#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/LivePhoto.h"
#include "media/VideoAsset.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentStyle.h"
#include "parameters/UndoState.h"
#include "engine/MoxelGraphicsController.h"
#include "render_view/FaceDetector.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "render_view/widgets/QtSupport.h"
#include "tests/app/support/AppTestSupport.h"
#include "tests/app/support/EditScreenStage.h"
#include "app/ResultProducer.h"
#include "tests/app/support/ShareFiles.h"
#include "tests/support/FakeTimerSource.h"
#include "ui/AnimatedSnapshot.h"
#include "ui/Animation.h"
#include "ui/ButtonView.h"
#include "ui/PageDisplayView.h"

#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using engine::MoxelGraphicsController;

namespace {

// A Qt warning printed while the screens are drawn fails the test.
const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

namespace fs = std::filesystem;
using app::EditChild;
using app::MoxelEditViewController;
using screens::WaveType;

// Pictures of 256 points or less on both sides are drawn without a boil (thumbnails): the
// fixtures are just wider than that and very short, so that llvmpipe draws them quickly.
// A small photograph-like picture: a gradient sky, a dark disc and a bright bar give the look
// edges to draw.
app::OpenedPicture photo(int width, int height, QColor tint = QColor(90, 140, 200)) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, tint.lighter(150));
    sky.setColorAt(1, tint.darker(150));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(40, 30, 20));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(width * 0.35, height * 0.55), width * 0.2, height * 0.25);
    p.fillRect(QRectF(width * 0.6, height * 0.2, width * 0.25, height * 0.12), QColor(250, 240, 200));
    p.end();
    app::OpenedPicture picture;
    picture.image = app::imageFromQImage(image);
    return picture;
}

struct Fixture : apptest::EditScreenStage {
    Fixture() : EditScreenStage(QSize(420, 560)) { root->show(); }
    render_view::GraphicsViewWidget* view() const { return edit->graphicsView()->graphicsView(); }
    // The picture's loading, of the screen's document.
    app::EditImageLoader& images() const { return edit->document().images(); }
    // Waits until the screens' change under way (and any waiting after it) has ended.
    void settle() const {
        ASSERT_TRUE(apptest::waitFor([&] { return !root->screenStack()->isTransitioning(); }, 10000));
    }
    // Back to the library, the edit screen's flight ended.
    void back() {
        root->popEditScreen();
        settle();
    }
    // Opens the picture from the root screen and waits until its boil plays.
    void open(const app::OpenedPicture& picture) {
        root->openPicture(picture);
        ASSERT_TRUE(apptest::waitFor([&] { return root->isEditScreenOnTop(); }, 10000));
        edit->document().images().waitForImageLoading();
        ASSERT_TRUE(apptest::waitFor([&] { return playing(); }, 60000)) << "the boil never played";
    }
    bool playing() const {
        ui::AnimatedImageView* output = view()->outputWidget();
        return output && output->isAnimating() && output->animationImages().size() >= 2;
    }
};

// Whether the row of round buttons stands up, above the place of the child screens (`up`), or has
// collapsed down into it, as the user sees it once the row's move has ended.
bool rowComesTo(const Fixture& f, bool up) {
    const int childTop = f.edit->height() - static_cast<int>(app::EditChildScreens::kHeight) -
                         static_cast<int>(foundation::AppConstants::defaultBottomSafeAreaInsetHeight());
    return apptest::waitFor(
        [&] {
            for (const app::EditChildRow& row : app::kEditChildRows)
                if ((f.button(row.child)->geometry().bottom() < childTop) != up) return false;
            return true;
        },
        3000);
}

TEST(EditScreen, OpenPickALookWatchTheBoilAndShareEveryFormat) {
    Fixture f;
    f.open(photo(300, 60));
    EXPECT_EQ(f.images().displaySizeImage()->pixelWidth(), 300);
    EXPECT_EQ(f.images().displaySizeImage()->pixelHeight(), 60);
    // The animation picker opens with the screen, the buttons up.
    ASSERT_NE(f.picker(EditChild::Animation), nullptr);
    EXPECT_EQ(f.shownChild(), f.picker(EditChild::Animation));
    EXPECT_TRUE(rowComesTo(f, true));

    // The boil plays: the frame shown changes.
    ui::AnimatedImageView* output = f.view()->outputWidget();
    const QImage first = output->shownImage();
    EXPECT_TRUE(apptest::waitFor([&] { return output->shownImage() != first; }, 5000));

    // A look picked on the style picker: applied after one throttle interval, the boil rebuilt.
    QTest::mouseClick(f.edit->styleButtonView(), Qt::LeftButton);
    app::EditPicker* stylePicker = f.edit->styleViewController();
    ASSERT_NE(stylePicker, nullptr);
    EXPECT_EQ(f.shownChild(), stylePicker);
    const std::vector<media::ImageRef> before = f.view()->view().lineBoil().squiggleImages();
    stylePicker->tap(4);
    // Applied at once, with the busy indicator up before the renderer has begun the new look.
    EXPECT_EQ(f.styles().style(), f.styles().styles()[4].get());
    EXPECT_TRUE(f.edit->squiggleAnimationEnabled());
    ASSERT_TRUE(apptest::waitFor([&] { return f.styles().style() == f.styles().styles()[4].get(); }, 5000));
    ASSERT_TRUE(apptest::waitFor(
        [&] {
            const auto now = f.view()->view().lineBoil().squiggleImages();
            return f.playing() && !now.empty() && (before.empty() || now.front() != before.front());
        },
        60000));

    // Every format, from the frames on screen, read back from the sheet's files.
    const unsigned frames = f.animations().squiggleFrameCount();
    const double rate = f.animations().squiggleFramerate();
    ASSERT_GE(frames, 2u);
    for (int type = 0; type <= 3; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        app::ShareSheet* sheet = f.edit->shareFlow().presentShareControllerWithProcessedImage(static_cast<app::ShareType>(type));
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(apptest::waitFor([&] { return sheet->ready(); }, 60000));
        const std::vector<fs::path> files = sheet->files();
        apptest::SharedFilesExpected expected;
        expected.gifFrames = frames;
        expected.gifWidth = 300;
        expected.gifDelay = 100.0 / rate;
        expected.pairMovieSeconds = 2.0;
        expected.stillWidth = 300;
        expected.stillHeight = 60;
        ASSERT_NO_FATAL_FAILURE(apptest::expectSharedFiles(type, files, expected));
        sheet->cancel();
    }

    // The share button's road: destinations, then formats with share titles, then the sheet,
    // whose save to a folder completes the share.
    f.edit->shareFlow().shareButtonPressed();
    ASSERT_NE(f.edit->shareFlow().presentedShareViewController(), nullptr);
    f.edit->shareFlow().shareDestinationChosen(app::ShareDestination::Share, true);
    app::ShareViewController* formats = f.edit->shareFlow().shareFormatsViewController();
    ASSERT_NE(formats, nullptr);
    EXPECT_TRUE(formats->useShareText());
    // Its caption gives the size of the GIF its button makes, as read back above.
    auto* caption = formats->findChild<QLabel*>(QStringLiteral("gifSizeCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text().toStdString(), "GIF 300 \u00d7 60 pixels");
    formats->gifButton()->click();
    EXPECT_EQ(f.edit->shareFlow().presentedShareViewController(), nullptr);
    app::ShareSheet* sheet = f.edit->shareFlow().shareSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(apptest::waitFor([&] { return sheet->ready(); }, 60000));
    sheet->saveToFolder();
    EXPECT_EQ(f.edit->shareFlow().completedShares(), 1);
    bool saved = false;
    for (const auto& entry : fs::directory_iterator(f.chosenFolder)) saved = saved || entry.path().extension() == ".gif";
    EXPECT_TRUE(saved);
}

// A drag as real input makes it: pressed, moved and released on the widget under the start point
// (which keeps the mouse until the release).
void dragOver(QWidget* window, QPoint from, QPoint to) {
    QWidget* target = window->childAt(from);
    if (!target) target = window;
    const QPoint offset = target->mapFrom(window, QPoint(0, 0));
    QTest::mousePress(target, Qt::LeftButton, {}, from + offset);
    QTest::mouseMove(target, (from + to) / 2 + offset);
    QTest::mouseMove(target, to + offset);
    QTest::mouseRelease(target, Qt::LeftButton, {}, to + offset);
}

TEST(EditScreen, ChildScreensExchangeCollapseAndComeBackBySwipes) {
    Fixture f;
    f.open(photo(300, 48));
    QWidget* animationPicker = f.picker(EditChild::Animation);
    QWidget* wave = f.edit->waveViewController();
    ASSERT_NE(animationPicker, nullptr);
    ASSERT_EQ(f.shownChild(), animationPicker);
    ASSERT_TRUE(rowComesTo(f, true));

    // The wave control replaces the animation picker; the buttons stay up.
    QTest::mouseClick(f.edit->waveButtonView(), Qt::LeftButton);
    EXPECT_EQ(f.shownChild(), wave);
    EXPECT_FALSE(f.button(EditChild::Animation)->showing());
    EXPECT_TRUE(f.edit->waveButtonView()->showing());
    EXPECT_TRUE(rowComesTo(f, true));

    // The style picker replaces the wave control.
    QTest::mouseClick(f.edit->styleButtonView(), Qt::LeftButton);
    EXPECT_EQ(f.shownChild(), f.edit->styleViewController());
    EXPECT_FALSE(f.edit->waveButtonView()->showing());

    // Tapping the shown child's button hides it and collapses the buttons.
    QTest::mouseClick(f.edit->styleButtonView(), Qt::LeftButton);
    EXPECT_EQ(f.shownChild(), nullptr);
    EXPECT_TRUE(rowComesTo(f, false)) << "the buttons stay up";
    ASSERT_TRUE(apptest::waitFor([&] { return !f.edit->styleViewController()->isVisible(); }, 3000));

    // A down swipe with nothing shown does nothing; an up swipe brings the last child back.
    const auto swipe = [&](QPoint by) {
        QWidget* window = f.root.get();
        QWidget* container = f.edit->graphicsView();
        const QPoint centre = container->mapTo(window, container->rect().center());
        dragOver(window, centre, centre + by);
    };
    swipe({0, 60});
    EXPECT_EQ(f.shownChild(), nullptr);
    swipe({0, -60});
    EXPECT_EQ(f.shownChild(), f.edit->styleViewController());
    EXPECT_TRUE(rowComesTo(f, true)) << "the buttons stay collapsed";
    swipe({0, 60});
    EXPECT_EQ(f.shownChild(), nullptr);

    // The tempo of a still animation reads "OFF".
    f.picker(EditChild::Animation)->resetStyleToIndex(0, {});
    ASSERT_TRUE(apptest::waitFor([&] { return !f.animations().squiggleHasAnimation(); }, 5000));
    QTest::mouseClick(f.edit->waveButtonView(), Qt::LeftButton);
    QTest::mouseClick(f.edit->waveViewController()->waveSelectView()->buttonViews()[2], Qt::LeftButton);
    EXPECT_TRUE(apptest::waitFor(
        [&] {
            QLabel* label = f.edit->waveViewController()->waveViewLabel();
            return label && label->text() == QStringLiteral("OFF") && f.edit->waveViewController()->waveViewLabelAnimating();
        },
        3000));
    f.picker(EditChild::Animation)->resetStyleToIndex(1, {});
    ASSERT_TRUE(apptest::waitFor([&] { return f.animations().squiggleHasAnimation(); }, 5000));
    f.edit->changes().waveBinding().updateWaveViewText();
    EXPECT_TRUE(apptest::waitFor([&] { return !f.edit->waveViewController()->waveViewLabelAnimating(); }, 3000));
}

TEST(EditScreen, SwipesOverThePictureReachTheScreen) {
    Fixture f;
    f.open(photo(300, 48));
    QWidget* window = f.root.get();
    QWidget* container = f.edit->graphicsView();
    const QPoint centre = container->mapTo(window, container->rect().center());
    // The press lands on a widget inside the zoomable picture, not on the screen or the container.
    QWidget* under = window->childAt(centre);
    ASSERT_NE(under, nullptr);
    ASSERT_TRUE(container->isAncestorOf(under)) << under->metaObject()->className();
    // The banner under the bar pages while it is hidden: found by its kind.
    ui::PageDisplayView* banner = nullptr;
    for (QWidget* w : f.edit->findChildren<QWidget*>())
        if (auto* kind = dynamic_cast<ui::PageDisplayView*>(w)) banner = kind;
    ASSERT_NE(banner, nullptr);
    banner->setPageText({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    std::vector<int> pages;
    banner->pageBlock = [&](int page) { pages.push_back(page); };

    QWidget* animationPicker = f.picker(EditChild::Animation);
    ASSERT_NE(animationPicker, nullptr);
    ASSERT_EQ(f.shownChild(), animationPicker);
    struct Case {
        const char* what;
        QPoint by;
        QWidget* shownAfter;
        std::vector<int> pagesAfter;
    };
    const Case cases[] = {
        {"down hides the child screen", {0, 60}, nullptr, {}},
        {"down again does nothing", {0, 60}, nullptr, {}},
        {"up brings it back", {0, -60}, animationPicker, {}},
        {"up again leaves it shown", {0, -60}, animationPicker, {}},
        {"left pages the banner on", {-80, 0}, animationPicker, {1}},
        {"right pages it back", {80, 0}, animationPicker, {1, 0}},
        {"a short drag is no swipe", {20, 0}, animationPicker, {1, 0}},
        {"a diagonal drag is no swipe", {50, 50}, animationPicker, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dragOver(window, centre, centre + c.by);
        EXPECT_EQ(f.shownChild(), c.shownAfter);
        EXPECT_EQ(pages, c.pagesAfter);
        ASSERT_TRUE(apptest::waitFor([&] { return banner->currentPage() == (pages.empty() ? 0 : pages.back()); }, 3000));
    }
}

// The edit screen's throttle on a clock the case moves; set before the screen is made.
std::shared_ptr<testing_support::FakeTimerSource> useFakeTimers() {
    auto timers = std::make_shared<testing_support::FakeTimerSource>();
    foundation::VideoUtility::setTimerSource(timers);
    return timers;
}

// Declared after the screen's fixture, so that it runs first at the end: what still waits on the
// clock runs while the screen is there, then the real clock is back.
struct RestoreTimers {
    std::shared_ptr<testing_support::FakeTimerSource> timers;
    ~RestoreTimers() {
        timers->advance(1000);
        foundation::VideoUtility::setTimerSource(nullptr);
    }
};

TEST(EditScreen, EachKindOfChangeKeepsItsOwnLatestUpdate) {
    // The throttle's time moves only when the test says so, from before the screen is made.
    const std::shared_ptr<testing_support::FakeTimerSource> timers = useFakeTimers();
    Fixture f;
    const RestoreTimers restore{timers};  // nothing left pending for the next case
    // Changes the screen made while setting up are applied first.
    const double interval = foundation::AppConstants::defaultNonRealtimeUpdateRate();
    timers->advance(4 * interval);
    using Kind = app::EditUpdateThrottle::Kind;
    int style = 0, animation = 0, lastAmplitude = -1, amplitudeRuns = 0;
    double amplitudeAt = -1;
    const double dragStart = timers->now();
    f.edit->changes().applyGraphicsBlock(Kind::Style, [&] { ++style; }, false, true);
    // A drag reporting thirty values within one interval: only the last is applied, once.
    for (int i = 0; i < 30; ++i) {
        f.edit->changes().applyGraphicsBlock(
            Kind::Amplitude,
            [&, i] {
                lastAmplitude = i;
                ++amplitudeRuns;
                amplitudeAt = timers->now();
            },
            false, true);
        if (i == 10) f.edit->changes().applyGraphicsBlock(Kind::Animation, [&] { ++animation; }, false, true);
        timers->advance(interval / 40);
    }
    EXPECT_EQ(amplitudeRuns, 0) << "nothing runs before the interval is over";
    timers->advance(3 * interval);
    // The style and the animation picked meanwhile are not lost to the drag.
    EXPECT_EQ(style, 1);
    EXPECT_EQ(animation, 1);
    EXPECT_EQ(amplitudeRuns, 1);
    EXPECT_EQ(lastAmplitude, 29);
    EXPECT_NEAR(amplitudeAt - dragStart, interval, 1e-9) << "one interval after the drag's first value";
}

// A restored state reaches the line-boil adjustments through the edit screen, which hears it from
// when it is made until it goes: each value at the precision it was captured with (a frame count
// of 32 taken through a 32-bit float came back as 30), a name without an adjustment passed over.
TEST(EditScreen, ARestoredStateReachesTheLineBoilAdjustments) {
    auto f = std::make_unique<Fixture>();
    const app::EditSession session = f->session;
    parameters::AdjustmentAnimationController& animations = *session.animations;
    parameters::AdjustmentObjectController& adjustments = *session.objects;
    const auto amplitude = adjustments.adjustmentWithName("Amplitude");
    const auto frames = adjustments.adjustmentWithName("Frames");
    ASSERT_TRUE(amplitude && frames);
    animations.setSquiggleFrameCount(32);
    parameters::State state;
    state.adjustmentValues = {{"Amplitude", 0.25}, {"Frames", frames->value()}, {"No Such Adjustment", 0.5}};
    animations.setSquiggleFrameCount(2);
    state.restore();
    EXPECT_FLOAT_EQ(static_cast<float>(amplitude->value()), 0.25f);
    EXPECT_EQ(animations.squiggleFrameCount(), 32u);

    f.reset();
    animations.setSquiggleFrameCount(2);
    state.restore();
    EXPECT_EQ(animations.squiggleFrameCount(), 2u) << "a screen that is gone hears nothing";
}

TEST(EditScreen, APickIsAppliedAtOnceAndPicksInQuickSuccessionKeepTheLatest) {
    const std::shared_ptr<testing_support::FakeTimerSource> timers = useFakeTimers();
    Fixture f;
    const RestoreTimers restore{timers};
    const double interval = foundation::AppConstants::defaultNonRealtimeUpdateRate();
    timers->advance(4 * interval);
    using Kind = app::EditUpdateThrottle::Kind;
    std::vector<int> applied;
    const auto pick = [&](Kind kind, int id) {
        f.edit->changes().applyGraphicsBlock(kind, [&applied, id] { applied.push_back(id); }, false, true);
    };
    pick(Kind::Style, 1);
    EXPECT_EQ(applied, (std::vector<int>{1})) << "a tap waits for no timer";
    // Two more picks within the interval: only the later one runs, at the interval's end.
    timers->advance(interval / 4);
    pick(Kind::Style, 2);
    pick(Kind::Style, 3);
    EXPECT_EQ(applied.size(), 1u);
    timers->advance(interval);
    EXPECT_EQ(applied, (std::vector<int>{1, 3}));
    // An animation has its own slot: picked now, it runs now.
    pick(Kind::Animation, 4);
    EXPECT_EQ(applied.back(), 4);
    // A look picked after a quiet interval runs at once again.
    timers->advance(2 * interval);
    pick(Kind::Style, 5);
    EXPECT_EQ(applied, (std::vector<int>{1, 3, 4, 5}));
}

TEST(EditScreen, ALateResizeNeverReplacesANewerPicture) {
    Fixture f;
    f.images().maximumDisplaySide = 64;
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
    std::atomic<bool> release{false};
    f.images().resizeWillFinish = [&] {
        while (!release.load()) QThread::msleep(1);
    };
    const app::OpenedPicture wide = photo(64, 32, QColor(200, 60, 60));
    f.edit->loadPicture(wide);  // its resize is held until released
    f.images().resizeWillFinish = nullptr;
    const app::OpenedPicture tall = photo(32, 64, QColor(60, 60, 200));
    f.edit->loadPicture(tall);
    ASSERT_TRUE(apptest::waitFor([&] { return f.images().displaySizeImage() != nullptr; }, 30000));
    EXPECT_EQ(f.images().displaySizeImage()->pixelWidth(), 32);
    release = true;
    f.images().waitForImageLoading();
    EXPECT_FALSE(f.images().isLoadingImage());
    // The earlier picture's late result was dropped: the picture, its display size and what the
    // render view shows are the newer picture's.
    ASSERT_NE(f.images().displaySizeImage(), nullptr);
    EXPECT_EQ(f.images().displaySizeImage()->pixelWidth(), 32);
    EXPECT_EQ(f.images().displaySizeImage()->pixelHeight(), 64);
    EXPECT_EQ(f.edit->document().fullSizeImage(), tall.image);
    EXPECT_EQ(f.edit->graphicsView()->unprocessedImage(), f.images().displaySizeImage());
}

// A picker on screen sways at the tempo the user sets, and stops for a tempo of 0.
TEST(EditScreen, AShownPickerSwaysAtANewTempo) {
    Fixture f;
    f.open(photo(300, 40));
    QTest::mouseClick(f.edit->styleButtonView(), Qt::LeftButton);
    app::EditPicker* picker = f.edit->styleViewController();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(apptest::waitFor([&] { return picker->isVisible(); }, 5000));
    auto* carousel = static_cast<screens::StyleCollectionView*>(picker->collectionView());
    const struct {
        double tempo, period;  // out and back: 2 x 0.4 / (0.25 + 0.75 x tempo)
    } tempos[] = {{1, 0.8}, {0.5, 1.28}, {0, 0}};
    for (const auto& t : tempos) {
        f.edit->changes().waveBinding().updateWaveViewForWaveType(WaveType::Tempo, t.tempo);
        EXPECT_NEAR(carousel->swayPeriod(), t.period, 0.002) << "tempo " << t.tempo;
        EXPECT_EQ(carousel->isSwaying(), t.tempo > 0) << "tempo " << t.tempo;
    }
}

TEST(EditScreen, ANewPictureResetsTheWaveRowItsStateAndThePickersTogether) {
    for (bool resetOnNewImage : {true, false}) {
        SCOPED_TRACE(testing::Message() << "resetOnNewImage " << resetOnNewImage);
        Fixture f;
        f.settings.resetOnNewImage = resetOnNewImage;
        f.open(photo(300, 40));
        // The user picks an animation and the tempo setting.
        app::EditPicker* animationPicker = f.picker(EditChild::Animation);
        ASSERT_NE(animationPicker, nullptr);
        animationPicker->tap(3);
        ASSERT_TRUE(apptest::waitFor([&] { return f.animations().animation() == &f.animations().animations()[3]; }, 5000));
        QTest::mouseClick(f.edit->waveButtonView(), Qt::LeftButton);
        screens::WaveViewController* wave = f.edit->waveViewController();
        QTest::mouseClick(wave->waveSelectView()->buttonViews()[2], Qt::LeftButton);
        ASSERT_EQ(wave->waveType(), WaveType::Tempo);

        // Back to the library, then another picture.
        f.back();
        EXPECT_TRUE(f.edit->changes().shouldReset());
        f.open(photo(280, 50, QColor(120, 180, 90)));

        const WaveType expectedType = resetOnNewImage ? WaveType::Amplitude : WaveType::Tempo;
        EXPECT_EQ(wave->waveType(), expectedType);
        EXPECT_EQ(wave->waveSelectView()->selectedButton(),
                  wave->waveSelectView()->buttonViews()[static_cast<int>(expectedType)]);
        EXPECT_EQ(animationPicker->selectedIndex(), resetOnNewImage ? 1 : 3);
        EXPECT_EQ(f.edit->styleViewController()->selectedIndex(), 1);
        EXPECT_EQ(f.styles().detailLevel(), 2);
        ASSERT_TRUE(apptest::waitFor(
            [&] { return f.animations().animation() == &f.animations().animations()[resetOnNewImage ? 1 : 3]; }, 5000));
        // The wave shows the value of the setting the row shows, once the animation is in.
        auto shown = f.edit->changes().waveBinding().adjustmentForWaveType(expectedType);
        EXPECT_TRUE(apptest::waitFor([&] { return std::abs(wave->waveView()->value() - shown->value()) < 1e-6; }, 3000))
            << wave->waveView()->value() << " against " << shown->value();
    }
}

// The example card over the picture, as the user sees it (null when none shows).
screens::ExampleView* exampleCard(const Fixture& f) {
    for (QWidget* w : f.edit->findChildren<QWidget*>())
        if (auto* card = dynamic_cast<screens::ExampleView*>(w); card && card->isVisible()) return card;
    return nullptr;
}

TEST(EditScreen, AnExampleOpensWithItsLookAnimationAndWaveValuesAndShowsItsCard) {
    Fixture f;
    // A preset with a tempo: its values are applied after its animation, so they win.
    const screens::ExamplePreset* preset = nullptr;
    for (const screens::ExamplePreset& p : screens::examplePresets())
        if (p.tempo && !preset) preset = &p;
    ASSERT_NE(preset, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        if (round == 0) {
            screens::PreloadStyles preload;
            screens::applyPreloadStyles(preload, preset->identifier);
            f.edit->changes().setPreloadStyles(preload);
        } else {
            // The road from the library's examples header.
            ASSERT_TRUE(f.root->examplePresetBlock);
            f.root->examplePresetBlock(QString::fromUtf8(preset->identifier));
        }
        // The card shows with the picture, while its drawing is being made (for 2.5 s).
        f.root->openPicture(photo(300, 50));
        ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }, 10000));
        f.images().waitForImageLoading();
        QPointer<screens::ExampleView> card = exampleCard(f);
        ASSERT_NE(card, nullptr) << "no example card";
        EXPECT_EQ(card->titleLabel().text, QString::fromUtf8(preset->title));
        ASSERT_TRUE(apptest::waitFor([&] { return f.playing(); }, 60000)) << "the boil never played";
        const unsigned styleIndex = app::indexOfAdjustmentStyle(f.styles(), preset->styleClass);
        EXPECT_EQ(f.styles().style(), f.styles().styles()[styleIndex].get());
        EXPECT_EQ(f.animations().animation()->title, preset->animation);
        auto tempo = f.edit->changes().waveBinding().adjustmentForWaveType(WaveType::Tempo);
        EXPECT_NEAR(tempo->value(), static_cast<float>(*preset->tempo), 1e-4);
        EXPECT_EQ(f.edit->waveViewController()->waveType(), WaveType::Amplitude);
        // Leaving the screen takes the card away: it is on its way out (or gone).
        f.back();
        EXPECT_TRUE(card.isNull() ||
                    card->panelQuad() != screens::ExampleView::restingQuad(card->width(), card->height()))
            << "the card stays over the picture left";
    }
    // An ordinary photograph shows no card; an unknown style falls back to the second entry.
    f.open(photo(300, 50));
    EXPECT_EQ(exampleCard(f), nullptr);
    EXPECT_EQ(app::indexOfAdjustmentStyle(f.styles(), "NoSuchStyle"), 1u);
    EXPECT_EQ(app::indexOfAdjustmentAnimationStyle(f.animations(), ""), 1u);
}

// The frames of a sequence are not all the same picture.
bool framesDiffer(const std::vector<media::ImageRef>& frames) {
    for (std::size_t i = 1; i < frames.size(); ++i)
        if (render_view::qImageFromImage(*frames[i]) != render_view::qImageFromImage(*frames[0])) return true;
    return false;
}

// Drags across the wave control with the mouse: a press, small steps a little apart, a release.
void swipeWave(screens::WaveView* wave, int steps, int dx, int pause) {
    const QPoint start(wave->width() / 2, wave->height() / 2);
    QTest::mousePress(wave, Qt::LeftButton, {}, start);
    for (int i = 1; i <= steps; ++i) {
        const QPointF at(start + QPoint(i * dx, 0));
        QMouseEvent move(QEvent::MouseMove, at, wave->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(wave, &move);
        apptest::pauseFor(pause);
    }
    QTest::mouseRelease(wave, Qt::LeftButton, {}, start + QPoint(steps * dx, 0));
}

TEST(EditScreen, TheLinesKeepBoilingAfterEveryWaveSwipe) {
    Fixture f;
    f.open(photo(300, 60));
    ASSERT_TRUE(framesDiffer(f.view()->view().lineBoil().squiggleImages()));
    QTest::mouseClick(f.edit->waveButtonView(), Qt::LeftButton);
    screens::WaveViewController* control = f.edit->waveViewController();
    screens::WaveView* wave = control->waveView();
    ASSERT_TRUE(apptest::waitFor([&] { return wave->isVisible(); }, 3000));
    struct Swipe {
        WaveType type;
        int steps, dx, pause;
    };
    // Short and longer drags, each way; the live preview of the amplitude and the frequency draws
    // frames on screen between the sequences.
    const Swipe swipes[] = {{WaveType::Amplitude, 1, -4, 0},
                            {WaveType::Amplitude, 2, 4, 70},
                            {WaveType::Amplitude, 3, -4, 140},
                            {WaveType::Frequency, 2, 5, 60},
                            {WaveType::Tempo, 2, 6, 60}};
    for (const Swipe& s : swipes) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(s.type) << ", " << s.steps << " steps of " << s.dx);
        if (control->waveType() != s.type)
            QTest::mouseClick(control->waveSelectView()->buttonViews()[static_cast<int>(s.type)], Qt::LeftButton);
        ASSERT_EQ(control->waveType(), s.type);
        const std::vector<media::ImageRef> before = f.view()->view().lineBoil().squiggleImages();
        ASSERT_FALSE(before.empty());
        const double value = f.edit->changes().waveBinding().adjustmentForWaveType(s.type)->value();
        swipeWave(wave, s.steps, s.dx, s.pause);
        // The final value is applied and a sequence plays (a new one but for the tempo, which only
        // retimes the one there), whose frames still differ.
        ASSERT_TRUE(apptest::waitFor(
            [&] {
                const auto now = f.view()->view().lineBoil().squiggleImages();
                return f.playing() && !now.empty() && (s.type == WaveType::Tempo || now.front() != before.front()) &&
                       std::abs(f.edit->changes().waveBinding().adjustmentForWaveType(s.type)->value() - value) > 1e-4;
            },
            30000))
            << "no new sequence after the swipe";
        EXPECT_TRUE(framesDiffer(f.view()->view().lineBoil().squiggleImages())) << "the lines stopped boiling";
    }
}

// A swipe's value waits in the throttle before it reaches the setting. Whatever happens to the
// wave meanwhile (the move to the setting's value when the row or the screen shows it, a refresh
// or a reset when a pick's values come in, another setting chosen), once the write has landed the
// wave and the setting it shows agree, and the wave never went back to the value from before the
// swipe under the user's eyes.
TEST(EditScreen, TheWaveAndItsSettingAgreeWhateverCameWhileASwipesValueWaited) {
    const std::shared_ptr<testing_support::FakeTimerSource> timers = useFakeTimers();
    Fixture f;
    const RestoreTimers restore{timers};
    const double interval = foundation::AppConstants::defaultNonRealtimeUpdateRate();
    timers->advance(4 * interval);
    f.root->openPicture(photo(300, 60));
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }, 10000));
    f.images().waitForImageLoading();
    ASSERT_TRUE(apptest::waitFor(
        [&] {
            timers->advance(interval);
            return f.playing();
        },
        60000))
        << "the boil never played";
    QTest::mouseClick(f.edit->waveButtonView(), Qt::LeftButton);
    screens::WaveViewController* control = f.edit->waveViewController();
    screens::WaveView* wave = control->waveView();
    ASSERT_TRUE(apptest::waitFor([&] { return wave->isVisible(); }, 3000));
    app::EditWaveBinding& binding = f.edit->changes().waveBinding();
    const auto amplitude = binding.adjustmentForWaveType(WaveType::Amplitude);
    const auto frequency = binding.adjustmentForWaveType(WaveType::Frequency);
    ASSERT_TRUE(amplitude && frequency);
    // Until the move to a setting's value has run out, and its animation has gone as the main loop
    // lets it go.
    const auto waitForTheWave = [&] {
        const bool ranOut = apptest::waitFor(
            [&] {
                for (ui::ViewAnimation* animation : wave->findChildren<ui::ViewAnimation*>())
                    if (animation->state() == QAbstractAnimation::Running) return false;
                return true;
            },
            10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ranOut;
    };
    const auto choose = [&](WaveType type) {
        control->selectWaveType(type, false);
        binding.waveTypeChanged(type);
    };
    struct Case {
        const char* name;
        std::function<void()> beforeTheSwipe, meanwhile;
        WaveType shown;  // the setting the wave shows at the end
        bool keepsTheSwipe;  // the wave shows the swipe's value before the write lands
    };
    const Case cases[] = {
        {"the row shows the amplitude again just before the swipe", [&] { choose(WaveType::Amplitude); },
         [&] { ASSERT_TRUE(waitForTheWave()); }, WaveType::Amplitude, true},
        {"the row shows the amplitude again while the value waits", {},
         [&] {
             choose(WaveType::Amplitude);
             ASSERT_TRUE(waitForTheWave());
         },
         WaveType::Amplitude, false},
        {"a pick's values come in", {}, [&] { binding.refreshWaveView(); }, WaveType::Amplitude, false},
        {"a new picture resets the wave", {}, [&] { binding.resetWaveType(); }, WaveType::Amplitude, false},
        {"the frequency is chosen", {},
         [&] {
             choose(WaveType::Frequency);
             ASSERT_TRUE(waitForTheWave());
         },
         WaveType::Frequency, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(WaveType::Amplitude);
        ASSERT_TRUE(waitForTheWave());
        ASSERT_NEAR(wave->value(), amplitude->value(), 1e-6);
        const double before = amplitude->value();
        if (c.beforeTheSwipe) c.beforeTheSwipe();
        // One key's step of a swipe, away from the nearer end.
        const double span = wave->width() - 2 * wave->gesturePadding;
        wave->beginSwipe();
        wave->moveSwipe((before < 0.5 ? 1 : -1) * screens::WaveView::kKeyStep * span);
        wave->endSwipe();
        const double swiped = wave->value();
        ASSERT_GT(std::abs(swiped - before), 0.01);
        ASSERT_NEAR(amplitude->value(), before, 1e-6) << "the value reached the setting before the throttle let it";
        c.meanwhile();
        if (c.keepsTheSwipe) {
            EXPECT_NEAR(wave->value(), swiped, 1e-6) << "the wave went back under the swipe to " << before;
        }
        timers->advance(2 * interval);
        EXPECT_NEAR(amplitude->value(), swiped, 1e-6) << "the swipe's value never reached the amplitude";
        const auto shown = binding.adjustmentForWaveType(c.shown);
        if (c.shown == WaveType::Frequency) {
            ASSERT_GT(std::abs(shown->value() - swiped), 0.01);
        }
        EXPECT_NEAR(wave->value(), shown->value(), 1e-6)
            << "the wave stays at " << wave->value() << ", its setting at " << shown->value();
    }
}

// A launcher on which no program starts.
struct NoPrograms : media::ProgramLauncher {
    bool launch(const std::string&, const std::vector<std::string>&) override { return false; }
};

int openAlerts() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++count;
    return count;
}

void closeAlerts() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    QCoreApplication::processEvents();
}

// The share sheet closes however the share ends (an entry that completes, Cancel, a failure) and
// Esc or a click beside it cancel it; each ending is reported once, a failure with one alert.
TEST(EditScreen, TheShareSheetClosesOnEveryEndingAndEscOrAClickBesideCancelIt) {
    Fixture f;
    auto noPrograms = std::make_shared<NoPrograms>();
    f.edit->shareFlow().shareContextProvider = [&] {
        app::ShareSheetContext context;
        context.chooseFolder = [&]() -> std::optional<fs::path> { return f.chosenFolder; };
        context.launcher = noPrograms;
        return context;
    };
    f.open(photo(300, 60));
    struct Ending {
        const char* name;
        std::function<void(app::ShareSheet*, QWidget* shade)> end;
        int completed;  // completed shares it adds
        int alerts;     // alerts it shows
    };
    const Ending endings[] = {
        {"save to folder", [](app::ShareSheet* sheet, QWidget*) { sheet->saveToFolder(); }, 1, 0},
        {"copy", [](app::ShareSheet* sheet, QWidget*) { sheet->copyToClipboard(); }, 1, 0},
        {"cancel", [](app::ShareSheet* sheet, QWidget*) { sheet->entry("Cancel")->click(); }, 0, 0},
        {"mail without a mail program", [](app::ShareSheet* sheet, QWidget*) { sheet->mail(); }, 0, 1},
        {"Esc", [](app::ShareSheet* sheet, QWidget*) { QTest::keyClick(sheet->entry("Cancel"), Qt::Key_Escape); }, 0, 0},
        {"a click beside it", [](app::ShareSheet*, QWidget* shade) { QTest::mouseClick(shade, Qt::LeftButton, {}, QPoint(4, 4)); }, 0, 0},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        const int completed = f.edit->shareFlow().completedShares();
        const int ended = f.edit->shareFlow().endedShares();
        app::ShareSheet* sheet = f.edit->shareFlow().presentShareControllerWithProcessedImage(app::ShareType::Still);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(apptest::waitFor([&] { return sheet->ready(); }, 60000));
        QPointer<QWidget> shade = f.edit->shareFlow().shareSheetShade();
        ASSERT_NE(shade, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        // A click on the sheet itself, beside its entries, leaves it open.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(f.edit->shareFlow().shareSheet(), sheet);
        e.end(sheet, shade);
        EXPECT_EQ(f.edit->shareFlow().shareSheet(), nullptr);
        EXPECT_TRUE(shade.isNull() || !shade->isVisible()) << "the sheet stays on screen";
        EXPECT_EQ(f.edit->shareFlow().completedShares(), completed + e.completed);
        EXPECT_EQ(f.edit->shareFlow().endedShares(), ended + 1);
        EXPECT_EQ(openAlerts(), e.alerts);
        closeAlerts();
    }
    // A road to another app that is not there: its own alert alone, and the share ends once.
    for (app::ShareDestination destination : {app::ShareDestination::Messages, app::ShareDestination::Instagram}) {
        SCOPED_TRACE(testing::Message() << "hand-off " << static_cast<int>(destination));
        const int ended = f.edit->shareFlow().endedShares();
        f.edit->shareFlow().shareDestinationChosen(destination, false);
        EXPECT_EQ(f.edit->shareFlow().endedShares(), ended + 1);
        EXPECT_EQ(openAlerts(), 1);
        EXPECT_EQ(f.edit->shareFlow().progressView(), nullptr) << "nothing was made for it";
        closeAlerts();
    }
}

// A Live Photo pair of our own making, of four frames of those sides in changing hues.
app::ProducedResult livePhotoPair(int width, int height) {
    QList<QImage> moving;
    for (int i = 0; i < 4; ++i) moving << app::toQImage(*photo(width, height, QColor::fromHsv(i * 80, 160, 200)).image);
    app::ProducerOptions options;
    options.fullSize = {static_cast<double>(width), static_cast<double>(height)};
    return app::ResultProducer(app::FrameSequence::copyOf(moving, 8), options).livePhoto();
}

// A Live Photo given to the edit screen directly: its full-size result is a Live Photo again, so
// that sharing or saving it gives the styled still with its movie half, one identifier for both.
TEST(EditScreen, ALivePhotoEditIsSharedWithItsMovieHalf) {
    Fixture f;
    // A pair of our own making stands for the photographed one.
    const app::ProducedResult pair = livePhotoPair(160, 120);
    ASSERT_TRUE(pair.ok()) << pair.error;
    const media::LivePhotoRef live = media::livePhotoWithPhotoUrl(pair.files.livePhotoStill, pair.files.livePhotoMovie);
    ASSERT_TRUE(live);
    app::OpenedPicture picture = photo(160, 120);
    picture.image->setAssociatedObject(live);
    ASSERT_NO_FATAL_FAILURE(f.open(picture));

    const media::ImageRef processed = f.edit->document().processedFullSizeImage();
    ASSERT_TRUE(processed);
    EXPECT_EQ(processed->pixelWidth(), 160);
    const media::SharedFiles result = media::sharedFilesOf(processed);
    ASSERT_EQ(result.kind(), media::SharedKind::LivePhoto);
    const auto identifier = media::stillContentIdentifier(result.livePhotoStill);
    ASSERT_TRUE(identifier);
    EXPECT_EQ(media::movieContentIdentifier(result.livePhotoMovie), identifier);
    EXPECT_NE(identifier, media::stillContentIdentifier(pair.files.livePhotoStill)) << "the edit is a pair of its own";

    // The share button goes straight to the sheet with it: the still and the movie.
    f.edit->shareFlow().shareButtonPressed();
    app::ShareSheet* sheet = f.edit->shareFlow().shareSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(apptest::waitFor([&] { return sheet->ready() || sheet->ended(); }, 60000));
    ASSERT_TRUE(sheet->ready());
    ASSERT_EQ(sheet->files().size(), 2u);
    EXPECT_EQ(sheet->files()[0].extension(), ".jpg");
    EXPECT_EQ(sheet->files()[1].extension(), ".mov");
    EXPECT_EQ(media::stillContentIdentifier(sheet->files()[0]), identifier);
    EXPECT_EQ(media::movieContentIdentifier(sheet->files()[1]), identifier);
    sheet->cancel();
    for (const fs::path& file : pair.files.files()) media::HMFileUtility::markUniqueFilenameForDelete(file.string());
}

// A Live Photo's full-size result is kept between shares only while nothing drawn changes: a look
// picked, then a crop confirmed, each make the next share's result again, with the new look, then
// at the crop (its still and its movie half), never the one made before.
TEST(EditScreen, ALivePhotosFullSizeResultIsMadeAgainAfterALookOrACropChanges) {
    Fixture f;
    const app::ProducedResult pair = livePhotoPair(320, 64);
    ASSERT_TRUE(pair.ok()) << pair.error;
    const media::LivePhotoRef live = media::livePhotoWithPhotoUrl(pair.files.livePhotoStill, pair.files.livePhotoMovie);
    ASSERT_TRUE(live);
    app::OpenedPicture picture = photo(320, 64);
    picture.image->setAssociatedObject(live);
    ASSERT_NO_FATAL_FAILURE(f.open(picture));

    struct Made {
        media::ImageRef image;
        QImage still;  // the still file the share hands over, decoded
        media::Size movie;
    };
    auto make = [&]() -> Made {
        Made made;
        made.image = f.edit->document().processedFullSizeImage();
        if (!made.image) return made;
        const media::SharedFiles files = media::sharedFilesOf(made.image);
        made.still = QImage(QString::fromStdString(files.livePhotoStill.string()));
        if (const media::VideoAssetRef movie = media::VideoAsset::open(files.livePhotoMovie))
            made.movie = movie->pixelVideoDimensions();
        return made;
    };
    const Made first = make();
    ASSERT_TRUE(first.image);
    ASSERT_EQ(first.still.size(), QSize(320, 64));
    EXPECT_EQ(f.edit->document().processedFullSizeImage(), first.image) << "kept while nothing changes";

    // A look picked: drawn, then shared.
    QTest::mouseClick(f.edit->styleButtonView(), Qt::LeftButton);
    app::EditPicker* stylePicker = f.edit->styleViewController();
    ASSERT_NE(stylePicker, nullptr);
    const std::vector<media::ImageRef> before = f.view()->view().lineBoil().squiggleImages();
    stylePicker->tap(4);
    ASSERT_TRUE(apptest::waitFor(
        [&] {
            const auto now = f.view()->view().lineBoil().squiggleImages();
            return f.playing() && !now.empty() && (before.empty() || now.front() != before.front());
        },
        60000));
    const Made second = make();
    ASSERT_TRUE(second.image);
    EXPECT_NE(second.image, first.image);
    ASSERT_EQ(second.still.size(), first.still.size());
    EXPECT_NE(second.still, first.still) << "the share carries the look before";

    // A crop confirmed: the left half.
    f.edit->presentCropViewController();
    screens::CropViewController* crop = f.edit->cropViewController();
    ASSERT_TRUE(apptest::waitFor([&] { return crop->isVisible() && crop->hasAppeared(); }, 10000));
    crop->cropView()->setRelativeImageCropRect(QRectF(0, 0, 0.5, 1));
    ASSERT_TRUE(crop->isCropped());
    crop->done();
    ASSERT_TRUE(apptest::waitFor([&] { return !f.cropShown(); }, 10000));
    const Made third = make();
    ASSERT_TRUE(third.image);
    EXPECT_NE(third.image, second.image);
    EXPECT_EQ(third.still.size(), QSize(160, 64)) << "the share is not at the crop";
    EXPECT_EQ(third.movie.width, 160);
    EXPECT_EQ(third.movie.height, 64);
    for (const fs::path& file : pair.files.files()) media::HMFileUtility::markUniqueFilenameForDelete(file.string());
}

// A crop whose sides are no multiple of the pixel converter's blocks (150 x 60 of a 300 x 60 Live
// Photo): the movie half is read, drawn and written frame by frame, and both halves come out at
// the crop.
TEST(EditScreen, ALivePhotoCroppedToOddSidesIsMadeAtTheCrop) {
    Fixture f;
    const app::ProducedResult pair = livePhotoPair(300, 60);
    ASSERT_TRUE(pair.ok()) << pair.error;
    const media::VideoAssetRef sourceMovie = media::VideoAsset::open(pair.files.livePhotoMovie);
    ASSERT_TRUE(sourceMovie);
    const media::Size source = sourceMovie->pixelVideoDimensions();
    const media::LivePhotoRef live = media::livePhotoWithPhotoUrl(pair.files.livePhotoStill, pair.files.livePhotoMovie);
    ASSERT_TRUE(live);
    app::OpenedPicture picture = photo(300, 60);
    picture.image->setAssociatedObject(live);
    ASSERT_NO_FATAL_FAILURE(f.open(picture));
    f.edit->presentCropViewController();
    screens::CropViewController* crop = f.edit->cropViewController();
    ASSERT_TRUE(apptest::waitFor([&] { return crop->isVisible() && crop->hasAppeared(); }, 10000));
    crop->cropView()->setRelativeImageCropRect(QRectF(0, 0, 0.5, 1));
    crop->done();
    ASSERT_TRUE(apptest::waitFor([&] { return !f.cropShown(); }, 10000));
    const media::ImageRef made = f.edit->document().processedFullSizeImage();
    ASSERT_TRUE(made);
    const media::SharedFiles files = media::sharedFilesOf(made);
    EXPECT_EQ(QImage(QString::fromStdString(files.livePhotoStill.string())).size(), QSize(150, 60));
    const media::VideoAssetRef movie = media::VideoAsset::open(files.livePhotoMovie);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->pixelVideoDimensions().width, source.width / 2);
    EXPECT_EQ(movie->pixelVideoDimensions().height, source.height);
    for (const fs::path& file : pair.files.files()) media::HMFileUtility::markUniqueFilenameForDelete(file.string());
}

// The crop screen flies in and out over the edit screen; Cancel leaves the crop as it was last
// confirmed, so the still saved next is cut as confirmed (or not at all).
TEST(EditScreen, CancellingACropPutsTheConfirmedCropBack) {
    Fixture f;
    f.images().maximumDisplaySide = 600;
    f.open(photo(600, 120));
    const auto shots = [&] {
        return f.root->findChildren<QWidget*>(QString::fromLatin1(screens::SnapshotView::kObjectName)).size();
    };
    const auto present = [&] {
        f.edit->presentCropViewController();
        EXPECT_TRUE(f.cropShown());
        EXPECT_EQ(shots(), 1) << "the picture flies in";
        EXPECT_TRUE(apptest::waitFor([&] { return shots() == 0 && f.edit->cropViewController()->isVisible(); }, 5000));
    };
    const auto leave = [&](bool confirm) {
        screens::CropViewController* crop = f.edit->cropViewController();
        if (confirm) crop->done();
        else crop->cancel();
        EXPECT_EQ(shots(), 1) << "the picture flies back";
        // The flying picture goes with a deferred delete, which may come an event after the
        // crop screen hides.
        EXPECT_TRUE(apptest::waitFor([&] { return !f.cropShown() && shots() == 0; }, 5000));
    };
    const auto still = [&] {
        media::Size size{};
        const app::ProducedResult r = f.edit->document().makeResultProducer()->produce(app::ShareType::Still);
        if (r.files.picture)
            size = {static_cast<double>(r.files.picture->pixelWidth()), static_cast<double>(r.files.picture->pixelHeight())};
        return size;
    };

    // A crop made and cancelled: nothing is cut.
    present();
    screens::CropViewController* crop = f.edit->cropViewController();
    crop->cropView()->setRelativeImageCropRect(QRectF(0, 0, 0.5, 1));
    ASSERT_TRUE(crop->isCropped());
    leave(false);
    EXPECT_FALSE(crop->isCropped());
    EXPECT_EQ(still().width, 600);
    EXPECT_EQ(still().height, 120);

    // A crop confirmed, then another made and cancelled: the confirmed one stands.
    present();
    crop->cropView()->setRelativeImageCropRect(QRectF(0, 0, 0.5, 1));
    leave(true);
    ASSERT_TRUE(crop->isCropped());
    const QRectF confirmed = crop->relativeCroppedImageRect();
    present();
    crop->cropView()->setRelativeImageCropRect(QRectF(0.25, 0, 0.25, 1));
    leave(false);
    EXPECT_TRUE(crop->isCropped());
    EXPECT_NEAR(crop->relativeCroppedImageRect().x(), confirmed.x(), 1e-6);
    EXPECT_NEAR(crop->relativeCroppedImageRect().width(), confirmed.width(), 1e-6);

    // A picture opened over the crop screen closes it: the crop belonged to the picture replaced
    // (300 x 100 comes to the display side, 600 x 200).
    present();
    f.root->openPicture(photo(300, 100));
    EXPECT_FALSE(f.cropShown());
    ASSERT_TRUE(apptest::waitFor(
        [&] { return f.images().displaySizeImage() && f.images().displaySizeImage()->pixelHeight() == 200; },
        10000));
    EXPECT_FALSE(crop->isCropped());
}

// A photograph with a face reaches the engine with that face, where the engine shows it: the
// looks that treat faces apart get them.
// Crop, then Cancel, leaves the bottom panel that was open (or none) as it was.
TEST(EditScreen, CancellingACropKeepsTheChildScreenThatWasOpen) {
    Fixture f;
    f.open(photo(300, 60));
    struct Panel {
        const char* name;
        QWidget* (*open)(Fixture&);
    };
    const Panel panels[] = {
        {"animation picker", [](Fixture& f) -> QWidget* { return f.picker(EditChild::Animation); }},
        {"wave control",
         [](Fixture& f) -> QWidget* {
             f.edit->waveButtonView()->toggleShowing(false);
             return f.edit->waveViewController();
         }},
        {"style picker",
         [](Fixture& f) -> QWidget* {
             f.edit->styleButtonView()->toggleShowing(false);
             return f.edit->styleViewController();
         }},
        {"none",
         [](Fixture& f) -> QWidget* {
             if (ui::ButtonView* lit = f.shownButton()) QTest::mouseClick(lit, Qt::LeftButton);
             return nullptr;
         }},
    };
    for (const Panel& panel : panels) {
        SCOPED_TRACE(panel.name);
        QWidget* open = panel.open(f);
        ASSERT_EQ(f.shownChild(), open);
        f.edit->presentCropViewController();
        ASSERT_TRUE(apptest::waitFor([&] { return f.edit->cropViewController()->hasAppeared() &&
                                                  f.edit->cropViewController()->phase() == ui::Screen::Phase::Shown; },
                                     5000));
        f.edit->cropViewController()->cancel();
        ASSERT_TRUE(apptest::waitFor([&] { return !f.cropShown(); }, 5000));
        EXPECT_EQ(f.shownChild(), open);
        EXPECT_TRUE(f.edit->isVisible());
        if (open) {
            EXPECT_TRUE(apptest::waitFor([&] { return open->isVisible(); }, 3000));
        }
        EXPECT_FALSE(f.edit->cropViewController()->hasAppeared());
    }
}

TEST(EditScreen, APhotographWithAFaceReachesTheEngineWithItsFace) {
    if (!render_view::DetectUtility::available()) GTEST_SKIP() << "no face cascades (opencv-data)";
    Fixture f;
    QImage portrait(QStringLiteral(QUILLORA_FACE_PHOTO));
    ASSERT_FALSE(portrait.isNull());
    // Wider than a thumbnail, so that the picture gets its boil.
    portrait = portrait.scaledToWidth(300, Qt::SmoothTransformation);
    app::OpenedPicture picture;
    picture.image = app::imageFromQImage(portrait);
    f.open(picture);
    std::vector<FaceFeature> faces;
    std::vector<CMatrix4> placements;
    f.view()->view().renderer().ask([&](MoxelGraphicsController& engine) {
        faces = engine.currentFaceFeatures();
        placements = engine.currentFacePlacements();
    });
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_EQ(placements.size(), 1u);
    // The face's area, as the engine places it over the picture: in the upper middle of the
    // portrait, a fair part of its width (the engine's y runs upwards).
    const CVector4 centre = placements[0] * CVector4{0.5f, 0.5f, 0.0f, 1.0f};
    const CVector4 corner = placements[0] * CVector4{1.0f, 0.5f, 0.0f, 1.0f};
    const float x = (centre.x + 1) / 2, fromTop = 1 - (centre.y + 1) / 2;
    EXPECT_GT(x, 0.3f);
    EXPECT_LT(x, 0.8f);
    EXPECT_GT(fromTop, 0.1f);
    EXPECT_LT(fromTop, 0.6f);
    EXPECT_GT(corner.x - centre.x, 0.1f) << "half the face's area is over a tenth of the picture's width";

    // A picture without a face takes the face away.
    f.back();
    f.open(photo(300, 60));
    f.view()->view().renderer().ask([&](MoxelGraphicsController& engine) { faces = engine.currentFaceFeatures(); });
    EXPECT_TRUE(faces.empty());
}

// A picture opened from the desktop (or a second start) or dropped on the window while the edit
// screen is on top replaces the picture there and keeps the look, the animation and the wave.
TEST(EditScreen, APictureOpenedOrDroppedOverTheEditScreenKeepsTheLookAnimationAndWave) {
    struct Road {
        const char* name;
        bool drop;
    };
    for (const Road& road : {Road{"dropped", true}, Road{"opened", false}}) {
        SCOPED_TRACE(road.name);
        Fixture f;
        f.open(photo(300, 60));
        f.picker(EditChild::Animation)->tap(3);
        f.edit->styleViewController()->tap(0);
        ASSERT_TRUE(apptest::waitFor(
            [&] {
                return f.animations().animation() == &f.animations().animations()[3] &&
                       f.styles().style() == f.styles().styles()[0].get() &&
                       f.session.adjustments->pendingCount() == 0;
            },
            5000))
            << "the picks' settings never reached the engine";
        auto amplitude = f.edit->changes().waveBinding().adjustmentForWaveType(WaveType::Amplitude);
        amplitude->setValue(0.7);
        const double kept = amplitude->value();

        const QImage next = app::toQImage(*photo(280, 70, QColor(200, 120, 60)).image);
        if (road.drop) {
            const QString file = f.dir.filePath(QStringLiteral("dropped.png"));
            ASSERT_TRUE(next.save(file));
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(file)});
            const QPoint at = f.edit->mapTo(f.root.get(), f.edit->rect().center());
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(f.root.get(), &enter);
            QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(f.root.get(), &drop);
        } else {
            app::OpenedPicture opened;
            opened.image = app::imageFromQImage(next);
            f.root->openPicture(opened);
        }
        // 280 x 70 comes to the display side: 300 x 75.
        ASSERT_TRUE(apptest::waitFor(
            [&] { return f.images().displaySizeImage() && f.images().displaySizeImage()->pixelHeight() == 75; }, 10000))
            << "the new picture never arrived";
        EXPECT_TRUE(f.root->isEditScreenOnTop());
        ASSERT_TRUE(apptest::waitFor(
            [&] { return f.playing() && f.view()->view().lineBoil().squiggleImages().front()->pixelHeight() == 75; },
            30000));
        EXPECT_EQ(f.animations().animation(), &f.animations().animations()[3]);
        EXPECT_EQ(f.styles().style(), f.styles().styles()[0].get());
        EXPECT_EQ(f.picker(EditChild::Animation)->selectedIndex(), 3);
        EXPECT_EQ(f.edit->styleViewController()->selectedIndex(), 0);
        EXPECT_DOUBLE_EQ(amplitude->value(), kept);
    }
}

// "Take Photo" over the edit screen: the photograph arrives there, as a new picture that starts
// afresh as one from the library does (the animation picked goes back as the settings say).
TEST(EditScreen, APhotographTakenOverTheEditScreenArrivesThere) {
    Fixture f;
    f.open(photo(300, 60));
    ASSERT_TRUE(f.settings.resetOnNewImage);
    const auto animationIs = [&](std::size_t index) {
        return apptest::waitFor([&] { return f.animations().animation() == &f.animations().animations()[index]; }, 5000);
    };
    f.picker(EditChild::Animation)->tap(3);
    ASSERT_TRUE(animationIs(3));
    library::PatternCameraSource::Options options;
    options.stillSize = QSize(320, 240);
    f.root->cameraSourceProvider = [options] { return std::make_shared<library::PatternCameraSource>(options); };
    f.root->presentCamera(true);
    ASSERT_TRUE(f.root->cameraScreen());
    f.settle();
    library::PhotoCameraViewController* camera = f.root->cameraScreen()->photoCameraViewController();
    camera->cameraTouched();
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->confirmShowing(); }, 5000));
    camera->cameraConfirmTouched();
    f.settle();
    EXPECT_FALSE(f.root->cameraScreen()->isVisible());
    EXPECT_TRUE(f.root->isEditScreenOnTop());
    ASSERT_TRUE(apptest::waitFor(
        [&] { return f.images().displaySizeImage() && f.images().displaySizeImage()->pixelHeight() == 225; }, 10000))
        << "the photograph never arrived";
    EXPECT_EQ(f.images().displaySizeImage()->pixelWidth(), 300);
    EXPECT_TRUE(animationIs(1)) << "the photograph kept the animation picked for the picture before";
    EXPECT_EQ(f.picker(EditChild::Animation)->selectedIndex(), 1);
}

// Opens a photograph in the edit screen, from the library or through the camera's Use, and waits
// for its flight in to end.
void flyPictureIn(Fixture& f, bool fromTheCamera) {
    const auto settle = [&] {
        return apptest::waitFor([&] { return !f.root->screenStack()->isTransitioning(); }, 60000);
    };
    if (fromTheCamera) {
        library::PatternCameraSource::Options options;
        options.stillSize = QSize(320, 240);
        f.root->cameraSourceProvider = [options] { return std::make_shared<library::PatternCameraSource>(options); };
        f.root->presentCamera(true);
        ASSERT_TRUE(f.root->cameraScreen());
        ASSERT_TRUE(settle());
        library::PhotoCameraViewController* camera = f.root->cameraScreen()->photoCameraViewController();
        ASSERT_TRUE(apptest::waitFor([&] { return camera->views().cameraButton()->isEnabled(); }));
        QTest::mouseClick(camera->views().cameraButton(), Qt::LeftButton);
        ASSERT_TRUE(apptest::waitFor([&] { return camera->confirmShowing(); }));
        // The confirm half slides in over 0.2 s before its Use can be clicked where it shows.
        QPushButton* use = camera->views().confirmButton();
        ASSERT_TRUE(apptest::waitFor([&] {
            return f.root->rect().contains(QRect(use->mapTo(f.root.get(), QPoint(0, 0)), use->size()));
        }));
        QTest::mouseClick(use, Qt::LeftButton);
    } else {
        f.root->openPicture(photo(300, 120));
    }
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }, 60000));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(apptest::waitFor([&] {
        return !f.root->screenStack()->findChild<QWidget*>(QStringLiteral("editFlightPicture"));
    }, 60000)) << "the flight never ended";
}

// Where the flown picture lands, opening the edit screen from the library and from the camera's
// "Use": exactly where the picture rests once the screen's layout has settled (the animation
// picker it opens with moved in), never where it would lie without the picker.
TEST(EditScreen, ThePicturesFlightLandsWhereThePictureRests) {
    for (const bool fromTheCamera : {false, true}) {
        SCOPED_TRACE(fromTheCamera ? "the camera's Use" : "a photograph opened");
        Fixture f;
        QWidget* container = f.root->screenStack();
        // The flown picture's last frame, read as it flies (it holds still while it fades).
        QRect landed;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* flying = container->findChild<QWidget*>(QStringLiteral("editFlightPicture")))
                landed = flying->geometry();
        });
        watch.start(1);
        flyPictureIn(f, fromTheCamera);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_FALSE(landed.isEmpty()) << "no flight was seen";
        // The picture at rest: the container's content once its frame holds still.
        QRect before, rest;
        ASSERT_TRUE(apptest::waitFor([&] {
            QTest::qWait(50);
            QWidget* content = f.edit->graphicsView()->contentView();
            const QRect now(content->mapTo(container, QPoint(0, 0)), content->size());
            const bool still = now == before && now == rest;
            rest = before;
            before = now;
            return still;
        }));
        ASSERT_NE(f.picker(EditChild::Animation), nullptr);
        EXPECT_EQ(f.shownChild(), f.picker(EditChild::Animation));
        EXPECT_LE(std::abs(landed.left() - rest.left()), 1) << "landed " << landed.top() << "," << landed.left();
        EXPECT_LE(std::abs(landed.top() - rest.top()), 1) << "rests at " << rest.top();
        EXPECT_LE(std::abs(landed.width() - rest.width()), 2) << landed.width() << " wide, rests " << rest.width();
        EXPECT_LE(std::abs(landed.height() - rest.height()), 2) << landed.height() << " high, rests " << rest.height();
        EXPECT_LE(landed.bottom(), f.picker(EditChild::Animation)->mapTo(container, QPoint(0, 0)).y())
            << "the flown picture covers the picker";
    }
}

// "Preparing the looks…" stays inside the picture it is shown over: on one line under the busy
// indicator over a wide picture, wrapped to the picture's width over a narrow one.
TEST(EditScreen, ThePreparingSignFitsInsideThePicture) {
    struct Case {
        const char* what;
        QRect picture;
        bool oneLine;
    };
    const Case cases[] = {
        {"a wide picture", QRect(20, 30, 600, 400), true},
        {"a tall narrow picture", QRect(250, 0, 90, 500), false},
        {"a picture at the container's left edge", QRect(0, 40, 110, 300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget container;
        container.resize(640, 560);
        std::unique_ptr<QLabel> sign(app::EditLookPreparation::newSign(&container));
        const QSize line = sign->sizeHint();
        const int margin = 8;
        const QRect indicator(c.picture.right() + 1 - margin - 30, c.picture.top() + margin, 30, 30);
        app::EditLookPreparation::fitSign(*sign, c.picture, indicator, margin);
        const QRect at = sign->geometry();
        EXPECT_TRUE(c.picture.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        EXPECT_GE(at.left(), c.picture.left() + margin);
        EXPECT_EQ(at.right(), indicator.right()) << "right-aligned with the indicator";
        EXPECT_GT(at.top(), indicator.bottom());
        EXPECT_EQ(at.height() == line.height(), c.oneLine);
        EXPECT_GE(at.height(), sign->heightForWidth(at.width())) << "the text is cut";
    }
}

// The busy indicator's white wave carries a dark shadow, so that it shows over a white picture.
TEST(EditScreen, TheBusyIndicatorShowsOverAWhitePicture) {
    Fixture f;
    f.open(photo(300, 120, QColor(250, 250, 250)));
    QWidget* container = f.edit->graphicsView();
    f.edit->beginSquiggleWaveViewAnimation(container, container->rect(), false);
    screens::WaveView* wave = f.edit->squiggleAnimationWaveView();
    ASSERT_NE(wave, nullptr);
    ASSERT_TRUE(apptest::waitFor([&] { return wave->isVisible() && !ui::AnimatedSnapshot::existing(wave); }));
    // Over white, with room around it for what the shadow adds.
    QWidget white;
    QPalette palette = white.palette();
    palette.setColor(QPalette::Window, Qt::white);
    white.setPalette(palette);
    white.setAutoFillBackground(true);
    white.resize(wave->size() + QSize(16, 16));
    wave->setParent(&white);
    wave->move(8, 8);
    wave->show();
    white.show();
    const QImage shot = white.grab().toImage();
    wave->setParent(container);
    int dark = 0, bright = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const int grey = qGray(shot.pixel(x, y));
            dark += grey < 160;
            bright += grey == 255;
        }
    EXPECT_GT(dark, 10) << "white on white: the indicator does not show";
    EXPECT_GT(bright, 10);
    f.edit->finishSquiggleWaveViewAnimation();
}

// A picture flying into the edit screen, from the library as from the camera's Use, has the busy
// indicator over the flight, at the top right of where the picture lands and in its alternative
// form; it stays with the edit screen until the drawing is ready, and a flight back out leaves
// nothing of it over the screen left behind.
TEST(EditScreen, TheFlightInShowsTheBusyIndicatorAtThePicturesCorner) {
    for (const bool fromTheCamera : {false, true}) {
        SCOPED_TRACE(fromTheCamera ? "the camera's Use" : "a photograph opened");
        Fixture f;
        QWidget* container = f.root->screenStack();
        // The indicator as the flight shows it: over the flight's container, above the picture.
        QRect landed, indicator;
        bool above = true;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* flying = container->findChild<QWidget*>(QStringLiteral("editFlightPicture"));
            if (!flying) return;
            landed = flying->geometry();
            screens::WaveView* wave = f.edit->squiggleAnimationWaveView();
            if (!wave || wave->parentWidget() != container || !indicator.isEmpty()) return;
            if (!wave->isVisible() && !ui::AnimatedSnapshot::existing(wave)) return;
            indicator = wave->geometry();
            const QObjectList order = container->children();
            above = order.indexOf(wave) > order.indexOf(flying);
        });
        watch.start(1);
        flyPictureIn(f, fromTheCamera);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        watch.stop();
        ASSERT_FALSE(landed.isEmpty()) << "no flight was seen";
        ASSERT_FALSE(indicator.isEmpty()) << "the flight showed no busy indicator";
        EXPECT_TRUE(above) << "the flown picture hides the indicator";
        // At the top right of where the picture lands, inside it.
        EXPECT_TRUE(landed.contains(indicator)) << "indicator " << indicator.x() << "," << indicator.y() << " "
                                                << indicator.width() << "x" << indicator.height() << ", picture "
                                                << landed.x() << "," << landed.y() << " " << landed.width() << "x"
                                                << landed.height();
        EXPECT_GT(indicator.center().x(), landed.center().x());
        EXPECT_LT(indicator.center().y(), landed.center().y());
        ASSERT_NE(f.edit->squiggleAnimationWaveView(), nullptr);
        EXPECT_TRUE(f.edit->squiggleAnimationWaveView()->useAlternativeProgressAnimation());
        // The drawing ready, the indicator goes; back in the library nothing of it shows.
        ASSERT_TRUE(apptest::waitFor([&] { return f.playing(); }, 60000)) << "the boil never played";
        ASSERT_TRUE(apptest::waitFor([&] {
            screens::WaveView* wave = f.edit->squiggleAnimationWaveView();
            return !f.edit->squiggleAnimationEnabled() && wave && !wave->isVisible() &&
                   !ui::AnimatedSnapshot::existing(wave);
        }, 60000)) << "the indicator stayed after the drawing was ready";
        f.back();
        ASSERT_TRUE(apptest::waitFor([&] {
            screens::WaveView* wave = f.edit->squiggleAnimationWaveView();
            return !wave || (!wave->isVisible() && !ui::AnimatedSnapshot::existing(wave));
        }, 10000)) << "the indicator shows over the library";
    }
}

// A picture that is drawn without a boil (256 points or less on both sides) has no drawing whose
// end takes the flight's busy indicator away: it goes once the picture is in (however long the
// picture takes to come in on a busy machine: what matters is that it goes).
TEST(EditScreen, TheFlightsBusyIndicatorGoesWhenNoDrawingFollows) {
    Fixture f;
    f.root->openPicture(photo(200, 150));
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }, 60000));
    f.settle();
    ASSERT_NE(f.edit->squiggleAnimationWaveView(), nullptr) << "the flight showed no busy indicator";
    EXPECT_TRUE(apptest::waitFor([&] {
        screens::WaveView* wave = f.edit->squiggleAnimationWaveView();
        return !f.edit->squiggleAnimationEnabled() && !wave->isVisible() && !ui::AnimatedSnapshot::existing(wave);
    }, 60000)) << "the busy indicator stays over a picture that is not being drawn";
}

// A photograph opened as a file (as the command line opens it) flies from its own tile and, with
// Back, into it again when the grid holds it, not into the grid's first tile, which shows another
// picture; a picture the grid does not hold flies from and to the middle of the grid.
TEST(EditScreen, APictureOpenedAsAFileFliesFromAndBackToItsOwnTile) {
    const struct {
        const char* file;
        bool held;
    } cases[] = {{"a picture of the grid other than its first", true}, {"a picture outside the picture folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        apptest::EditScreenStage stage(QSize(420, 560), [](const QTemporaryDir& dir) {
            qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
            qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        });
        const fs::path pictures = stage.dir.filePath(QStringLiteral("Pictures")).toStdString();
        const fs::path elsewhere = stage.dir.filePath(QStringLiteral("elsewhere")).toStdString();
        fs::create_directories(pictures);
        fs::create_directories(elsewhere);
        const QColor tints[] = {QColor(200, 60, 40), QColor(40, 160, 60), QColor(50, 80, 200)};
        for (int i = 0; i < 3; ++i) {
            const fs::path file = pictures / ("photo" + std::to_string(i) + ".png");
            ASSERT_TRUE(app::toQImage(*photo(300, 80, tints[i]).image).save(QString::fromStdString(file.string())));
            fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(3 - i));
        }
        ASSERT_TRUE(app::toQImage(*photo(300, 80).image).save(QString::fromStdString((elsewhere / "outside.png").string())));
        stage.root->show();
        stage.root->start();
        ASSERT_TRUE(apptest::waitFor([&] { return stage.root->splashDidFinish(); }));
        library::PhotoCollectionView* grid = stage.root->libraryScreen()->photoCollectionView();
        ASSERT_TRUE(grid);
        ASSERT_TRUE(apptest::waitFor([&] { return grid->itemModel()->rowCount() == 3; }));
        // The file: a tile other than the selected first one, or one the grid does not hold.
        int row = -1;
        fs::path file = elsewhere / "outside.png";
        if (c.held) {
            for (int i = 0; i < 3 && row < 0; ++i)
                if (i != grid->selectedIndexPath()) row = i;
            file = grid->library().absolutePath(*grid->model().assetAtIndex(row));
        }
        // The tile each flight goes from or to, as the grid marks it for the flight's time.
        std::vector<QRect> anchors;
        QPointer<QWidget> seen;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* anchor = grid->findChild<QWidget*>(QStringLiteral("libraryFlightAnchor"));
            if (!anchor || anchor == seen) return;
            seen = anchor;
            anchors.push_back(anchor->geometry());
        });
        watch.start(1);
        const auto settle = [&] {
            return apptest::waitFor([&] { return !stage.root->screenStack()->isTransitioning(); }, 60000);
        };
        ASSERT_TRUE(stage.root->openRequests()->openFile(file));
        ASSERT_TRUE(apptest::waitFor([&] { return stage.root->isEditScreenOnTop(); }));
        ASSERT_TRUE(settle());
        // Back once the picture is drawn, as a user sees it.
        ASSERT_TRUE(apptest::waitFor(
            [&] {
                ui::AnimatedImageView* output = stage.edit->graphicsView()->graphicsView()->outputWidget();
                return output && output->isAnimating() && stage.edit->shareButton()->isEnabled();
            },
            60000))
            << "the picture was never drawn";
        // Back, as the bar shows it.
        QPushButton* back = nullptr;
        for (QPushButton* button : stage.edit->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("\u2039 Back")) back = button;
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(apptest::waitFor([&] { return back->isVisible(); }));
        QTest::mouseClick(back, Qt::LeftButton);
        ASSERT_TRUE(apptest::waitFor([&] { return !stage.root->isEditScreenOnTop(); }));
        ASSERT_TRUE(settle());
        const QRect expected = c.held ? grid->cellRect(row) : QRect(grid->rect().center(), QSize(1, 1));
        ASSERT_FALSE(expected.isEmpty());
        ASSERT_EQ(anchors.size(), 2u) << "one tile for the flight in, one for the flight back";
        EXPECT_EQ(anchors[0], expected) << "the flight in came from another tile";
        EXPECT_EQ(anchors[1], expected) << "Back flew the picture into another tile";
    }
}

}  // namespace
