// The edit screen with a photograph in its main states: the animation picker open, the wave
// screen (amplitude and tempo), the style picker, the buttons collapsed, the share choosers and the
// busy indicator; and, over an edit screen of its own, an example with its card and the crop screen.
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
#include <memory>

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

// The edit screen as the program shows it: the bottom of a screen stack, which runs its
// appearance, over a session of its own.
class EditScreen {
public:
    EditScreen(const SaveFn& save, const AdvanceFn& advance) : save_(save), advance_(advance) {
        settings_.helpShownSlider = true;
        host_->resize(1024, 700);
        edit = new app::MoxelEditViewController(settings_, app::EditSession::create(), host_.get());
        host_->setRoot(edit);
        host_->show();
    }

    void settle() {
        for (int i = 0; i < 20; ++i) {
            advance_(0.05);
            QCoreApplication::processEvents();
        }
    }

    // Opens a picture and waits until its boil plays.
    void open(const QImage& picture) {
        app::OpenedPicture opened;
        opened.image = app::imageFromQImage(picture);
        edit->loadPicture(opened);
        edit->document().images().waitForImageLoading();
        const auto playing = [this] {
            ui::AnimatedImageView* output = edit->graphicsView()->graphicsView()->outputWidget();
            return output && output->isAnimating() && output->animationImages().size() >= 2;
        };
        if (!turnUntil(playing)) std::fprintf(stderr, "quillora-gallery: the edit screen's boil did not start\n");
        settle();
    }

    void save(const QString& state) { save_(host_.get(), QStringLiteral("screen-edit"), state); }

    app::MoxelEditViewController* edit = nullptr;

private:
    const SaveFn& save_;
    const AdvanceFn& advance_;
    QTemporaryDir dir_;
    app::MoxelAppSettings settings_{dir_.filePath(QStringLiteral("settings.json"))};
    std::unique_ptr<app::ScreenStack> host_ = std::make_unique<app::ScreenStack>();
};

}  // namespace

void drawEditScreen(const SaveFn& save, const AdvanceFn& advance, const QImage& photo) {
    EditScreen screen(save, advance);
    app::MoxelEditViewController* edit = screen.edit;
    screen.open(photo);
    screen.save(QStringLiteral("animation"));

    edit->waveButtonView()->toggleShowing(true);
    screen.settle();
    screen.save(QStringLiteral("wave-amplitude"));
    edit->waveViewController()->waveSelectView()->buttonViews()[2]->click();
    screen.settle();
    screen.save(QStringLiteral("wave-tempo"));
    // The wave's text spelled out letter by letter, part way, then whole; then gone again.
    edit->waveViewController()->setText(QStringLiteral("Swipe to adjust"));
    QCoreApplication::processEvents();
    advance(0.2);
    screen.save(QStringLiteral("wave-text-appearing"));
    advance(0.5);
    screen.save(QStringLiteral("wave-text"));
    edit->waveViewController()->setText(QString());
    screen.settle();

    edit->styleButtonView()->toggleShowing(true);
    screen.settle();
    screen.save(QStringLiteral("style"));
    edit->styleButtonView()->toggleShowing(true);
    screen.settle();
    screen.save(QStringLiteral("collapsed"));

    edit->shareFlow().shareButtonPressed();
    screen.settle();
    screen.save(QStringLiteral("share-destinations"));
    edit->shareFlow().shareDestinationChosen(app::ShareDestination::Share, true);
    screen.settle();
    screen.save(QStringLiteral("share-formats"));
    if (QWidget* popover = edit->shareFlow().presentedShareViewController()) popover->hide();

    QWidget* container = edit->graphicsView();
    edit->beginSquiggleWaveViewAnimation(container, container->rect(), false);
    for (int i = 0; i < 10; ++i) edit->squiggleAnimationWaveView()->animateProgressAnimation();
    screen.settle();
    screen.save(QStringLiteral("busy"));
    edit->finishSquiggleWaveViewAnimation();
    turnUntil([] { return false; }, 300);
}

void drawEditScreenExample(const SaveFn& save, const AdvanceFn& advance, const QImage& photo) {
    EditScreen screen(save, advance);
    app::MoxelEditViewController* edit = screen.edit;
    // An example: its look, animation and card.
    if (screens::examplePresets().empty()) {
        screen.open(photo);
    } else {
        const screens::ExamplePreset& preset = screens::examplePresets().front();
        screens::PreloadStyles preload;
        screens::applyPreloadStyles(preload, preset.identifier);
        edit->changes().setPreloadStyles(preload);
        const QImage example = screens::loadExamplePhoto(preset.identifier);
        screen.open(example.isNull() ? photo : example);
        screen.save(QStringLiteral("example"));
        edit->finishExampleViewAnimation();
    }

    edit->presentCropViewController();
    screen.settle();
    screen.save(QStringLiteral("crop"));
    edit->cropViewController()->cancel();
    screen.settle();
}
