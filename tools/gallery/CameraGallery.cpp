// The still camera for quillora-gallery, on the stand-in camera: live (the pattern and the
// photograph), with grid and square frame, a tap's focus indicator (growing in, then in place),
// the confirm step with the taken still, and a camera that was unplugged; the render view's own
// live camera in its container: live, under the blurred change while its square mask springs
// in, squared with the grid, and the permission prompt without camera access.
#include "app/ScreenStack.h"
#include "library/camera/CameraNavigation.h"
#include "library/camera/CaptureSourceCamera.h"
#include "library/camera/LiveCameraContainer.h"
#include "library/camera/PatternCameraSource.h"
#include "library/screens/MediaImages.h"
#include "platform/capture/StandInCaptureSource.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "ui/AppAppearance.h"
#include "ui/ImageView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

// The stand-in delivers its frames on real timers.
void runFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The stand-in camera stepped by hand, without a microphone.
std::unique_ptr<platform::capture::StandInCaptureSource> steppedStandIn() {
    platform::capture::StandInOptions options;
    options.paced = false;
    options.microphone = false;
    return std::make_unique<platform::capture::StandInCaptureSource>(options);
}

// The camera as the app shows it: a screen of the app's stack, which calls its appearance hooks.
// (The stack is made before the screen, which goes first.)
void show(app::ScreenStack& stack, library::PhotoCameraNavigationController& navigation) {
    stack.resize(375, 667);
    stack.show();
    stack.setRoot(&navigation);
}

}  // namespace

void drawCamera(const std::function<void(QWidget*, const QString&, const QString&)>& save,
                const std::function<void(double)>& advance, const QImage& photo) {
    for (const bool access : {true, false}) {
        // The render view's live camera: the stand-in's frames styled by the engine.
        auto standIn = steppedStandIn();
        platform::capture::StandInCaptureSource* frames = standIn.get();
        QWidget host;
        host.resize(375, 560);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, ui::AppAppearance::defaultBackgroundColor());
        host.setPalette(palette);
        render_view::GraphicsContentView container(&host);
        container.setGeometry(host.rect());
        library::LiveCameraContainer cameras(container);
        library::LiveCamera& live = cameras.liveCamera();
        live.setVideoController(std::make_unique<library::VideoController>(std::move(standIn)));
        live.setGridSetting(true);
        if (!access) cameras.cameraAccess = [] { return 2; };
        host.show();
        cameras.animateCameraEnabled(true);
        auto run = [&](double seconds) {
            // The camera's frames reach the engine and come back drawn while the clock moves.
            for (double t = 0; t < seconds; t += 1 / 30.0) {
                if (access) frames->step();
                advance(1 / 30.0);
                runFor(25);
            }
        };
        run(0.5);
        if (!access) {
            save(&host, QStringLiteral("render-camera"), QStringLiteral("no-access"));
            cameras.animateCameraEnabled(false);
            continue;
        }
        save(&host, QStringLiteral("render-camera"), QStringLiteral("live"));
        cameras.setSquareAspectRatio(true);
        run(0.12);
        save(&host, QStringLiteral("render-camera"), QStringLiteral("square-blurred"));
        run(0.7);
        live.showSupplementaryViews(true);
        run(0.1);
        save(&host, QStringLiteral("render-camera"), QStringLiteral("square-grid"));
        cameras.animateCameraEnabled(false);
    }
    {
        // The application's own road: the program's stand-in capture source, stepped by hand.
        auto standIn = steppedStandIn();
        platform::capture::StandInCaptureSource* frames = standIn.get();
        app::ScreenStack stack;
        library::PhotoCameraNavigationController navigation;
        library::PhotoCameraViewController* camera = navigation.photoCameraViewController();
        camera->setCameraSource(std::make_shared<library::CaptureSourceCamera>(std::move(standIn)));
        show(stack, navigation);
        advance(0.5);
        for (int i = 0; i < 5; ++i) frames->step();
        save(&navigation, QStringLiteral("camera-standin"), QStringLiteral("live"));
    }
    for (bool usePhoto : {false, true}) {
        library::PatternCameraSource::Options options;
        if (usePhoto) options.photo = photo;
        auto source = std::make_shared<library::PatternCameraSource>(options);
        app::ScreenStack stack;
        library::PhotoCameraNavigationController navigation;
        library::PhotoCameraViewController* camera = navigation.photoCameraViewController();
        camera->setCameraSource(source);
        QObject::connect(camera, &library::PhotoCameraViewController::stillSelected, camera,
                         [&](const media::ImageRef& image, const std::shared_ptr<media::Metadata>&) {
                             navigation.setOverlayImage(library::qImageFromMediaImage(image), false);
                         });
        show(stack, navigation);
        advance(0.5);
        runFor(300);
        const QString name = usePhoto ? QStringLiteral("camera-photo") : QStringLiteral("camera-pattern");
        save(&navigation, name, QStringLiteral("live"));
        if (usePhoto) {
            // A desktop window wider than tall.
            stack.resize(800, 520);
            runFor(100);
            save(&navigation, name, QStringLiteral("landscape"));
            stack.resize(375, 667);
            runFor(50);
        }
        if (!usePhoto) {
            source->unplug();
            runFor(50);
            save(&navigation, name, QStringLiteral("unplugged"));
            continue;
        }
        camera->toggleGridView();
        camera->toggleAspectRatio();
        advance(0.3);
        runFor(300);
        save(&navigation, name, QStringLiteral("grid-square"));
        camera->handleTap(QPointF(120, 160));
        advance(0.1);
        save(&navigation, name, QStringLiteral("focus-growing"));
        advance(0.2);
        runFor(50);
        save(&navigation, name, QStringLiteral("focus"));
        camera->cameraTouched();
        for (int i = 0; i < 100 && !camera->confirmShowing(); ++i) runFor(20);
        advance(0.3);
        runFor(100);
        save(&navigation, name, QStringLiteral("confirm"));
        // The same in a desktop window wider than tall, the captions over the picture.
        stack.resize(800, 520);
        runFor(100);
        save(&navigation, name, QStringLiteral("landscape-confirm"));
    }
}
