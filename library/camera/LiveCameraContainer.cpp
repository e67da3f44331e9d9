/*
 * Carries out the edit screen's camera changes on one shared render view: it places the view,
 * starts or stops the camera, and covers changes with a veil or the permission prompt. Enabling
 * reshapes the render view, wraps it, registers the first-frame block and then starts the camera,
 * because a block set after the start could miss its frame. Mode and framing changes go through
 * the blur transition, whose callbacks hold guarded pointers since they can outlive the container
 * or the veil. Compare, snap, recording and swap requests are dropped unless the render view is
 * animating. The veil and the prompt paint themselves and are placed by event filters, not by a
 * layout.
 */
#include "library/camera/LiveCameraContainer.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "foundation/AppConstants.h"
#include "foundation/LogUtility.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/ViewUtility.h"

namespace library {

// ---- The blurred change and the permission prompt ----

BlurTransitionView::BlurTransitionView(LiveCameraView& camera)
    : QWidget(&camera.widget()), over_(&camera.widget()), camera_(camera) {
    // Clicks pass through to the camera view while the veil fades, and without a system background
    // the live picture stays visible wherever nothing is painted.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(over_->rect());
    over_->installEventFilter(this);
}

// Returning false lets the watched widget still handle its own resize; the filter just copies the
// new size.
bool BlurTransitionView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == over_ && event->type() == QEvent::Resize) setGeometry(over_->rect());
    return false;
}

void BlurTransitionView::setBlur(double blur) {
    blur_ = blur;
    update();
}

void BlurTransitionView::setDim(double dim) {
    dim_ = dim;
    update();
}

// Paints in two independent layers, blur first and black over it. With no presented frame the blur
// is skipped but the dimming is still drawn. The clip set at the start holds for both.
void BlurTransitionView::paintEvent(QPaintEvent*) {
    if (!over_) return;
    QPainter painter(this);
    // The render view's square mask clips what lies over it too.
    if (const auto window = camera_.squareMaskRect()) painter.setClipRect(*window);
    const QImage frame = over_->presentedFrame();
    if (blur_ > 0 && !frame.isNull()) {
        // A light blur of the live picture: drawn from a twelfth of its size and brightened,
        // faded in by the blur's amount.
        const QSize small = (frame.size() / 12).expandedTo(QSize(1, 1));
        // Shrinking throws the detail away and the smooth enlargements spread what is left. A 1200
        // by 900 frame becomes 100 by 75, then 400 by 300, and is finally stretched over the
        // widget. The lower bound of 1 by 1 keeps a tiny frame from shrinking to an empty size.
        const QImage blurred = frame.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .scaled(frame.size() / 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The opacity applies to the white wash as well as the picture: at blur 0.5 the wash's
        // alpha of 70 counts as about 35.
        painter.setOpacity(std::clamp(blur_, 0.0, 1.0));
        painter.drawImage(QRectF(rect()), blurred);
        painter.fillRect(rect(), QColor(255, 255, 255, 70));
        // Back to full opacity, or the black below would be weakened by the blur's amount too.
        painter.setOpacity(1);
    }
    // The dim becomes an alpha out of 255, so 0.2 gives 51. Clamping keeps the value within what
    // QColor accepts.
    if (dim_ > 0) painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * std::clamp(dim_, 0.0, 1.0)))));
}

CameraAccessButton::CameraAccessButton(QWidget* parent) : QAbstractButton(parent) {
    setText(promptText());
    setFont(ui::AppAppearance::defaultFontOfSize(15));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // No layout sizes the button, so it takes its hint of 270 by 200 here; placePrompt centres it
    // by this size.
    resize(sizeHint());
}

QString CameraAccessButton::promptText() {
    return QString::fromStdString(foundation::Localization::localizedString(
        "To take photos, the app needs permission to access your camera.\n\nTap here to open Settings, then toggle "
        "on Camera to enable access."));
}

void CameraAccessButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = ui::AppAppearance::defaultLightColor();
    // The text fades to half its usual alpha while the button is held down, which is the press
    // feedback.
    colour.setAlphaF(isDown() ? 0.15f : 0.3f);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextWordWrap, text());
    if (hasFocus() && keyboardFocus_) {
        // The keyboard's mark: the prompt can be pressed with Enter or Space.
        painter.setPen(QPen(ui::AppAppearance::defaultAppTintColor(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void CameraAccessButton::focusInEvent(QFocusEvent* event) {
    // Focus gained by a mouse click or set from code leaves the flag false, so the outline appears
    // just for people moving with the keyboard.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void CameraAccessButton::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}

void CameraAccessButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // QAbstractButton handles Space itself but not Enter, so Enter is turned into a click
        // here. Returning keeps the handled key from going on to the base class.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- The container's camera operations ----

LiveCameraContainer::LiveCameraContainer(render_view::GraphicsContentView& container)
    : container_(container), view_(std::make_unique<LiveCameraView>(*container.graphicsView())) {
    container_.installEventFilter(this);
}

LiveCameraContainer::~LiveCameraContainer() {
    // The filter goes first so that no resize reaches this object while its members are being
    // taken down. The veil is deleted before the camera view because it holds a reference to that
    // view.
    container_.removeEventFilter(this);
    delete blurView_.data();
    delete cameraAccessView_.data();
    view_.reset();  // the camera stops before the container's render view goes
}

bool LiveCameraContainer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &container_ && event->type() == QEvent::Resize) placePrompt();
    return false;
}

// Does nothing until the prompt exists, so the resize filter may call it at any time. In a
// container of 1000 by 800 the 270 by 200 prompt lands at 365, 300.
void LiveCameraContainer::placePrompt() {
    if (!cameraAccessView_) return;
    QRect prompt(QPoint(0, 0), cameraAccessView_->size());
    prompt.moveCenter(container_.rect().center());
    cameraAccessView_->move(prompt.topLeft());
}

void LiveCameraContainer::cameraWillChange() {
    if (cameraChanged) cameraChanged();
}

void LiveCameraContainer::setCameraBlocks(LiveCamera& view, render_view::Block completion) {
    if (completion) {
        // Runs once, with the first frame, then removes itself.
        view.setCameraStartedBlock([&view, completion] {
            // Clearing the started block can destroy this very closure and its captured
            // completion, so a local copy is taken first and run last. Clearing before running
            // also lets the completion register a new started block without losing it.
            auto run = completion;
            view.setCameraStartedBlock(nullptr);
            run();
        });
    }
    view.setCameraSnapRequestBlock([this] {
        // The callback is looked up when the request arrives, so the owner may set or replace it
        // after the camera has started.
        if (cameraSnapRequested) cameraSnapRequested();
    });
}

bool LiveCameraContainer::hasCameraAccess() const {
    // An unset callback counts as access granted; otherwise just the value 3 does.
    return !cameraAccess || cameraAccess() == 3;
}

// Sizes the view by the container's shorter and longer sides, whatever way the container lies: 800
// by 600 gives a view of 600 by 800. The floor of 1 avoids an empty view before the container has
// a size. The wrapper must recompute its transform afterwards, as it depends on this size.
void LiveCameraContainer::placeCameraView() {
    render_view::GraphicsViewWidget* view = container_.graphicsView();
    const int shorter = std::min(container_.width(), container_.height());
    const int longer = std::max(container_.width(), container_.height());
    view->setContentScale(foundation::AppConstants::defaultContentScale());
    view->resize(std::max(1, shorter), std::max(1, longer));
    if (cameraWrapper_) cameraWrapper_->applyTransform();
}

void LiveCameraContainer::animateCameraEnabled(bool enabled, render_view::Block completion) {
    container_.setZoomEnabled(!enabled);
    render_view::GraphicsViewWidget* widget = container_.graphicsView();
    LiveCamera& view = view_->camera();
    if (enabled) {
        const bool access = hasCameraAccess();
        // Without access the camera gives nothing: the prompt shows instead and the completion
        // runs once, after it.
        if (access) setCameraBlocks(view, completion);
        else view.setCameraSnapRequestBlock([this] {
            if (cameraSnapRequested) cameraSnapRequested();
        });
        // The old wrapper is detached from the container before it is deleted, and it must be gone
        // before a new one takes the same render view.
        container_.setContentView(nullptr);
        delete cameraWrapper_.data();
        placeCameraView();
        cameraWrapper_ = new ui::PortraitAlignedView(widget, &container_);
        container_.setContentView(cameraWrapper_);
        if (access) view.startVideoController();
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        cameraWillChange();
        // With access the completion already waits in the started block, so none is passed here;
        // handing it over twice would run it twice.
        animateForAccess(true, access ? nullptr : std::move(completion));
    } else {
        view.stopVideoController();
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        container_.setContentView(nullptr);
        // The wrapper gives the render view back to the container, which shows nothing now.
        delete cameraWrapper_.data();
        widget->hide();
        animateForAccess(false);
        if (completion) completion();
    }
}

// Acts only while access is lacking. With access it returns before the completion, so a caller
// must arrange for that completion elsewhere, as animateCameraEnabled does.
void LiveCameraContainer::animateForAccess(bool access, render_view::Block completion) {
    if (hasCameraAccess()) return;
    render_view::GraphicsViewWidget* view = container_.graphicsView();
    if (!access) {
        view->show();
        delete cameraAccessView_.data();
    } else {
        view->hide();
        // An existing prompt is reused, so repeated calls neither stack buttons nor connect the
        // click twice.
        if (!cameraAccessView_) {
            cameraAccessView_ = new CameraAccessButton(&container_);
            QPointer<LiveCameraContainer> self(this);
            connect(cameraAccessView_, &QAbstractButton::clicked, this, [self] {
                if (self && self->openSettings) self->openSettings();
            });
        }
        placePrompt();
        cameraAccessView_->show();
        cameraAccessView_->raise();
    }
    if (completion) completion();
}

void LiveCameraContainer::animateCameraPaused(bool paused, render_view::Block completion) {
    LiveCamera& view = view_->camera();
    if (paused) {
        view.pauseVideoController();
        container_.graphicsView()->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        if (completion) completion();
        return;
    }
    // The blocks are set before resuming so that the first resumed frame finds them. Pausing has
    // no frame to wait for, so there the completion runs straight away.
    setCameraBlocks(view, std::move(completion));
    view.resumeVideoController();
    container_.graphicsView()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void LiveCameraContainer::animateForCompare(bool showing, double angle, media::Point point) {
    if (renderView().isAnimating()) renderView().setCompareShowing(showing, angle, point);
}

void LiveCameraContainer::animateCameraSnap(render_view::Block snap, LiveCamera::SnapBlock snapCompletion,
                                            render_view::Block completion) {
    // When the render view is not animating, none of the three blocks runs; a caller must not rely
    // on the completion to reset its own state in that case.
    if (!renderView().isAnimating()) return;
    view_->camera().captureSnap(std::move(snap), std::move(snapCompletion), std::move(completion));
}

void LiveCameraContainer::animateCameraBeginVideoCapture() {
    if (renderView().isAnimating()) view_->camera().recording().beginVideoCapture();
}

void LiveCameraContainer::animateCameraEndVideoCapture(std::function<void(std::optional<std::filesystem::path>)> block) {
    if (!renderView().isAnimating()) return;
    auto movie = view_->camera().recording().endVideoCapture();
    if (block) block(std::move(movie));
}

void LiveCameraContainer::animateFrontBack(render_view::Block block) {
    LiveCamera& view = view_->camera();
    if (!view.view().isAnimating()) return;
    if (block) {
        view.setCameraSwappedBlock([this, &view, block] {
            auto run = block;
            // The caller's block runs before cameraChanged is told. Clearing the swapped block
            // comes last because it can destroy this closure, whose captures are used up to that
            // point.
            run();
            cameraWillChange();
            view.setCameraSwappedBlock(nullptr);
        });
    }
    view.swapFrontAndBackFacing();
}

void LiveCameraContainer::animateCameraShowing(bool showing) { view_->camera().showSupplementaryViews(showing); }

void LiveCameraContainer::animateCameraMode(int mode) {
    if (!renderView().isAnimating()) return;
    QPointer<LiveCameraContainer> self(this);
    beginBlurTransition(
        [self, mode] {
            if (!self) return;
            const foundation::Rect frame = foundation::AppConstants::defaultCameraViewFrame();
            // The container takes its new frame first, since placeCameraView derives the render
            // view's size from it. All this runs once the blur is at its height, which hides the
            // jump.
            self->container_.setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.width),
                              static_cast<int>(frame.height));
            self->placeCameraView();
            self->view_->camera().recording().enableVideoCapture(mode == 1);
            self->cameraWillChange();
        },
        false);
}

void LiveCameraContainer::beginBlurTransition(render_view::Block block, bool beginImmediately) {
    view_->camera().showSupplementaryViews(false);
    auto* veil = new BlurTransitionView(*view_);
    blurView_ = veil;
    veil->show();
    veil->raise();
    QPointer<LiveCameraContainer> self(this);
    // Each transition guards its own veil, so a later one that replaces blurView_ does not
    // redirect the callbacks of the earlier one.
    QPointer<BlurTransitionView> guard(veil);
    ui::ViewAnimation::run(
        veil, kBlurTransitionDuration,
        [guard](double t) {
            if (!guard) return;
            guard->setBlur(t);
            // Blur and dim rise together: halfway through, the blur is 0.5 and the dim 0.15.
            guard->setDim(kBlurTransitionDim * t);
        },
        [self, guard, block, beginImmediately](bool) {
            // The block runs here or right after the animation is launched, depending on the flag,
            // so it runs once on either path. It comes before the guard check and is therefore not
            // lost if the veil has gone.
            if (!beginImmediately && block) block();
            if (!guard) return;
            ui::ViewAnimation::run(
                guard, kBlurTransitionDuration,
                [guard](double t) {
                    if (guard) guard->setBlur(1 - t);
                },
                [self, guard](bool) {
                    // Deletion is deferred because this callback belongs to an animation running
                    // on the veil itself.
                    if (guard) guard->deleteLater();
                    if (self) self->view_->camera().showSupplementaryViews(true);
                });
        });
    if (beginImmediately && block) block();
}

// Read from the render view's animation state; the container keeps no enabled flag that could
// drift from it.
bool LiveCameraContainer::cameraEnabled() { return renderView().isAnimating(); }
int LiveCameraContainer::cameraMode() { return view_->camera().recording().videoCaptureEnabled() ? 1 : 0; }
std::optional<platform::capture::FlashMode> LiveCameraContainer::flashMode() { return view_->camera().flashMode(); }
void LiveCameraContainer::setFlashMode(platform::capture::FlashMode mode) { view_->camera().setFlashMode(mode); }
bool LiveCameraContainer::flashSupported() { return view_->camera().flashSupported(); }
bool LiveCameraContainer::squareAspectRatio() { return view_->camera().squareAspectRatio(); }
void LiveCameraContainer::setSquareAspectRatio(bool square) {
    QPointer<LiveCameraContainer> self(this);
    beginBlurTransition(
        [self, square] {
            if (self) self->view_->camera().setSquareAspectRatio(square);
        },
        true);
}
bool LiveCameraContainer::capturingVideo() { return view_->camera().recording().capturingVideo(); }

}  // namespace library
