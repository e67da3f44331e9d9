/*
 * Builds the bar buttons and upright wrapper used by screens, and manages the alert, dimming
 * overlay and touch view that sit over the key window. The last three each live in a file-wide
 * guarded pointer, which is how a second alert or overlay is turned away and how an earlier touch
 * view is replaced. The widgets belong to their Qt parents; the pointers only observe them and
 * fall back to null when a widget is destroyed. The overlay and touch view need a window from
 * keyWindow() and are not created without one. A press on the touch view goes through
 * TouchViewUtility::touch, which decides whether to report it, dismiss the view and swallow the
 * press.
 */
#include "ui/ViewUtility.h"

#include "ui/AnimatedSnapshot.h"
#include "ui/AnimationUtility.h"
#include "ui/AppAppearance.h"
#include "ui/Artwork.h"

#include "foundation/AppConstants.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <numbers>

namespace ui {

// ---- image bar buttons

ImageBarButton::ImageBarButton(const QImage& image, bool leftButton, const QColor& tint, QWidget* parent)
    : QToolButton(parent), left_(leftButton) {
    resize(44, 30);
    setAutoRaise(true);
    image_ = Artwork::tinted(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), tint);
    // The insets are half of what the image leaves free in 44 x 30. A 24 x 24 image gives 10 and
    // 3, so imageRect() starts at (10, 2); an image wider than 44 gives a negative inset and
    // overhangs both sides equally.
    widthInset_ = (44 - image.width()) * 0.5;
    heightInset_ = (30 - image.height()) * 0.5;
}

QRectF ImageBarButton::imageRect() const {
    // Insets top h - 1, left w, bottom h + 1, right w: the image sits one point above the middle.
    return QRectF(widthInset_, heightInset_ - 1, image_.width(), image_.height());
}

// With a 24 point wide image a left button answers 10 on the left and a right button 10 on the
// right; the other three margins stay 0.
QMarginsF ImageBarButton::alignmentRectInsets() const {
    return QMarginsF(left_ ? widthInset_ : 0, 0, left_ ? 0 : widthInset_, 0);
}

ImageBarButtonContainer::ImageBarButtonContainer(ImageBarButton* button, bool leftButton, QWidget* parent)
    : QWidget(parent), button_(button), left_(leftButton) {
    resize(button->size());
    button->setParent(this);
    button->show();
    // Qt holds back resize events for a widget that has not been shown, so the handler is called
    // directly to place the button at once. It ignores its argument, which is why null will do.
    resizeEvent(nullptr);
}

ImageBarButtonContainer* ImageBarButtonContainer::make(const QImage& image, const QColor& tint, bool leftButton,
                                                       std::function<void(ImageBarButton*)> block, QWidget* parent) {
    auto* button = new ImageBarButton(image, leftButton, tint);
    // The button is also the connection's context, so the lambda and the raw pointer it captures
    // last no longer than the button itself.
    QObject::connect(button, &QToolButton::clicked, button, [button, block] {
        if (block) block(button);
    });
    return new ImageBarButtonContainer(button, leftButton, parent);
}

void ImageBarButtonContainer::resizeEvent(QResizeEvent*) {
    const double shift = left_ ? -kOutwardShift : kOutwardShift;
    // The button keeps the container's size and only moves: in a 44 x 30 container a left button
    // lies at x = -8 and a right one at x = 8.
    button_->setGeometry(rect().translated(static_cast<int>(shift), 0));
}

// ---- portrait-aligned and layout views

PortraitAlignedView::PortraitAlignedView(QWidget* view, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (view) setAlignedView(view);
}

PortraitAlignedView::~PortraitAlignedView() {
    // The pointer is null when the view was destroyed first, and then there is nothing to give
    // back. Otherwise the view must leave before the QWidget destructor runs, as that deletes the
    // remaining children. Reparenting hides a widget, hence the show(); without a parent it stays
    // hidden instead of opening as a window of its own.
    if (!aligned_) return;
    AnimatedSnapshot::release(aligned_, true);
    aligned_->setParent(parentWidget());
    aligned_->setGeometry(alignedFrame_);
    if (parentWidget()) aligned_->show();
}

void PortraitAlignedView::setAlignedView(QWidget* view) {
    aligned_ = view;
    if (!view) return;
    // Visibility and frame are read before the view is reparented, because setParent hides it and
    // its geometry is then set relative to the wrapper. The frame kept here is the one the
    // destructor restores.
    const bool shown = view->isVisible();
    alignedFrame_ = view->geometry();
    // A wrapper that already has a parent stays there; only a parentless one moves in beside the
    // view.
    if (!parentWidget() && view->parentWidget()) setParent(view->parentWidget());
    setGeometry(alignedFrame_);
    view->setParent(this);
    view->setGeometry(QRect(QPoint(0, 0), alignedFrame_.size()));
    view->show();
    if (shown) show();
    applyTransform();
}

double PortraitAlignedView::angleForOrientation(int orientation) {
    switch (orientation) {
        case 2:
            return std::numbers::pi;
        case 3:
            return -std::numbers::pi / 2;
        case 4:
            return std::numbers::pi / 2;
        default: return 0;
    }
}

void PortraitAlignedView::applyTransform() {
    // Drawing the turned view lays the wrapper out, which would turn it again.
    if (!aligned_ || applying_) return;
    applying_ = true;
    // Centred in the wrapper, then turned about its centre.
    QRect frame(QPoint(0, 0), aligned_->size());
    // The view keeps its own size. In a 200 x 100 wrapper a 100 x 50 view lands at (50, 25).
    frame.moveCenter(rect().center());
    aligned_->setGeometry(frame);
    const double angle = angleForOrientation(foundation::ApplicationUtility::statusBarOrientation());
    // A zero angle still has to reach a helper left by an earlier turn, or the view would keep
    // that turn. With no helper there is nothing to undo.
    AnimatedSnapshot* helper = angle != 0 ? AnimatedSnapshot::of(aligned_) : AnimatedSnapshot::existing(aligned_);
    // An exact comparison is enough for angles set here, since angleForOrientation() returns the
    // same constants each time.
    if (helper && helper->rotation() != angle) helper->setRotation(angle);
    applying_ = false;
}

void PortraitAlignedView::resizeEvent(QResizeEvent*) { applyTransform(); }

void LayoutView::resizeEvent(QResizeEvent*) {
    if (layoutBlock) layoutBlock(this);
}

// Replaces the tool button's own painting, so no frame, icon or text is drawn. setOpacity replaces
// the earlier value and does not multiply it: a pressed button is drawn at 0.6 whatever was set
// before.
void ImageBarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled()) p.setOpacity(0.4);
    if (isDown()) p.setOpacity(0.6);
    p.drawImage(imageRect(), image_);
}

// ---- errors

namespace {
// One for the window the screens are shown in, as the window has one of each: the alert showing,
// the key window, the full-window overlay and the view that takes touches. What each of these
// does is kept on it.
QPointer<QMessageBox> gAlert;
QPointer<QWidget> gKeyWindow;
QPointer<QWidget> gFullScreen;
QPointer<QWidget> gTouchView;
}  // namespace

QString ErrorUtility::messageFor(const QString& description, const QString& failureReason) {
    if (failureReason.isEmpty()) return description;
    return description + Localization::string(QStringLiteral("ErrorDelimiterKey")) + failureReason;
}

// Answers true once the box is opened and false when the error is dropped, either because an alert
// is up or because both texts are empty. open() does not block, so the caller continues before the
// user has answered.
bool ErrorUtility::showAlertForError(const QString& description, const QString& failureReason, const QString& title) {
    if (gAlert || (description.isEmpty() && failureReason.isEmpty())) return false;
    auto* box = new QMessageBox(QMessageBox::Warning,
                                title.isEmpty() ? Localization::string(QStringLiteral("Error")) : title,
                                messageFor(description, failureReason), QMessageBox::NoButton, ViewUtility::keyWindow());
    box->addButton(Localization::string(QStringLiteral("OK")), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Showing until it is answered (or gone with its window).
    QObject::connect(box, &QMessageBox::finished, [] { gAlert = nullptr; });
    gAlert = box;
    box->open();
    return true;
}

bool ErrorUtility::alertShowing() { return gAlert; }

void ErrorUtility::dismissAlert() {
    if (QPointer<QMessageBox> alert = gAlert) {
        // Cleared before reject(), which emits finished at once, so alertShowing() is already
        // false for whatever reacts to that signal. The local pointer keeps the box reachable
        // meanwhile.
        gAlert = nullptr;
        alert->reject();
    }
}

// ---- full-window overlay

void ViewUtility::setKeyWindow(QWidget* window) { gKeyWindow = window; }
// Can still be null when no window was set and none of the application's windows is active; the
// present functions check for that.
QWidget* ViewUtility::keyWindow() { return gKeyWindow ? gKeyWindow.data() : QApplication::activeWindow(); }
QWidget* ViewUtility::fullScreenView() { return gFullScreen; }

namespace {
// Covers the window as its child and follows its size through an event filter. The filter answers
// false so that the window still handles its own events.
class OverlayButton : public QWidget {
public:
    OverlayButton(QWidget* window, QColor color, std::function<void()> dismissAction)
        : QWidget(window), dismissAction(std::move(dismissAction)), color_(color) {
        setGeometry(window->rect());
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so the position check lets a user cancel by dragging off the overlay.
        if (rect().contains(e->position().toPoint()) && dismissAction) dismissAction();
    }

public:
    // What a tap on the overlay does (dropped when the overlay is dismissed).
    std::function<void()> dismissAction;

private:
    QColor color_;
};
}  // namespace

void ViewUtility::presentFullScreenView(bool animated, const QColor& background,
                                        std::function<void(QWidget*)> completion, std::function<void()> dismissAction) {
    // With an overlay already up, the completion gets that one, and the new background and dismiss
    // action are discarded. With no window the completion is not called at all.
    if (gFullScreen) {
        if (completion) completion(gFullScreen);
        return;
    }
    QWidget* window = keyWindow();
    if (!window) return;
    auto* overlay = new OverlayButton(window, background, std::move(dismissAction));
    gFullScreen = overlay;
    overlay->show();
    overlay->raise();
    if (!animated) {
        if (completion) completion(overlay);
        return;
    }
    // The overlay can be destroyed during the fade, for example with its window; the guarded
    // pointer then suppresses the completion.
    QPointer<QWidget> o(overlay);
    AnimationUtility::animateView(overlay, AnimationUtility::fadeIn(), 0, [o, completion](bool) {
        if (completion && o) completion(o);
    });
}

void ViewUtility::dismissFullScreenView(bool animated) {
    QPointer<QWidget> overlay = gFullScreen;
    if (!overlay) return;
    // Shared by both ways out: run at once, or after the fade, until which the overlay still
    // counts as present. Deletion is deferred because the call may come from the overlay's own
    // mouse handler through its dismiss action.
    auto remove = [overlay] {
        if (overlay) {
            static_cast<OverlayButton*>(overlay.data())->dismissAction = nullptr;
            AnimatedSnapshot::release(overlay, false);
            overlay->deleteLater();
        }
        if (gFullScreen == overlay) gFullScreen = nullptr;
    };
    if (!animated) return remove();
    AnimationUtility::animateView(overlay, AnimationUtility::fadeOut(), 0, [remove](bool) { remove(); });
}

void ViewUtility::dismissFullScreenViewWithDismissAction() {
    if (!gFullScreen) return;
    // Only runs the action, so the overlay stays unless the action dismisses it. It is called
    // through a copy because an immediate dismissal clears the member while the action is still
    // running.
    if (auto action = static_cast<OverlayButton*>(gFullScreen.data())->dismissAction) action();
}

// ---- touch views

namespace {
class TouchView : public QWidget {
public:
    TouchView(QWidget* window, std::function<void(QPointF)> touch, QList<QWidget*> views, bool passthrough)
        : QWidget(window), touch(std::move(touch)), passthrough(passthrough) {
        // Stored as guarded pointers, so a view destroyed while the touch view is up turns null
        // and inside() skips it.
        for (QWidget* v : views) this->views.push_back(v);
        setGeometry(window->rect());
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // What a touch calls, the views it is for (none: anywhere), and whether touches elsewhere
    // pass through to the widgets below.
    std::function<void(QPointF)> touch;
    QList<QPointer<QWidget>> views;
    bool passthrough = false;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // touch() works in window coordinates, the same space into which inside() maps the frames
        // of the views.
        const QPointF at = mapTo(parentWidget(), e->position());
        if (!TouchViewUtility::touch(at)) {
            // Passed through: the widget below gets the press.
            if (QWidget* window = parentWidget()) {
                QWidget* below = window->childAt(at.toPoint());
                if (below && below != this) {
                    QMouseEvent copy(e->type(), below->mapFrom(window, at), e->globalPosition(), e->button(),
                                     e->buttons(), e->modifiers());
                    QApplication::sendEvent(below, &copy);
                }
            }
        }
    }
};

bool inside(const TouchView& touchView, QPointF windowPoint) {
    for (const auto& v : touchView.views) {
        if (!v) continue;
        const QRect frame(v->mapTo(touchView.parentWidget(), QPoint(0, 0)), v->size());
        // The point is rounded to whole pixels first. A view at x = 10 with width 44 covers 10 to
        // 53, so 53.4 counts as inside and 53.5 does not. An empty list contains no point.
        if (frame.contains(windowPoint.toPoint())) return true;
    }
    return false;
}

QWidget* present(std::function<void(QPointF)> touch, QList<QWidget*> views, bool passthrough) {
    // Must come before the new view is stored, otherwise the old one would stay on the window with
    // nothing pointing to it. It happens even when there turns out to be no window and null is
    // returned.
    TouchViewUtility::dismissTouchView();
    QWidget* window = ViewUtility::keyWindow();
    if (!window) return nullptr;
    auto* view = new TouchView(window, std::move(touch), std::move(views), passthrough);
    gTouchView = view;
    view->show();
    view->raise();
    return view;
}
}  // namespace

QWidget* TouchViewUtility::presentTouchPassthroughView(std::function<void(QPointF)> touch, QList<QWidget*> views) {
    return present(std::move(touch), std::move(views), true);
}

QWidget* TouchViewUtility::presentTouchInterceptView(std::function<void(QPointF)> touch, QList<QWidget*> views) {
    return present(std::move(touch), std::move(views), false);
}

void TouchViewUtility::dismissTouchView() {
    if (gTouchView) {
        auto* view = static_cast<TouchView*>(gTouchView.data());
        view->touch = nullptr;
        view->views.clear();
        // Deferred because touch() can be running inside this view's mousePressEvent, which goes
        // on using the view after the dismissal.
        view->deleteLater();
    }
    gTouchView = nullptr;
}

QWidget* TouchViewUtility::touchView() { return gTouchView; }

bool TouchViewUtility::touch(QPointF at) {
    if (!gTouchView) return false;
    const auto& view = *static_cast<TouchView*>(gTouchView.data());
    // Copied because dismissTouchView() clears the member, and the queued call below needs the
    // callback after this function has returned.
    auto block = view.touch;
    if (view.passthrough) {
        // With one view at (10, 10) sized 44 x 30, a touch at (20, 20) is queued and answers true,
        // while one at (100, 100) is reported immediately and answers false. With no views every
        // touch takes the second path.
        if (inside(view, at)) {
            QTimer::singleShot(0, qApp, [block, at] {
                if (block) block(at);
                dismissTouchView();
            });
            return true;
        }
        if (block) block(at);
        dismissTouchView();
        return false;
    }
    // An empty list has to be tested separately, since inside() answers false for it. When views
    // are given, a touch outside them is swallowed without a report and the touch view stays up
    // for the next one.
    if (view.views.isEmpty() || inside(view, at)) {
        if (block) block(at);
        dismissTouchView();
    }
    return true;
}

}  // namespace ui
