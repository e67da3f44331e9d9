// The edit screen with a photograph in its main states: the animation picker open, the wave
// screen (amplitude and tempo), the style picker, the buttons collapsed, the share choosers, the
// busy indicator, an example with its card, and the crop screen.
#include "app/MoxelAppSettings.h"
#include "app/MoxelEditViewController.h"
#include "app/ScreenStack.h"
#include "app/OpenedFiles.h"
#include "app/screens/CropViewController.h"
#include "app/screens/ExamplePresets.h"
#include "app/screens/WaveViewController.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "ui/ButtonView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <functional>

namespace {

using SaveFn = std::function<void(QWidget*, const QString&, const QString&)>;
using AdvanceFn = std::function<void(double)>;

// Turns the event loop in real time (the render view works on its own thread) until done.
bool turnUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

}  // namespace

void drawEditScreen(const SaveFn& save, const AdvanceFn& advance, const QImage& photo) {
    QTemporaryDir dir;
    app::MoxelAppSettings settings(dir.filePath(QStringLiteral("settings.json")));
    settings.helpShownSlider = true;
    // The edit screen as the program shows it: the bottom of a screen stack, which runs its
    // appearance, over a session of its own.
    auto host = std::make_unique<app::ScreenStack>();
    host->resize(1024, 700);
    auto* edit = new app::MoxelEditViewController(settings, app::EditSession::create(), host.get());
    host->setRoot(edit);
    host->show();
    auto playing = [edit] {
        ui::AnimatedImageView* output = edit->graphicsView()->graphicsView()->outputWidget();
        return output && output->isAnimating() && output->animationImages().size() >= 2;
    };
    auto settle = [&] {
        for (int i = 0; i < 20; ++i) {
            advance(0.05);
            QCoreApplication::processEvents();
        }
    };
    auto open = [&](const QImage& picture) {
        app::OpenedPicture opened;
        opened.image = app::imageFromQImage(picture);
        edit->loadPicture(opened);
        edit->images().waitForImageLoading();
        if (!turnUntil(playing)) std::fprintf(stderr, "quillora-gallery: the edit screen's boil did not start\n");
        settle();
    };
    open(photo);
    save(host.get(), QStringLiteral("screen-edit"), QStringLiteral("animation"));

    edit->waveButtonView()->toggleShowing(true);
    settle();
    save(host.get(), QStringLiteral("screen-edit"), QStringLiteral("wave-amplitude"));
    edit->waveViewController()->waveSelectView()->buttonViews()[2]->click();
    settle();
    save(host.get(), QStringLiteral("screen-edit"), QStringLiteral("wave-tempo"));
    // The wave's text spelled out letter by letter, part way, then whole; then gone again.
    edit->waveViewController()->setText(QStringLiteral("Swipe to adjust"));
    QCoreApplication::processEvents();
    advance(0.2);
    save(host.get(), QStringLiteral("screen-edit"), QStringLiteral("wave-text-appearing"));
    advance(0.5);
    save(host.get(), QStringLiteral("screen-edit"), QStringLiteral("wave-text"));
    edit->waveViewController()->setText(QString());
    settle();

    edit->styleButtonView()->toggleShowing(true);
    settle();
    save(host.get(), QStringLiteral("screen-edit"), QStringLiteral("style"));
    edit->styleButtonView()->toggleShowing(true);
    settle();
    save(host.get(), QStringLiteral("screen-edit"), QStringLiteral("collapsed"));

    edit->shareFlow().shareButtonPressed();
    settle();
    save(host.get(), QStringLiteral("screen-edit"), QStringLiteral("share-destinations"));
    edit->shareFlow().shareDestinationChosen(app::ShareDestination::Share, true);
    settle();
    save(host.get(), QStringLiteral("screen-edit"), QStringLiteral("share-formats"));
    if (QWidget* popover = edit->shareFlow().presentedShareViewController()) popover->hide();

    QWidget* container = edit->graphicsView();
    edit->beginSquiggleWaveViewAnimation(container, container->rect(), false);
    for (int i = 0; i < 10; ++i) edit->squiggleAnimationWaveView()->animateProgressAnimation();
    settle();
    save(host.get(), QStringLiteral("screen-edit"), QStringLiteral("busy"));
    edit->finishSquiggleWaveViewAnimation();
    turnUntil([] { return false; }, 300);

    // An example: its look, animation and card.
    if (!screens::examplePresets().empty()) {
        const screens::ExamplePreset& preset = screens::examplePresets().front();
        screens::PreloadStyles preload;
        screens::applyPreloadStyles(preload, preset.identifier);
        edit->setPreloadStyles(preload);
        const QImage example = screens::loadExamplePhoto(preset.identifier);
        open(example.isNull() ? photo : example);
        save(host.get(), QStringLiteral("screen-edit"), QStringLiteral("example"));
        edit->finishExampleViewAnimation();
    }

    edit->presentCropViewController();
    settle();
    save(host.get(), QStringLiteral("screen-edit"), QStringLiteral("crop"));
    edit->cropViewController()->cancel();
    settle();
}
