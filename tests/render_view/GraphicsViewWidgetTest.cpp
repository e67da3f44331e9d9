// The render view's Qt views, off screen: the widget paints what the drawable presented, follows
// its size with the drawable, plays the line-boil sequence in its output image view, and the
// container shows a picture unstyled at once while its drawing is made, keeps the processed
// picture and answers full-size renders.
#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "engine/MoxelGraphicsController.h"
#include "media/ImageFiles.h"
#include "media/ImageGeometry.h"
#include "media/VideoUtility.h"
#include "parameters/AdjustmentController.h"
#include "styles/StyleRegistry.h"
#include "tests/render_view/support/Pictures.h"
#include "tests/support/TestVideo.h"

namespace {

using render_view::GraphicsContentView;
using render_view::GraphicsViewWidget;
using render_view_test::testPicture;

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "render-view-widget-test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Turns the event loop (which carries the main queue) until `done` or 30 s.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void setStyleNone(render_view::GraphicsView& view) {
    view.setAdjustmentWithDescription("Moxel Style", "None");
}

TEST(GraphicsViewWidget, PaintsTheFrameTheDrawablePresented) {
    GraphicsViewWidget widget;
    ASSERT_TRUE(widget.view().renderer().hasDevice()) << "no OpenGL ES 3 context";
    widget.setContentScale(1);
    widget.resize(40, 30);
    widget.show();
    EXPECT_EQ(widget.view().layer().width(), 40);
    EXPECT_EQ(widget.view().layer().height(), 30);

    setStyleNone(widget.view());
    const media::ImageRef picture = testPicture(40, 30);
    widget.view().setImageWithImage(picture);
    // Frames go to the drawable when there is no output image view (videos, the camera).
    widget.view().setUseRenderOutputImageView(false);
    widget.view().restoreImageWithImage(picture);
    ASSERT_TRUE(waitFor([&] { return !widget.presentedFrame().isNull(); }));
    const QImage grabbed = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(grabbed.size(), QSize(40, 30));
    const std::vector<std::uint8_t> rgba = render_view_test::rgbaOf(*picture);
    for (const QPoint at : {QPoint(2, 2), QPoint(16, 15), QPoint(37, 27)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        const QColor shown = grabbed.pixelColor(at);
        const std::size_t i = (static_cast<std::size_t>(at.y()) * 40 + static_cast<std::size_t>(at.x())) * 4;
        EXPECT_NEAR(shown.red(), rgba[i], 3);
        EXPECT_NEAR(shown.green(), rgba[i + 1], 3);
        EXPECT_NEAR(shown.blue(), rgba[i + 2], 3);
    }

    // Resizing the widget resizes the drawable; the next frame has the new size.
    widget.resize(50, 20);
    EXPECT_EQ(widget.view().layer().width(), 50);
    EXPECT_EQ(widget.view().layer().height(), 20);
    widget.view().restoreImageWithImage(picture);
    ASSERT_TRUE(waitFor([&] { return widget.presentedFrame().width() == 50; }));
    EXPECT_EQ(widget.presentedFrame().height(), 20);
}

TEST(GraphicsViewWidget, PlaysTheLineBoilSequenceInItsOutputImageView) {
    GraphicsViewWidget widget;
    ASSERT_TRUE(widget.view().renderer().hasDevice());
    widget.setContentScale(1);
    widget.resize(300, 20);
    widget.show();
    setStyleNone(widget.view());
    widget.view().setImageWithImage(testPicture(300, 20));
    ASSERT_NE(widget.outputWidget(), nullptr);
    ASSERT_TRUE(waitFor([&] { return widget.outputWidget()->isAnimating(); }));
    EXPECT_EQ(static_cast<std::size_t>(widget.outputWidget()->animationImages().size()),
              widget.view().lineBoil().squiggleImages().size());
    EXPECT_GE(widget.outputWidget()->animationImages().size(), 1);
    EXPECT_EQ(widget.outputWidget()->geometry(), widget.rect());
    EXPECT_EQ(widget.outputWidget()->shownImage().size(), QSize(300, 20));
}

TEST(GraphicsContentView, SizesTheRenderViewToThePictureAndCachesTheProcessedPicture) {
    GraphicsContentView container;
    container.resize(400, 300);
    container.show();
    GraphicsViewWidget* view = container.graphicsView();
    ASSERT_TRUE(view->view().renderer().hasDevice());
    setStyleNone(view->view());
    const media::ImageRef picture = testPicture(120, 80);
    container.setImage(picture);
    // The render view comes in at the picture's size (one pixel a point) and the container fits it.
    EXPECT_EQ(container.contentViewSize(), QSizeF(120, 80));
    EXPECT_EQ(view->contentScale(), 1.0);
    EXPECT_EQ(container.contentView(), view);
    EXPECT_EQ(container.unprocessedImage(), picture);

    const media::ImageRef first = container.processedImage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(container.processedImage(), first);
    view->view().setAdjustment("CA Post Grayscale On/Off", 1.0f);
    EXPECT_NE(container.processedImage(), first);

    const render_view::FullSizeResult full = container.processedImageForImage(testPicture(240, 160));
    ASSERT_NE(full.image, nullptr) << full.error;
    EXPECT_EQ(full.image->pixelWidth(), 240);
    EXPECT_EQ(view->view().renderer().currentImageSize(), (media::Size{120, 80}));

    container.setRelativeCornerRadius(0.01875);
    EXPECT_DOUBLE_EQ(view->cornerRadius(), 24.0);

    container.setImage(nullptr);
    EXPECT_EQ(container.processedImage(), nullptr);
    EXPECT_EQ(container.contentView(), nullptr);
    EXPECT_EQ(view->view().renderer().currentImageSize(), (media::Size{0, 0}));
}

TEST(GraphicsContentView, ShowsAPictureUnstyledAtOnceWhileItsDrawingIsMade) {
    GraphicsContentView container;
    container.resize(400, 300);
    container.show();
    GraphicsViewWidget* view = container.graphicsView();
    ASSERT_TRUE(view->view().renderer().hasDevice());
    setStyleNone(view->view());
    // The renderer is busy (as with a look's long first drawing) until the picture is set; should
    // the screen wait for the drawing, a helper ends the busy block after a long while, so that the
    // test fails instead of hanging.
    std::mutex mutex;
    std::condition_variable changed;
    bool pictureSet = false;
    std::atomic<bool> release{false}, releasedByHelper{false};
    view->view().renderer().executeBlock([&release] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::thread releaser([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return pictureSet; })) releasedByHelper = true;
        release = true;
    });
    const media::ImageRef picture = testPicture(300, 40);
    container.setImage(picture);
    EXPECT_FALSE(releasedByHelper.load()) << "the screen waited for the drawing";
    render_view::OutputImageView* output = view->view().renderOutputImageView();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->image(), picture) << "the picture itself is not shown meanwhile";
    {
        std::lock_guard lock(mutex);
        pictureSet = true;
    }
    changed.notify_one();
    releaser.join();
    // Its drawing takes its place and boils.
    ASSERT_TRUE(waitFor([&] { return view->outputWidget()->isAnimating(); }));
    const std::vector<media::ImageRef> frames = view->view().lineBoil().squiggleImages();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_NE(frames.front(), picture);
}

}  // namespace

namespace {

// The animations' clock while it is installed: time moves only when the test advances it, so a
// fade ends after its own duration however slowly the machine runs.
class ManualAnimationDriver : public QAnimationDriver {
public:
    ManualAnimationDriver() { install(); }
    ~ManualAnimationDriver() override { uninstall(); }
    qint64 elapsed() const override { return elapsedMs_; }
    // Lets queued animation starts happen, then moves the clock on by `ms`.
    void advanceBy(qint64 ms) {
        QCoreApplication::processEvents();
        elapsedMs_ += ms;
        advance();
    }

private:
    qint64 elapsedMs_ = 0;
};

TEST(GraphicsContentView, APictureWithAVideoShowsThePlayButtonThatPlaysAndStops) {
    ManualAnimationDriver clock;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quillora-widget-video-" + std::to_string(::getpid()) + ".mov");
    quillora::test::TestVideoOptions options;
    options.sound = false;  // no audio device here
    ASSERT_TRUE(quillora::test::makeTestVideo(path, options));
    // The video's time moves only when the test says: on the clock of the screen it would end after
    // its second while the fade waits for a slow main thread, and bring the button back.
    auto videoClock = std::make_shared<render_view::ManualFrameClock>();
    render_view::GraphicsView::Options viewOptions;
    viewOptions.clock = videoClock;
    GraphicsContentView container(nullptr, std::move(viewOptions));
    container.resize(400, 300);
    container.show();
    render_view::GraphicsView& core = container.graphicsView()->view();
    ASSERT_TRUE(core.renderer().hasDevice());
    EXPECT_EQ(container.videoButton(), nullptr);

    media::ImageRef picture = testPicture(64, 48);
    media::setAssociatedVideoAsset(*picture, media::VideoAsset::open(path));
    container.setImage(picture);
    render_view::VideoButtonView* button = container.videoButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), container.rect());
    EXPECT_EQ(button->alpha(), 1.0);
    container.resize(500, 320);
    EXPECT_EQ(button->geometry(), container.rect());

    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(core.videoPlayback().isPlayingVideoAsset());
    // Faded out while it plays, once its fade's time has passed (the fade starts when the playback
    // says it plays, which may take a while on a slow machine).
    EXPECT_TRUE(waitFor([&] {
        clock.advanceBy(50);
        return button->alpha() == 0.0;
    }));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));  // a tap on the picture stops it
    EXPECT_FALSE(core.videoPlayback().isPlayingVideoAsset());
    EXPECT_EQ(button->alpha(), 1.0);
    // Played to its end, the video stops by itself and the button comes back.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(core.videoPlayback().isPlayingVideoAsset());
    videoClock->advance(options.seconds + 0.5);
    EXPECT_FALSE(core.videoPlayback().isPlayingVideoAsset());
    EXPECT_EQ(button->alpha(), 1.0);

    container.setImage(testPicture(64, 48));
    EXPECT_EQ(container.videoButton(), nullptr);
    std::filesystem::remove(path);
}

}  // namespace

namespace {

// Focus going to another application's window leaves the window in the foreground: a playing
// video keeps drawing its frames and a still keeps boiling. Hiding or suspending the application
// or minimising the window is the background: the video's frames stop (it stays playing) and come
// back with the window.
TEST(GraphicsContentView, FocusLeavingKeepsTheDrawingAndOnlyTheBackgroundStopsIt) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quillora-focus-video-" + std::to_string(::getpid()) + ".mov");
    quillora::test::TestVideoOptions options;
    options.sound = false;  // no audio device here
    options.seconds = 30;
    options.frameRate = 5;
    ASSERT_TRUE(quillora::test::makeTestVideo(path, options));
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);

    GraphicsContentView video;
    video.resize(400, 300);
    video.show();
    render_view::GraphicsView& player = video.graphicsView()->view();
    ASSERT_TRUE(player.renderer().hasDevice());
    media::ImageRef picture = testPicture(64, 48);
    media::setAssociatedVideoAsset(*picture, media::VideoAsset::open(path));
    video.setImage(picture);
    player.videoPlayback().playVideoAsset();
    ASSERT_TRUE(player.isAnimating());

    GraphicsContentView still;
    still.resize(400, 300);
    still.show();
    setStyleNone(still.graphicsView()->view());
    still.setImage(testPicture(300, 40));
    ASSERT_TRUE(waitFor([&] { return still.graphicsView()->outputWidget()->isAnimating(); }));

    const auto drawing = [&] {
        const int before = player.layer().presentCount();
        return waitFor([&] { return player.layer().presentCount() > before + 1; });
    };
    struct Case {
        const char* name;
        std::function<void()> leave, back;
        bool foreground;  // while away
    };
    const Case cases[] = {
        {"focus in another application", [app] { emit app->applicationStateChanged(Qt::ApplicationInactive); },
         [app] { emit app->applicationStateChanged(Qt::ApplicationActive); }, true},
        {"application hidden", [app] { emit app->applicationStateChanged(Qt::ApplicationHidden); },
         [app] { emit app->applicationStateChanged(Qt::ApplicationActive); }, false},
        {"application suspended", [app] { emit app->applicationStateChanged(Qt::ApplicationSuspended); },
         [app] { emit app->applicationStateChanged(Qt::ApplicationActive); }, false},
        {"window minimised", [&video] { video.window()->showMinimized(); },
         [&video] { video.window()->showNormal(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(drawing());
        c.leave();
        EXPECT_TRUE(waitFor([&] { return player.isAnimating() == c.foreground; }));
        EXPECT_TRUE(player.videoPlayback().isPlayingVideoAsset());
        if (c.foreground) {
            EXPECT_TRUE(drawing());
        }
        EXPECT_TRUE(still.graphicsView()->outputWidget()->isAnimating());
        c.back();
        EXPECT_TRUE(waitFor([&] { return player.isAnimating(); }));
    }
    EXPECT_TRUE(drawing());
    player.videoPlayback().stopVideoAsset();
    std::filesystem::remove(path);
}


// A landscape picture with one face right of the middle, turned by about 16 degrees, and what a
// face detector finds in it; above 256 pixels, so that it boils.
struct TiltedFacePicture {
    media::ImageRef picture;
    render_view::FaceDetection detection;
};

TiltedFacePicture tiltedFacePicture() {
    TiltedFacePicture made;
    const media::ImageRef photo =
        media::imageWithContentsOfFile(std::filesystem::path(QUILLORA_RENDER_VIEW_DATA) / "astronaut-192.jpg");
    if (photo == nullptr) return made;
    const media::ImageRef cropped = media::croppedImage(*photo, {0, 16, 192, 128});
    if (cropped == nullptr) return made;
    made.picture = media::resizedImage(*cropped, {288, 192}, media::InterpolationQuality::Default);
    render_view::FaceDetection& tilted = made.detection;
    tilted.width = 288, tilted.height = 192;
    render_view::DetectedFace face;
    face.x = 144, face.y = 15, face.width = 84, face.height = 96;
    face.hasLeftEye = face.hasRightEye = face.hasMouth = true;
    face.rightEye = {162, 57};
    face.leftEye = {204, 45};
    face.mouth = {192, 93};
    tilted.faces.push_back(face);
    return made;
}

// What a container shows of a picture with a face: the placements, the first line-boil frame and
// the picture read back.
struct PlacedFace {
    std::vector<CMatrix4> faces, eyes, mouths;
    media::ImageRef boiled, drawn;
};

PlacedFace placedFace(GraphicsContentView& container) {
    render_view::GraphicsView& view = container.graphicsView()->view();
    PlacedFace placed;
    view.renderer().ask([&placed](engine::MoxelGraphicsController& engine) {
        placed.faces = engine.currentFacePlacements();
        placed.eyes = engine.currentEyePlacements();
        placed.mouths = engine.currentMouthPlacements();
    });
    render_view_test::pumpMainQueue();
    const std::vector<media::ImageRef> frames = view.lineBoil().squiggleImages();
    if (!frames.empty()) placed.boiled = frames.front();
    placed.drawn = container.processedImage();
    return placed;
}

bool samePlacements(const std::vector<CMatrix4>& a, const std::vector<CMatrix4>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 16; ++k)
            if (a[i][k] != b[i][k]) return false;
    return true;
}

// A container set up as the edit screen's (fitted, zoomable, so the render view takes the fitted
// sides), drawing "Cartoon" with the faces of `found`.
void showAsTheEditScreen(GraphicsContentView& container, QSize size, const render_view::FaceDetection& found) {
    static const parameters::AdjustmentNameSet excluded =
        parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    container.setContentMode(ui::ContentMode::AspectFit);
    container.setZoomEnabled(true);
    container.setScaleContentToFit(true);
    container.resize(size);
    container.show();
    render_view::GraphicsView& view = container.graphicsView()->view();
    if (!view.renderer().hasDevice()) return;
    view.setAdjustments(styles::findLookByTitleOrClass("Cartoon")->dictionary(), &excluded, false);
    view.setDetectFeatures(true);
    view.setFaceDetector([found](const media::ImageRef& searched) {
        return searched->pixelWidth() == found.width ? found : render_view::FaceDetection{};
    });
}

// The faces of a picture are placed in the frame it is drawn in, whatever frame the render view
// had before: the first picture of a session (a render view of the container's first sides) and a
// picture after one of another shape place a tilted face, and draw the
// look's face layer (in the line-boil frames shown and in the picture read back), as the same
// picture opened again does.
TEST(GraphicsContentView, AFaceIsPlacedInTheFrameItsPictureIsDrawnIn) {
    setenv("GALLIVM_PERF", "nopt", 0);
    const TiltedFacePicture tilted = tiltedFacePicture();
    ASSERT_NE(tilted.picture, nullptr);
    ASSERT_EQ(tilted.picture->pixelWidth(), 288);
    ASSERT_NE(styles::findLookByTitleOrClass("Cartoon"), nullptr);

    const auto show = [&](GraphicsContentView& container, const media::ImageRef& shown) {
        container.setImage(shown);
        return placedFace(container);
    };
    const struct {
        const char* when;
        media::ImageRef before;
    } cases[] = {
        {"the first picture of a session", nullptr},
        {"after a portrait", testPicture(96, 160)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        GraphicsContentView container;
        showAsTheEditScreen(container, QSize(400, 300), tilted.detection);
        ASSERT_TRUE(container.graphicsView()->view().renderer().hasDevice());
        if (c.before) show(container, c.before);
        const PlacedFace first = show(container, tilted.picture);
        const PlacedFace again = show(container, tilted.picture);
        ASSERT_EQ(first.faces.size(), 1u);
        ASSERT_EQ(first.eyes.size(), 2u);
        EXPECT_TRUE(samePlacements(first.faces, again.faces)) << "the face placed in another frame";
        EXPECT_TRUE(samePlacements(first.eyes, again.eyes)) << "the eyes placed in another frame";
        EXPECT_TRUE(samePlacements(first.mouths, again.mouths)) << "the mouth placed in another frame";
        ASSERT_NE(first.boiled, nullptr);
        ASSERT_NE(again.boiled, nullptr);
        EXPECT_EQ(render_view_test::maxChannelDifference(*first.boiled, *again.boiled), 0)
            << "the face layer of the frames shown drawn elsewhere";
        ASSERT_NE(first.drawn, nullptr);
        ASSERT_NE(again.drawn, nullptr);
        EXPECT_EQ(render_view_test::maxChannelDifference(*first.drawn, *again.drawn), 0)
            << "the face layer drawn elsewhere";
    }
}

// A window resized draws the face layer as the same picture opened afresh at the new size does:
// the faces' placements, the line-boil frames shown and the picture read back, to the byte. (The
// faces are placed in the render view's pixels, whose proportions follow the fitted sides: the
// frames drawn before the resize show the face layer a few levels off around the face.)
TEST(GraphicsContentView, AResizedWindowDrawsTheFaceAsAFreshOneOfItsSize) {
    setenv("GALLIVM_PERF", "nopt", 0);
    const TiltedFacePicture tilted = tiltedFacePicture();
    ASSERT_NE(tilted.picture, nullptr);
    ASSERT_NE(styles::findLookByTitleOrClass("Cartoon"), nullptr);
    const QSize from(400, 300), to(560, 330);
    GraphicsContentView resized;
    showAsTheEditScreen(resized, from, tilted.detection);
    ASSERT_TRUE(resized.graphicsView()->view().renderer().hasDevice());
    resized.setImage(tilted.picture);
    const PlacedFace before = placedFace(resized);
    ASSERT_EQ(before.faces.size(), 1u);
    ASSERT_NE(before.boiled, nullptr);
    resized.resize(to);
    render_view_test::pumpMainQueue();
    const PlacedFace after = placedFace(resized);

    GraphicsContentView fresh;
    showAsTheEditScreen(fresh, to, tilted.detection);
    fresh.setImage(tilted.picture);
    const PlacedFace opened = placedFace(fresh);

    EXPECT_TRUE(samePlacements(after.faces, opened.faces)) << "the face placed elsewhere";
    EXPECT_TRUE(samePlacements(after.eyes, opened.eyes)) << "the eyes placed elsewhere";
    EXPECT_TRUE(samePlacements(after.mouths, opened.mouths)) << "the mouth placed elsewhere";
    ASSERT_NE(after.drawn, nullptr);
    ASSERT_NE(opened.drawn, nullptr);
    EXPECT_EQ(render_view_test::maxChannelDifference(*after.drawn, *opened.drawn), 0)
        << "the picture read back after the resize differs from a fresh one's";
    ASSERT_NE(after.boiled, nullptr);
    ASSERT_NE(opened.boiled, nullptr);
    EXPECT_EQ(render_view_test::maxChannelDifference(*after.boiled, *opened.boiled), 0)
        << "the line-boil frame shown after the resize differs from a fresh one's";
    // The sizes are chosen so that the frames drawn before the resize differ from those after it.
    EXPECT_NE(render_view_test::maxChannelDifference(*before.boiled, *after.boiled), 0);

    // Back to the first size: drawn again as at first.
    resized.resize(from);
    render_view_test::pumpMainQueue();
    const PlacedFace back = placedFace(resized);
    ASSERT_NE(back.boiled, nullptr);
    EXPECT_EQ(render_view_test::maxChannelDifference(*back.boiled, *before.boiled), 0)
        << "the line-boil frame shown after a second resize is not drawn for its size";
}

// Going to the background while the renderer is busy (a look's programs compiling take many
// seconds on a busy machine) does not hold the screens: finishing the GPU's work and giving back
// the engine's resources queue behind what the renderer is doing. The renderer's block waits for
// a release that the test gives only once the application has gone to the background.
TEST(GraphicsContentView, GoingToTheBackgroundDoesNotWaitForABusyRenderer) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    GraphicsContentView view;
    view.resize(200, 150);
    view.show();
    render_view::GraphicsView& graphics = view.graphicsView()->view();
    ASSERT_TRUE(graphics.renderer().hasDevice());
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> busy{false}, done{false}, timedOut{false};
    graphics.renderer().executeBlock([&busy, &done, &timedOut, released] {
        busy = true;
        timedOut = released.wait_for(std::chrono::seconds(30)) == std::future_status::timeout;
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return busy.load(); }));
    emit app->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_FALSE(graphics.isAnimating());
    release.set_value();
    emit app->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_FALSE(timedOut.load()) << "going to the background waited for the renderer";
}

}  // namespace
