// The edit screen on the offscreen platform with a tiny photograph: opened from the root screen,
// a look picked, the boil playing, and every share format produced from the frames on screen and
// read back; the child screens' exchange and collapse; the throttle keeping the latest change of
// each kind; a late resize never replacing a newer picture; and the wave row, the wave state and
// the pickers going back together for a new picture.
#include "app/EditPickers.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/screens/ExamplePresets.h"
#include "app/screens/WaveView.h"
#include "app/screens/WaveViewController.h"
#include "foundation/AppConstants.h"
#include "foundation/DispatchUtility.h"
#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/LivePhoto.h"
#include "media/VideoAsset.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentStyle.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "tests/app/support/AppTestSupport.h"
#include "tests/app/support/ShareFiles.h"
#include "tests/support/FakeTimerSource.h"
#include "ui/ButtonView.h"

#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using app::MoxelEditViewController;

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

parameters::AdjustmentStyleController& styles() { return parameters::AdjustmentStyleController::shared(); }
parameters::AdjustmentAnimationController& animations() { return parameters::AdjustmentAnimationController::shared(); }

struct Fixture {
    QTemporaryDir dir;
    app::MoxelAppSettings settings{dir.filePath(QStringLiteral("config/settings.json"))};
    std::unique_ptr<app::MoxelViewController> root;
    MoxelEditViewController* edit = nullptr;
    fs::path chosenFolder;

    Fixture() {
        settings.helpShownSlider = true;
        root = std::make_unique<app::MoxelViewController>(settings);
        root->resize(420, 560);
        root->accessRequestDelay = 0.05;
        root->picturesFolder = dir.filePath(QStringLiteral("Pictures")).toStdString();
        edit = new MoxelEditViewController(settings, root.get());
        edit->maximumDisplaySide = 300;
        app::installEditScreen(*root, *edit);
        chosenFolder = fs::path(dir.filePath(QStringLiteral("chosen")).toStdString());
        fs::create_directories(chosenFolder);
        edit->shareContextProvider = [this] {
            app::ShareSheetContext context;
            context.chooseFolder = [this]() -> std::optional<fs::path> { return chosenFolder; };
            return context;
        };
        root->show();
    }
    ~Fixture() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) w->close();
        if (edit->shareRoads()) edit->shareRoads()->finish();
    }
    render_view::GraphicsViewWidget* view() const { return edit->graphicsView()->graphicsView(); }
    // Opens the picture from the root screen and waits until its boil plays.
    void open(const app::OpenedPicture& picture) {
        root->openPicture(picture);
        ASSERT_TRUE(root->isEditScreenOnTop());
        edit->waitForImageLoading();
        ASSERT_TRUE(apptest::waitFor([&] { return playing(); }, 60000)) << "the boil never played";
    }
    bool playing() const {
        ui::AnimatedImageView* output = view()->outputWidget();
        return output && output->isAnimating() && output->animationImages().size() >= 2;
    }
};

// The interval of the parameter throttle, with room for a loaded machine.
TEST(EditScreen, OpenPickALookWatchTheBoilAndShareEveryFormat) {
    Fixture f;
    f.open(photo(300, 60));
    EXPECT_EQ(f.edit->displaySizeImage()->pixelWidth(), 300);
    EXPECT_EQ(f.edit->displaySizeImage()->pixelHeight(), 60);
    // The animation picker opens with the screen, the buttons up.
    EXPECT_EQ(f.edit->shownViewController(), f.edit->animationStyleViewController());
    EXPECT_FALSE(f.edit->buttonViewsCollapsed());

    // The boil plays: the frame shown changes.
    ui::AnimatedImageView* output = f.view()->outputWidget();
    const QImage first = output->shownImage();
    EXPECT_TRUE(apptest::waitFor([&] { return output->shownImage() != first; }, 5000));

    // A look picked on the style picker: applied after one throttle interval, the boil rebuilt.
    QTest::mouseClick(f.edit->styleButtonView(), Qt::LeftButton);
    app::EditPicker* stylePicker = f.edit->styleViewController();
    ASSERT_NE(stylePicker, nullptr);
    EXPECT_EQ(f.edit->shownViewController(), stylePicker);
    const std::vector<media::ImageRef> before = f.view()->view().squiggleImages();
    stylePicker->tap(4);
    // Applied at once, with the busy indicator up before the renderer has begun the new look.
    EXPECT_EQ(styles().style(), styles().styles()[4].get());
    EXPECT_TRUE(f.edit->squiggleAnimationEnabled());
    ASSERT_TRUE(apptest::waitFor([&] { return styles().style() == styles().styles()[4].get(); }, 5000));
    ASSERT_TRUE(apptest::waitFor(
        [&] {
            const auto now = f.view()->view().squiggleImages();
            return f.playing() && !now.empty() && now.front() != before.front();
        },
        60000));

    // Every format, from the frames on screen, read back from the sheet's files.
    const unsigned frames = animations().squiggleFrameCount();
    const double rate = animations().squiggleFramerate();
    ASSERT_GE(frames, 2u);
    for (int type = 0; type <= 3; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        app::ShareSheet* sheet = f.edit->presentShareControllerWithProcessedImage(type);
        ASSERT_NE(sheet, nullptr);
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
    f.edit->shareButtonPressed();
    ASSERT_NE(f.edit->presentedShareViewController(), nullptr);
    f.edit->shareDestinationChosen(app::ButtonShareViewController::Share, true);
    app::ShareViewController* formats = f.edit->shareFormatsViewController();
    ASSERT_NE(formats, nullptr);
    EXPECT_TRUE(formats->useShareText());
    formats->gifButton()->click();
    EXPECT_EQ(f.edit->presentedShareViewController(), nullptr);
    app::ShareSheet* sheet = f.edit->shareSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->saveToFolder();
    EXPECT_EQ(f.edit->completedShares(), 1);
    bool saved = false;
    for (const auto& entry : fs::directory_iterator(f.chosenFolder)) saved = saved || entry.path().extension() == ".gif";
    EXPECT_TRUE(saved);
}

TEST(EditScreen, ChildScreensExchangeCollapseAndComeBackBySwipes) {
    Fixture f;
    f.open(photo(300, 48));
    QWidget* animationPicker = f.edit->animationStyleViewController();
    QWidget* wave = f.edit->waveViewController();
    ASSERT_EQ(f.edit->shownViewController(), animationPicker);

    // The wave control replaces the animation picker; the buttons stay up.
    QTest::mouseClick(f.edit->waveButtonView(), Qt::LeftButton);
    EXPECT_EQ(f.edit->shownViewController(), wave);
    EXPECT_FALSE(f.edit->animationStyleButtonView()->showing());
    EXPECT_TRUE(f.edit->waveButtonView()->showing());
    EXPECT_FALSE(f.edit->buttonViewsCollapsed());

    // The style picker replaces the wave control.
    QTest::mouseClick(f.edit->styleButtonView(), Qt::LeftButton);
    EXPECT_EQ(f.edit->shownViewController(), f.edit->styleViewController());
    EXPECT_FALSE(f.edit->waveButtonView()->showing());

    // Tapping the shown child's button hides it and collapses the buttons.
    QTest::mouseClick(f.edit->styleButtonView(), Qt::LeftButton);
    EXPECT_EQ(f.edit->shownViewController(), nullptr);
    EXPECT_TRUE(f.edit->buttonViewsCollapsed());
    ASSERT_TRUE(apptest::waitFor([&] { return !f.edit->styleViewController()->isVisible(); }, 3000));

    // A down swipe with nothing shown does nothing; an up swipe brings the last child back.
    f.edit->viewSwipe(Qt::DownArrow);
    EXPECT_EQ(f.edit->shownViewController(), nullptr);
    f.edit->viewSwipe(Qt::UpArrow);
    EXPECT_EQ(f.edit->shownViewController(), f.edit->styleViewController());
    EXPECT_FALSE(f.edit->buttonViewsCollapsed());
    f.edit->viewSwipe(Qt::DownArrow);
    EXPECT_EQ(f.edit->shownViewController(), nullptr);

    // The tempo of a still animation reads "OFF".
    f.edit->animationStyleViewController()->resetStyleToIndex(0, {});
    ASSERT_TRUE(apptest::waitFor([&] { return !animations().squiggleHasAnimation(); }, 5000));
    QTest::mouseClick(f.edit->waveButtonView(), Qt::LeftButton);
    QTest::mouseClick(f.edit->waveViewController()->waveSelectView()->buttonViews()[2], Qt::LeftButton);
    EXPECT_TRUE(apptest::waitFor(
        [&] {
            QLabel* label = f.edit->waveViewController()->waveViewLabel();
            return label && label->text() == QStringLiteral("OFF") && f.edit->waveViewController()->waveViewLabelAnimating();
        },
        3000));
    f.edit->animationStyleViewController()->resetStyleToIndex(1, {});
    ASSERT_TRUE(apptest::waitFor([&] { return animations().squiggleHasAnimation(); }, 5000));
    f.edit->updateWaveViewText();
    EXPECT_TRUE(apptest::waitFor([&] { return !f.edit->waveViewController()->waveViewLabelAnimating(); }, 3000));
}

TEST(EditScreen, EachKindOfChangeKeepsItsOwnLatestUpdate) {
    Fixture f;
    // Changes the screen made while setting up are applied first, on the real timers.
    const double interval = foundation::AppConstants::defaultNonRealtimeUpdateRate();
    apptest::waitFor([] { return false; }, static_cast<int>(4000 * interval));
    // From here the throttle's time moves only when the test says so.
    auto timers = std::make_shared<testing_support::FakeTimerSource>();
    foundation::VideoUtility::setTimerSource(timers);
    struct Restore {
        std::shared_ptr<testing_support::FakeTimerSource> timers;
        ~Restore() {
            timers->advance(1000);  // nothing left pending for the next case
            foundation::VideoUtility::setTimerSource(nullptr);
        }
    } restore{timers};
    using Kind = MoxelEditViewController::UpdateKind;
    int style = 0, animation = 0, lastAmplitude = -1, amplitudeRuns = 0;
    double amplitudeAt = -1;
    f.edit->applyGraphicsBlock(Kind::Style, [&] { ++style; }, false, true);
    // A drag reporting thirty values within one interval: only the last is applied, once.
    for (int i = 0; i < 30; ++i) {
        f.edit->applyGraphicsBlock(
            Kind::Amplitude,
            [&, i] {
                lastAmplitude = i;
                ++amplitudeRuns;
                amplitudeAt = timers->now();
            },
            false, true);
        if (i == 10) f.edit->applyGraphicsBlock(Kind::Animation, [&] { ++animation; }, false, true);
        timers->advance(interval / 40);
    }
    EXPECT_EQ(amplitudeRuns, 0) << "nothing runs before the interval is over";
    timers->advance(3 * interval);
    // The style and the animation picked meanwhile are not lost to the drag.
    EXPECT_EQ(style, 1);
    EXPECT_EQ(animation, 1);
    EXPECT_EQ(amplitudeRuns, 1);
    EXPECT_EQ(lastAmplitude, 29);
    EXPECT_NEAR(amplitudeAt, interval, 1e-9) << "one interval after the drag's first value";
}

TEST(EditScreen, APickIsAppliedAtOnceAndPicksInQuickSuccessionKeepTheLatest) {
    Fixture f;
    const double interval = foundation::AppConstants::defaultNonRealtimeUpdateRate();
    apptest::waitFor([] { return false; }, static_cast<int>(4000 * interval));
    auto timers = std::make_shared<testing_support::FakeTimerSource>();
    foundation::VideoUtility::setTimerSource(timers);
    struct Restore {
        std::shared_ptr<testing_support::FakeTimerSource> timers;
        ~Restore() {
            timers->advance(1000);
            foundation::VideoUtility::setTimerSource(nullptr);
        }
    } restore{timers};
    using Kind = MoxelEditViewController::UpdateKind;
    std::vector<int> applied;
    const auto pick = [&](Kind kind, int id) {
        f.edit->applyGraphicsBlock(kind, [&applied, id] { applied.push_back(id); }, false, true);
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
    f.edit->maximumDisplaySide = 64;
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
    std::atomic<bool> release{false};
    f.edit->resizeWillFinish = [&] {
        while (!release.load()) QThread::msleep(1);
    };
    const app::OpenedPicture wide = photo(64, 32, QColor(200, 60, 60));
    f.edit->loadPicture(wide);  // its resize is held until released
    f.edit->resizeWillFinish = nullptr;
    const app::OpenedPicture tall = photo(32, 64, QColor(60, 60, 200));
    f.edit->loadPicture(tall);
    ASSERT_TRUE(apptest::waitFor([&] { return f.edit->displaySizeImage() != nullptr; }, 30000));
    EXPECT_EQ(f.edit->displaySizeImage()->pixelWidth(), 32);
    release = true;
    f.edit->waitForImageLoading();
    EXPECT_FALSE(f.edit->isLoadingImage());
    // The earlier picture's late result was dropped: the picture, its display size and what the
    // render view shows are the newer picture's.
    ASSERT_NE(f.edit->displaySizeImage(), nullptr);
    EXPECT_EQ(f.edit->displaySizeImage()->pixelWidth(), 32);
    EXPECT_EQ(f.edit->displaySizeImage()->pixelHeight(), 64);
    EXPECT_EQ(f.edit->fullSizeImage(), tall.image);
    EXPECT_EQ(f.edit->graphicsView()->unprocessedImage(), f.edit->displaySizeImage());
}

TEST(EditScreen, ANewPictureResetsTheWaveRowItsStateAndThePickersTogether) {
    for (bool resetOnNewImage : {true, false}) {
        SCOPED_TRACE(testing::Message() << "resetOnNewImage " << resetOnNewImage);
        Fixture f;
        f.settings.resetOnNewImage = resetOnNewImage;
        f.open(photo(300, 40));
        // The user picks an animation and the tempo setting.
        app::EditPicker* animationPicker = f.edit->animationStyleViewController();
        ASSERT_NE(animationPicker, nullptr);
        animationPicker->tap(3);
        ASSERT_TRUE(apptest::waitFor([&] { return animations().animation() == &animations().animations()[3]; }, 5000));
        QTest::mouseClick(f.edit->waveButtonView(), Qt::LeftButton);
        screens::WaveViewController* wave = f.edit->waveViewController();
        QTest::mouseClick(wave->waveSelectView()->buttonViews()[2], Qt::LeftButton);
        ASSERT_EQ(wave->waveType(), 2);

        // Back to the library, then another picture.
        f.root->popEditScreen();
        EXPECT_TRUE(f.edit->shouldReset());
        f.open(photo(280, 50, QColor(120, 180, 90)));

        const int expectedType = resetOnNewImage ? 0 : 2;
        EXPECT_EQ(wave->waveType(), expectedType);
        EXPECT_EQ(wave->waveSelectView()->selectedButton(), wave->waveSelectView()->buttonViews()[expectedType]);
        EXPECT_EQ(animationPicker->selectedIndex(), resetOnNewImage ? 1 : 3);
        EXPECT_EQ(f.edit->styleViewController()->selectedIndex(), 1);
        EXPECT_EQ(styles().detailLevel(), 2);
        ASSERT_TRUE(apptest::waitFor(
            [&] { return animations().animation() == &animations().animations()[resetOnNewImage ? 1 : 3]; }, 5000));
        // The wave shows the value of the setting the row shows, once the animation is in.
        auto shown = f.edit->adjustmentForWaveType(expectedType);
        EXPECT_TRUE(apptest::waitFor([&] { return std::abs(wave->waveView()->value() - shown->value()) < 1e-6; }, 3000))
            << wave->waveView()->value() << " against " << shown->value();
    }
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
            f.edit->setPreloadStyles(preload);
        } else {
            // The road from the library's examples header.
            ASSERT_TRUE(f.root->examplePresetBlock);
            f.root->examplePresetBlock(QString::fromUtf8(preset->identifier));
        }
        // The card shows with the picture, while its drawing is being made (for 2.5 s).
        f.root->openPicture(photo(300, 50));
        ASSERT_TRUE(f.root->isEditScreenOnTop());
        f.edit->waitForImageLoading();
        EXPECT_NE(f.edit->exampleView(), nullptr);
        ASSERT_TRUE(apptest::waitFor([&] { return f.playing(); }, 60000)) << "the boil never played";
        const unsigned styleIndex = MoxelEditViewController::indexOfAdjustmentStyle(preset->styleClass);
        EXPECT_EQ(styles().style(), styles().styles()[styleIndex].get());
        EXPECT_EQ(animations().animation()->title, preset->animation);
        auto tempo = f.edit->adjustmentForWaveType(2);
        EXPECT_NEAR(tempo->value(), static_cast<float>(*preset->tempo), 1e-4);
        EXPECT_EQ(f.edit->waveViewController()->waveType(), 0);
        f.root->popEditScreen();
        EXPECT_EQ(f.edit->exampleView(), nullptr);
    }
    // An ordinary photograph shows no card; an unknown style falls back to the second entry.
    f.open(photo(300, 50));
    EXPECT_EQ(f.edit->exampleView(), nullptr);
    EXPECT_EQ(MoxelEditViewController::indexOfAdjustmentStyle("NoSuchStyle"), 1u);
    EXPECT_EQ(MoxelEditViewController::indexOfAdjustmentAnimationStyle(""), 1u);
}

}  // namespace
