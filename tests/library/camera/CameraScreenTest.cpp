// The still camera screen on the stand-in camera: a still handed over upright with its metadata
// (the position only while geotagging is on) and the kept original showing the same picture;
// the square frame's crop; the live picture showing the whole still; the volume key as shutter; the shutter waiting for a tap's focus, and
// never for ever; a camera unplugged mid-session; flash, flip, grid and the navigation around it.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "foundation/AppConstants.h"
#include "library/AssetSaver.h"
#include "library/camera/CameraNavigation.h"
#include "library/camera/CameraViews.h"
#include "library/camera/PatternCameraSource.h"
#include "library/screens/MediaImages.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/MetadataCodec.h"
#include "platform/dispatch/Queue.h"
#include "tests/library/support/LibraryFixture.h"
#include "ui/ImageView.h"

namespace library::test {
namespace {

namespace fs = std::filesystem;

// One application for the program, never destroyed: Qt's own statics are gone by the time
// static objects are destroyed at exit.
void application() {
    static int argc = 1;
    static char name[] = "camera-test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// The corner colours of the stand-in's picture: red top left, green top right, blue bottom left,
// yellow bottom right.
void expectUpright(const QImage& image, const char* what) {
    ASSERT_FALSE(image.isNull()) << what;
    const int dx = image.width() / 30, dy = image.height() / 30;
    auto near = [](QColor got, QColor want) {
        return std::abs(got.red() - want.red()) < 60 && std::abs(got.green() - want.green()) < 60 &&
               std::abs(got.blue() - want.blue()) < 60;
    };
    EXPECT_TRUE(near(image.pixelColor(dx, dy), QColor(220, 30, 30))) << what << ": red at the top left";
    EXPECT_TRUE(near(image.pixelColor(image.width() - dx, dy), QColor(30, 200, 60))) << what << ": green top right";
    EXPECT_TRUE(near(image.pixelColor(dx, image.height() - dy), QColor(40, 60, 220))) << what << ": blue bottom left";
}

class CameraScreenTest : public LibraryTest {
protected:
    void SetUp() override {
        application();
        LibraryTest::SetUp();
        media::setMetadataEnvironment({.location = [] {
            return std::optional<media::Location>(media::Location{52.5, 13.4, 34, 5, std::chrono::system_clock::now()});
        }});
    }
    void TearDown() override {
        screen_.reset();
        media::setMetadataEnvironment({});
        LibraryTest::TearDown();
    }

    // A screen on a stand-in camera, appeared.
    void open(PatternCameraSource::Options options = stillOptions()) {
        source_ = std::make_shared<PatternCameraSource>(options);
        screen_ = std::make_unique<PhotoCameraViewController>();
        screen_->resize(375, 667);
        screen_->setCameraSource(source_);
        screen_->setSettings([this] { return settings_; });
        screen_->focus()->exposureTimeout = 0.3;
        screen_->focus()->captureFocusTimeout = 0.3;
        screen_->capture()->stillTimeout = 0.5;
        QObject::connect(screen_.get(), &PhotoCameraViewController::stillSelected, screen_.get(),
                         [this](const media::ImageRef& image, const std::shared_ptr<media::Metadata>& md) {
                             ++selected_;
                             image_ = image;
                             metadata_ = md;
                         });
        screen_->show();
        screen_->viewWillAppear();
        screen_->viewDidAppear();
    }
    static PatternCameraSource::Options stillOptions() {
        PatternCameraSource::Options options;
        options.stillSize = QSize(320, 240);
        options.frameSize = QSize(160, 120);
        return options;
    }
    bool waitForStill(int count = 1) {
        return QTest::qWaitFor([&] { return selected_ >= count; }, 10000);
    }
    // Runs the main thread until its timers (Qt's and the main queue's) have fired every time-out
    // the screen started (focus, exposure, still): a mark due just after the longest of them has
    // run on each, and both fire what falls due in order, however busy the machine.
    void runPastTheTimeOuts() {
        const double longest = std::max({screen_->focus()->exposureTimeout + screen_->focus()->captureFocusTimeout,
                                         screen_->capture()->stillTimeout});
        const auto after = std::chrono::milliseconds(static_cast<int>(std::ceil(longest * 1000)) + 1);
        bool qtMark = false;
        std::atomic<bool> queueMark{false};
        QTimer::singleShot(after, [&qtMark] { qtMark = true; });
        platform::dispatch::mainQueue().asyncAfter(after, [&queueMark] { queueMark = true; });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                platform::dispatch::mainQueue().runPending();
                return qtMark && queueMark;
            },
            60000));
        runQueued();
    }
    // Runs what the main thread has queued now: Qt's posted events and the main queue's blocks.
    static void runQueued() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        while (platform::dispatch::mainQueue().runPending() > 0) {
        }
    }

    PhotoCameraViewController::Settings settings_;
    std::shared_ptr<PatternCameraSource> source_;
    std::unique_ptr<PhotoCameraViewController> screen_;
    int selected_ = 0;
    media::ImageRef image_;
    std::shared_ptr<media::Metadata> metadata_;
};

TEST_F(CameraScreenTest, StillIsUprightWithMetadataAndPositionOnlyWithGeotagging) {
    // A sensor that stores its stills on their side, as a phone's does.
    for (auto stored : {media::ImageOrientation::Up, media::ImageOrientation::Right, media::ImageOrientation::Left}) {
        for (bool geotagging : {false, true}) {
            auto options = stillOptions();
            options.stillOrientation = stored;
            settings_.geotagging = geotagging;
            selected_ = 0;
            open(options);
            ASSERT_TRUE(QTest::qWaitFor([&] { return source_->framesDelivered() > 0; }, 2000));
            EXPECT_FALSE(screen_->cameraPreview()->frame().isNull()) << "the live picture shows";
            screen_->cameraTouched();
            ASSERT_TRUE(waitForStill());
            ASSERT_TRUE(image_);
            EXPECT_EQ(image_->imageOrientation(), media::ImageOrientation::Up);
            EXPECT_EQ(image_->size().width, 320) << "the picture as the camera saw it, landscape";
            expectUpright(qImageFromMediaImage(image_), "handed-over still");
            ASSERT_TRUE(metadata_);
            EXPECT_EQ(metadata_->orientation(), 1) << "the metadata of an upright picture says so";
            EXPECT_EQ(metadata_->string(media::kMetadataTIFF, "Model").value_or(""),
                      media::metadataEnvironment().deviceModel);
            EXPECT_TRUE(metadata_->hasSoftwareMetadata("Quillora"));
            EXPECT_TRUE(metadata_->string(media::kMetadataExif, "DateTimeOriginal"));
            EXPECT_EQ(metadata_->location().has_value(), geotagging) << "geotagging " << geotagging;
            EXPECT_TRUE(screen_->confirmShowing());
            EXPECT_FALSE(source_->isRunning()) << "the camera stops once the still has come";
        }
    }
}

// In a window wider than tall the bar under "Retake" and "Use" lets the picture through: over a
// white picture the grey captions keep a dark halo that sets them off; in a window taller than
// wide (the bar opaque) they show as well.
TEST_F(CameraScreenTest, TheConfirmCaptionsStandOutOverALightPicture) {
    const struct {
        QSize window;
        bool halo;
    } cases[] = {{{800, 520}, true}, {{375, 667}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.width());
        auto options = stillOptions();
        options.photo = QImage(320, 240, QImage::Format_RGB32);
        options.photo.fill(Qt::white);
        selected_ = 0;
        open(options);
        screen_->resize(c.window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return source_->framesDelivered() > 0; }, 2000));
        screen_->cameraTouched();
        ASSERT_TRUE(waitForStill());
        ui::ImageView* overlay = screen_->views().overlay();
        overlay->setImage(qImageFromMediaImage(image_));
        overlay->show();
        // The confirm pane slid in to its end: the capture half a whole content width to the left.
        QWidget* cameraView = screen_->views().cameraView();
        QWidget* content = cameraView->parentWidget()->parentWidget();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cameraView->x() == -content->width(); }, 10000))
            << "the confirm pane never slid in (at " << cameraView->x() << " of " << -content->width() << ")";
        for (QLabel* caption : {screen_->views().retakeLabel(), screen_->views().confirmLabel()}) {
            SCOPED_TRACE(caption->text().toStdString());
            const QImage shot =
                screen_->grab(QRect(caption->mapTo(screen_.get(), QPoint(0, 0)), caption->size())).toImage();
            int darkest = 255, lightest = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const int grey = qGray(shot.pixel(x, y));
                    darkest = std::min(darkest, grey);
                    lightest = std::max(lightest, grey);
                }
            EXPECT_GE(lightest, 150) << "the grey text shows";
            if (c.halo) {
                EXPECT_LT(darkest, 60) << "nothing dark sets the grey text off the light picture";
            }
        }
    }
}

TEST_F(CameraScreenTest, KeptOriginalShowsTheSamePictureWithoutPositionWhenGeotaggingIsOff) {
    auto library = openLibrary();
    SaveSettings saveSettings;
    AssetSaver saver(*library, [&] { return saveSettings; });
    settings_.saveOriginal = true;
    auto options = stillOptions();
    options.stillOrientation = media::ImageOrientation::Right;
    open(options);
    screen_->setSaver(&saver);
    screen_->cameraTouched();
    ASSERT_TRUE(waitForStill());
    const auto last = saver.lastAsset();
    ASSERT_TRUE(last) << "the original was kept";
    const fs::path file = library->absolutePath(*last);
    auto kept = media::imageWithContentsOfFile(file);
    ASSERT_TRUE(kept);
    expectUpright(qImageFromMediaImage(kept), "kept original");
    auto bytes = media::readFile(file);
    ASSERT_TRUE(bytes);
    auto md = media::readMetadata(bytes->data(), bytes->size());
    ASSERT_TRUE(md);
    EXPECT_FALSE(md->location()) << "no position while geotagging is off";
}

TEST_F(CameraScreenTest, SquareFrameCropsTheStillToACentredSquare) {
    open();
    screen_->toggleAspectRatio();
    EXPECT_TRUE(screen_->views().topAspectRatioView()->isVisible());
    screen_->cameraTouched();
    ASSERT_TRUE(waitForStill());
    EXPECT_EQ(image_->pixelWidth(), 240);
    EXPECT_EQ(image_->pixelHeight(), 240);
    // Retake goes live again; without the frame the whole 4:3 picture comes.
    bool retaken = false;
    QObject::connect(screen_.get(), &PhotoCameraViewController::retakeRequested, [&] { retaken = true; });
    screen_->cameraRetakeTouched();
    EXPECT_TRUE(retaken);
    EXPECT_TRUE(source_->isRunning());
    screen_->toggleAspectRatio();
    screen_->cameraTouched();
    ASSERT_TRUE(waitForStill(2));
    EXPECT_EQ(image_->pixelWidth(), 320);
}

// The still is what the live picture showed: in a window wider than the camera's picture the
// preview shows the whole frame (the still's corners at its corners), not a part of it.
TEST_F(CameraScreenTest, TheLivePictureShowsTheWholeStill) {
    open();
    screen_->resize(800, 520);
    // Once the cover that hides the camera's start has faded.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return source_->framesDelivered() > 1 && screen_->cameraPreview()->coverAlpha == 0; }, 10000));
    runQueued();
    ASSERT_FALSE(screen_->cameraPreview()->frame().isNull());
    const QImage shown = screen_->cameraPreview()->grab().toImage();
    screen_->cameraTouched();
    ASSERT_TRUE(waitForStill());
    ASSERT_TRUE(image_);
    const QRectF placed = ui::imageRectForContentMode(QSizeF(image_->pixelWidth(), image_->pixelHeight()),
                                                      QRectF(shown.rect()), ui::ContentMode::AspectFit);
    expectUpright(shown.copy(placed.toAlignedRect()), "the live picture where the still lies");
    expectUpright(qImageFromMediaImage(image_), "the still");
}

TEST_F(CameraScreenTest, VolumeKeyIsTheShutterOnlyWhileTheCameraIsLive) {
    open();
    QTest::keyClick(screen_.get(), Qt::Key_VolumeUp);
    ASSERT_TRUE(waitForStill());
    EXPECT_EQ(source_->stillsTaken(), 1);
    // While the still is being confirmed a press does nothing.
    QTest::keyClick(screen_.get(), Qt::Key_VolumeDown);
    runQueued();
    EXPECT_EQ(source_->stillsTaken(), 1);
    EXPECT_EQ(selected_, 1);
    // Nor while touches are suspended.
    screen_->cameraRetakeTouched();
    foundation::ApplicationUtility::beginIgnoringInteractionEvents();
    screen_->volumeButtonPressed();
    foundation::ApplicationUtility::endIgnoringInteractionEvents();
    EXPECT_EQ(source_->stillsTaken(), 1);
    screen_->volumeButtonPressed();
    ASSERT_TRUE(waitForStill(2));
}

TEST_F(CameraScreenTest, ShutterWaitsForATapsFocusButNeverForEver) {
    struct Case {
        const char* what;
        int settleMs;          // the stand-in's focus and exposure settling (-1: never)
        bool capturedBeforeSettle;
    } cases[] = {{"settles", 150, false}, {"never settles", -1, false}};
    for (const Case& c : cases) {
        selected_ = 0;
        open();
        auto* device = static_cast<PatternCameraDevice*>(screen_->currentDevice().get());
        device->settleMilliseconds = c.settleMs;
        screen_->handleTap(QPointF(100, 100));
        EXPECT_TRUE(screen_->focus()->pendingFocusAndExposure()) << c.what;
        EXPECT_TRUE(device->adjustingFocus() && device->adjustingExposure()) << "the camera adjusts to the tap";
        EXPECT_EQ(device->focusMode, FocusMode::AutoFocus) << "focus once at the tap, then hold";
        EXPECT_TRUE(screen_->focus()->indicators()->isPointFocusViewActive());
        screen_->cameraTouched();
        EXPECT_EQ(source_->stillsTaken(), 0) << c.what << ": the shutter waits";
        ASSERT_TRUE(waitForStill()) << c.what << ": the shutter fires once the wait ends";
        EXPECT_EQ(source_->stillsTaken(), 1);
        EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents()) << c.what;
        runPastTheTimeOuts();
        EXPECT_EQ(selected_, 1) << c.what << ": once";
    }
    // The shutter while continuous focus hunts (no tap) waits for it, at most the time-out.
    selected_ = 0;
    open();
    screen_->currentDevice()->setAdjustingFocus(true);
    screen_->cameraTouched();
    EXPECT_TRUE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    ASSERT_TRUE(waitForStill());
    EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents());

    // The screen closed while the shutter waits (for a hunting focus, or behind a tap's wait)
    // gives the touches back.
    for (bool behindATap : {false, true}) {
        open();
        auto* device = static_cast<PatternCameraDevice*>(screen_->currentDevice().get());
        device->settleMilliseconds = -1;
        if (behindATap)
            screen_->handleTap(QPointF(100, 100));
        else
            screen_->currentDevice()->setAdjustingFocus(true);
        screen_->cameraTouched();
        EXPECT_TRUE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
        screen_.reset();
        EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents()) << behindATap;
    }
}

TEST_F(CameraScreenTest, HuntingFocusShowsTheCentreIndicatorAndASettledTapsIndicatorDims) {
    open();
    auto* device = static_cast<PatternCameraDevice*>(screen_->currentDevice().get());
    device->settleMilliseconds = 20;
    FocusViewController* indicators = screen_->focus()->indicators();
    // Continuous focus hunting at the centre: the indicator there, gone half a second after.
    device->setAdjustingFocus(true);
    EXPECT_TRUE(indicators->isAutoFocusViewActive());
    EXPECT_FALSE(indicators->isPointFocusViewActive());
    device->setAdjustingFocus(false);
    EXPECT_TRUE(indicators->isAutoFocusViewActive()) << "it stays a moment";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !indicators->isAutoFocusViewActive(); }, 10000));
    // A tap's indicator stays once its focus and exposure have settled, dimmed.
    screen_->handleTap(QPointF(100, 100));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen_->focus()->pendingFocusAndExposure(); }, 10000));
    EXPECT_TRUE(indicators->isPointFocusViewActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicators->pointFocusAlpha() == 0.2; }, 10000));
}

TEST_F(CameraScreenTest, ExposureDragClampsAtTheDevicesRange) {
    open();
    auto device = screen_->currentDevice();
    screen_->focus()->handlePan(-50, true);
    EXPECT_EQ(device->exposureTargetBias, 0) << "a drag while no tap indicator shows does nothing";
    screen_->handleTap(QPointF(150, 150));
    screen_->focus()->handlePan(-1e6, true);
    EXPECT_EQ(device->exposureTargetBias, device->maxExposureTargetBias);
    screen_->focus()->handlePan(1e7, false);
    EXPECT_EQ(device->exposureTargetBias, device->minExposureTargetBias);
    // After a new tap the drag starts again from the middle.
    screen_->handleTap(QPointF(150, 150));
    EXPECT_EQ(device->exposureTargetBias, 0);
    screen_->focus()->handlePan(-10, true);
    EXPECT_NEAR(screen_->focus()->currentExposureTargetBias(), 0.5, 0.01);
    // A camera without a bias range is never sent a NaN.
    device->minExposureTargetBias = device->maxExposureTargetBias = 0;
    screen_->focus()->handlePan(-100, false);
    EXPECT_EQ(device->exposureTargetBias, 0);
    EXPECT_EQ(screen_->focus()->currentExposureTargetBias(), 0.5);
}

TEST_F(CameraScreenTest, CameraUnpluggedMidSessionLeavesAnErrorState) {
    struct Case {
        const char* what;
        bool duringCapture;
    } cases[] = {{"while live", false}, {"during a capture", true}};
    for (const Case& c : cases) {
        auto options = stillOptions();
        options.stillNeverArrives = c.duringCapture;
        selected_ = 0;
        open(options);
        bool dismissed = false;
        QObject::connect(screen_.get(), &PhotoCameraViewController::dismissRequested, [&] { dismissed = true; });
        if (c.duringCapture) screen_->cameraTouched();
        source_->unplug();
        EXPECT_TRUE(screen_->cameraFailed()) << c.what;
        EXPECT_FALSE(screen_->views().cameraButton()->isEnabled()) << c.what;
        EXPECT_TRUE(screen_->views().dismissButton()->isEnabled()) << c.what << ": the camera can still be closed";
        EXPECT_FALSE(screen_->views().gridButton()->isEnabled()) << c.what;
        screen_->cameraTouched();
        screen_->volumeButtonPressed();
        runPastTheTimeOuts();
        EXPECT_EQ(selected_, 0) << c.what;
        EXPECT_FALSE(screen_->views().cameraButton()->isEnabled()) << c.what << ": a late answer does not revive it";
        EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents()) << c.what;
        screen_->cameraDismissTouched();
        EXPECT_TRUE(dismissed) << c.what;
    }
}

TEST_F(CameraScreenTest, FailedOrMissingStillGivesTheControlsBack) {
    struct Case {
        const char* what;
        bool neverArrives, fails;
    } cases[] = {{"a still that never comes", true, false}, {"a failed capture", false, true}};
    for (const Case& c : cases) {
        auto options = stillOptions();
        options.stillNeverArrives = c.neverArrives;
        options.stillFails = c.fails;
        selected_ = 0;
        open(options);
        screen_->cameraTouched();
        EXPECT_FALSE(screen_->views().cameraButton()->isEnabled()) << c.what;
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->views().cameraButton()->isEnabled(); }, 2000)) << c.what;
        EXPECT_EQ(selected_, 0) << c.what;
        EXPECT_FALSE(screen_->confirmShowing()) << c.what;
        // The camera is started again by the next appearance, and then takes stills.
        source_->options().stillNeverArrives = source_->options().stillFails = false;
        screen_->viewWillAppear();
        screen_->cameraTouched();
        ASSERT_TRUE(waitForStill()) << c.what;
    }
}

TEST_F(CameraScreenTest, FlashFlipAndCamerasPresent) {
    open();
    EXPECT_EQ(screen_->flashMode(), FlashMode::Off);
    std::vector<std::optional<FlashMode>> modes;
    for (int i = 0; i < 3; ++i) {
        screen_->cameraFlashTouched();
        modes.push_back(screen_->flashMode());
    }
    EXPECT_EQ(modes, (std::vector<std::optional<FlashMode>>{FlashMode::Auto, FlashMode::On, FlashMode::Off}))
        << "off, auto, on, off";
    EXPECT_TRUE(screen_->views().flipButton()->isEnabled());
    screen_->cameraFlipTouched();
    EXPECT_TRUE(screen_->cameraFrontFacing());
    EXPECT_EQ(screen_->flashMode(), std::nullopt) << "the front camera has no flash";
    EXPECT_FALSE(screen_->views().flashButton()->isEnabled());
    screen_->zoom()->setZoomWithZoomScale(3);
    EXPECT_EQ(screen_->zoom()->scale(), 1) << "a single-lens front camera does not zoom";

    auto backOnly = stillOptions();
    backOnly.front = false;
    open(backOnly);
    EXPECT_FALSE(screen_->views().flipButton()->isEnabled()) << "only a back camera: no flip";
    auto frontOnly = stillOptions();
    frontOnly.back = false;
    source_ = std::make_shared<PatternCameraSource>(frontOnly);
    screen_ = std::make_unique<PhotoCameraViewController>();
    screen_->setCameraSource(source_);
    screen_->startInFrontFacing = false;
    screen_->viewWillAppear();
    EXPECT_TRUE(screen_->cameraFrontFacing()) << "only a front camera: it is current";

    // Pinch zoom on the back camera crops the still by the same factor.
    open();
    screen_->zoom()->handlePinch(1, true);
    screen_->zoom()->handlePinch(2.5, false);
    EXPECT_EQ(screen_->zoom()->scale(), 2.5);
    screen_->zoom()->handlePinch(100, false);
    EXPECT_EQ(screen_->zoom()->scale(), 5);
    screen_->cameraTouched();
    ASSERT_TRUE(waitForStill());
    EXPECT_EQ(source_->scaleAndCropFactor(), 5);
}

TEST_F(CameraScreenTest, MultiLensBadgeTogglesTheLensesAndGoesAwayOnTheFrontCamera) {
    source_ = std::make_shared<PatternCameraSource>(stillOptions());
    screen_ = std::make_unique<PhotoCameraViewController>();
    screen_->zoom()->multiCamera = MultiCameraFacts::dualWide();
    screen_->setCameraSource(source_);
    screen_->resize(375, 667);
    screen_->show();
    screen_->viewWillAppear();
    ASSERT_TRUE(screen_->zoom()->zoomView());
    auto device = screen_->currentDevice();
    EXPECT_EQ(screen_->zoom()->zoomView()->text(), "1x") << "the main lens, device zoom 2";
    EXPECT_EQ(device->videoZoomFactor, 2);
    screen_->zoom()->zoomView()->zoomViewTappedBlock(0);
    EXPECT_EQ(screen_->zoom()->zoomView()->text(), "0.5x");
    EXPECT_EQ(device->videoZoomFactor, 1);
    // A drag from the middle to the far end reaches the largest zoom, 5 x 2.
    screen_->zoom()->zoomDragBegan(0.5);
    screen_->zoom()->zoomDragChanged(0);
    EXPECT_EQ(device->videoZoomFactor, 10);
    screen_->cameraFlipTouched();
    EXPECT_FALSE(screen_->zoom()->zoomView()) << "the front camera has no zoom control";
    screen_->zoom()->setZoomWithZoomScale(2);
    EXPECT_EQ(screen_->zoom()->scale(), 1.35) << "a multi-lens phone's front camera zooms to 1.35";
}

TEST_F(CameraScreenTest, GridFollowsTheSquareFrameAndGoesAwayAfterItsFade) {
    open();
    screen_->toggleGridView();
    ASSERT_TRUE(screen_->views().gridView());
    EXPECT_EQ(screen_->views().gridView()->geometry(), screen_->gridViewFrame().toAlignedRect());
    EXPECT_EQ(screen_->gridViewFrame(), screen_->cameraLayout().preview);
    screen_->toggleAspectRatio();
    const QRectF square = screen_->gridViewFrame();
    EXPECT_NEAR(square.width(), square.height(), 1);
    screen_->toggleGridView();
    EXPECT_TRUE(screen_->views().gridView()) << "it fades first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen_->views().gridView(); }, 1000));
    screen_->toggleGridView();
    EXPECT_TRUE(screen_->views().gridView()) << "a new one";
    // A window wider than tall: the picture fills the view below the toolbar, the square frame's
    // bars go left and right.
    screen_->resize(800, 520);
    EXPECT_EQ(screen_->cameraLayout().preview, QRectF(0, 0, 800, 520 - 44));
    EXPECT_TRUE(screen_->cameraLayout().aspectRatioLandscape);
}

TEST_F(CameraScreenTest, NavigationPassesOptionsAndCallbacksThrough) {
    PhotoCameraNavigationController navigation;
    EXPECT_EQ(navigation.viewControllers(), QList<QWidget*>{navigation.photoCameraViewController()});
    navigation.setStartInFrontFacing(true);
    int confirmed = 0;
    QObject::connect(navigation.photoCameraViewController(), &PhotoCameraViewController::stillConfirmed,
                     [&](const media::ImageRef&, const std::shared_ptr<media::Metadata>&) { ++confirmed; });
    auto source = std::make_shared<PatternCameraSource>(stillOptions());
    PhotoCameraViewController* camera = navigation.photoCameraViewController();
    camera->setCameraSource(source);
    navigation.resize(375, 667);
    navigation.show();
    camera->viewWillAppear();
    EXPECT_TRUE(camera->cameraFrontFacing());
    camera->cameraTouched();
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->confirmShowing(); }, 3000));
    camera->cameraConfirmTouched();
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(camera->image());

    // The transition places the picture in the preview's parent.
    QImage picture(400, 300, QImage::Format_RGB32);
    const QRectF rect = CameraEditViewAnimationController::rectForCameraImage(picture, camera->cameraPreview());
    EXPECT_EQ(rect.width(), camera->cameraPreview()->width());
    EXPECT_NEAR(rect.center().y(),
                camera->cameraPreview()->geometry().y() + camera->cameraPreview()->height() / 2.0, 1);
}

}  // namespace
}  // namespace library::test
