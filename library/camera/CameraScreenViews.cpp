/*
 * Builds the camera screen's widgets, lays them out and animates them. layOut works out layout_
 * from the content's size, and the aspect ratio code places the preview and bars from it, so
 * layOut has to run first. The bottom bar holds a strip twice the content's width, with the
 * capture buttons in its left half and the confirm buttons in its right; moving the strip swaps
 * them. The shutter's scale and the icons' angles are kept as numbers that animations change step
 * by step, each step redrawing from them.
 */
#include "library/camera/CameraScreenViews.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>

#include <array>
#include <cmath>

#include "foundation/AppConstants.h"
#include "library/screens/MediaImages.h"
#include "library/camera/CameraPreviewView.h"
#include "library/camera/CameraViews.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/Artwork.h"
#include "ui/ImageView.h"
#include "ui/Labels.h"

namespace library {

namespace {

constexpr int kToolbarHeight = 44;
constexpr int kBottomBarHeight = 120;
constexpr int kShutterSide = 58 + 16;  // enlarged by 8 points on every side
constexpr int kSmallButtonSide = 44;
// The confirm pane's halo over the picture: black, two points out.
constexpr double kHaloStrength = 1.0;
constexpr double kHaloRadius = 2;

QColor cameraBackgroundColor(bool transparent) {
    QColor colour = ui::AppAppearance::defaultCameraBackgroundColor();
    if (transparent) colour.setAlphaF(0.5f);
    return colour;
}

QIcon tintedIcon(const QString& name, const QColor& colour, int side) {
    // The artwork is asked for at twice the side, 88 by 88 for a 44-point button. That is more
    // than the 28-point icon needs even at double density, so it is scaled down, not up.
    return QIcon(QPixmap::fromImage(ui::Artwork::tinted(cameraImage(name, QSize(side, side) * 2), colour)));
}

void setBackground(QWidget* widget, const QColor& colour) {
    // A fully transparent colour turns the filling off altogether; a half transparent one still
    // fills and blends with what lies beneath.
    widget->setAutoFillBackground(colour.alpha() > 0);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

// A radius of half the side makes the ring a circle: a side of 74 gives 37. The style therefore
// belongs to one size and has to be made again when the side changes.
QString shutterStyle(const QColor& tint, int side) {
    return QStringLiteral("QPushButton { border: 2px solid %1; border-radius: %2px; background: transparent; }"
                          "QPushButton:pressed { background: rgba(255, 255, 255, 90); }"
                          "QPushButton:disabled { border-color: #6a6462; }")
        .arg(tint.name())
        .arg(side / 2);
}

// An opacity effect that draws nothing of its own while the widget is opaque.
QGraphicsOpacityEffect* opacityEffect(QWidget* widget) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(1);
    effect->setEnabled(false);
    widget->setGraphicsEffect(effect);
    return effect;
}

void setOpacity(QGraphicsOpacityEffect* effect, double opacity) {
    effect->setOpacity(opacity);
    effect->setEnabled(opacity < 1);
}

void animateGeometry(QWidget* widget, const QRect& to, int ms) {
    if (ms <= 0) {
        widget->setGeometry(to);
        return;
    }
    // No start value is given, so the move begins from the geometry the widget has when it starts.
    auto* animation = new QPropertyAnimation(widget, "geometry", widget);
    animation->setDuration(ms);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QPushButton* toolButton(const QString& image, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    button->setIcon(tintedIcon(image, ui::AppAppearance::defaultNeutralColor(), kSmallButtonSide));
    button->setIconSize(QSize(28, 28));
    button->resize(kSmallButtonSide, kSmallButtonSide);
    return button;
}

}  // namespace

// The caller still has to call layOut: only fixed sizes are set here, and the positions depend on
// the screen's size.
CameraScreenViews::CameraScreenViews(QWidget* screen) : screen_(screen) {
    const QColor neutral = ui::AppAppearance::defaultNeutralColor();
    const QColor tint = ui::AppAppearance::defaultTintColor();
    const QColor buttonTint = ui::AppAppearance::defaultCameraButtonTintColor();

    // The toolbar stands in the navigation bar's place, across the top.
    toolbar_ = new QWidget(screen);
    setBackground(toolbar_, cameraBackgroundColor(false));
    flash_ = toolButton(QStringLiteral("cameraFlashOff"), toolbar_);
    flash_->setObjectName(QStringLiteral("cameraFlash"));
    aspect_ = toolButton(QStringLiteral("cameraAspectRatio4x3"), toolbar_);
    aspect_->setObjectName(QStringLiteral("cameraAspectRatio"));
    grid_ = toolButton(QStringLiteral("cameraGrid"), toolbar_);
    grid_->setObjectName(QStringLiteral("cameraGrid"));

    // Siblings made later stack above earlier ones: in the content the preview lies lowest, then
    // the two bars, then the bottom view. In the same way the tint made before the shutter lies
    // under its ring.
    content_ = new QWidget(screen);
    preview_ = new CameraPreviewView(content_);
    preview_->setObjectName(QStringLiteral("cameraPreview"));
    overlay_ = new ui::ImageView(preview_);
    overlay_->setBackgroundColor(ui::AppAppearance::defaultCameraBackgroundColor());
    // Clicks pass through the overlay to the preview beneath, where the gestures are picked up.
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay_->hide();
    focusView_ = new FocusViewController(preview_);
    focusView_->hide();
    failureLabel_ = new QLabel(preview_);
    failureLabel_->setAlignment(Qt::AlignCenter);
    failureLabel_->setWordWrap(true);
    failureLabel_->setFont(ui::AppAppearance::defaultFont());
    {
        QPalette palette = failureLabel_->palette();
        palette.setColor(QPalette::WindowText, ui::AppAppearance::defaultForegroundColor());
        failureLabel_->setPalette(palette);
    }
    failureLabel_->hide();

    topBar_ = new QWidget(content_);
    bottomBar_ = new QWidget(content_);
    for (QWidget* bar : {topBar_, bottomBar_}) {
        setBackground(bar, ui::AppAppearance::defaultCameraBackgroundColor());
        // Hidden until the first change of aspect ratio, when animateAspectRatio places and shows
        // them.
        bar->hide();
    }

    cameraBottomView_ = new QWidget(content_);
    cameraView_ = new QWidget(cameraBottomView_);
    setBackground(cameraView_, cameraBackgroundColor(false));
    cameraBackgroundView_ = new QWidget(cameraView_);
    cameraConfirmBackgroundView_ = new QWidget(cameraView_);

    // The coloured disc inside the ring is a button only for its style's disabled colour. It takes
    // neither clicks nor focus; those go to the shutter above it.
    tint_ = new QPushButton(cameraBackgroundView_);
    tint_->setFocusPolicy(Qt::NoFocus);
    tint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The disc is 74 - 12 = 62 across and its radius is 37 - 6 = 31, so it is a full circle, 6
    // points inside the shutter's outer edge.
    tint_->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: %1px; background: %2; }"
                                        "QPushButton:disabled { background: #6a6462; }")
                             .arg(kShutterSide / 2 - 6)
                             .arg(buttonTint.name()));
    tint_->resize(kShutterSide - 12, kShutterSide - 12);
    shutter_ = new QPushButton(cameraBackgroundView_);
    shutter_->setObjectName(QStringLiteral("cameraButton"));
    shutter_->setStyleSheet(shutterStyle(buttonTint, kShutterSide));
    shutter_->resize(kShutterSide, kShutterSide);
    // Each widget has an effect of its own, because a Qt graphics effect can serve only one widget
    // at a time. The ring's and the disc's are set together in setShutterPressed.
    shutterEffect_ = opacityEffect(shutter_);
    tintEffect_ = opacityEffect(tint_);
    overlayEffect_ = opacityEffect(overlay_);

    dismiss_ = toolButton(QStringLiteral("cameraClose"), cameraBackgroundView_);
    dismiss_->setObjectName(QStringLiteral("cameraDismiss"));
    flip_ = toolButton(QStringLiteral("cameraFlip"), cameraBackgroundView_);
    flip_->setObjectName(QStringLiteral("cameraFlip"));

    retake_ = toolButton(QStringLiteral("cameraRetake"), cameraConfirmBackgroundView_);
    retake_->setObjectName(QStringLiteral("cameraRetake"));
    retake_->setIcon(tintedIcon(QStringLiteral("cameraRetake"), neutral, kSmallButtonSide));
    confirm_ = toolButton(QStringLiteral("cameraConfirm"), cameraConfirmBackgroundView_);
    confirm_->setObjectName(QStringLiteral("cameraConfirm"));
    confirm_->setIcon(tintedIcon(QStringLiteral("cameraConfirm"), tint, kSmallButtonSide));
    // Makes a caption with its halo colour but no halo amount; layOut sets that, since it depends
    // on whether the bar is see-through.
    auto caption = [&](const char* text, const QColor& colour) {
        auto* label = new ui::GlowLabel(ui::localized(text), cameraConfirmBackgroundView_);
        label->glowColor = Qt::black;
        label->setFont(ui::AppAppearance::defaultSmallButtonFont());
        label->setAlignment(Qt::AlignCenter);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
        return label;
    };
    retakeLabel_ = caption("Retake", neutral);
    confirmLabel_ = caption("Use", tint);
    // The icons are named by their captions (for screen readers and keyboard users).
    retake_->setAccessibleName(retakeLabel_->text());
    confirm_->setAccessibleName(confirmLabel_->text());
}

QLabel* CameraScreenViews::retakeLabel() const {
    return retakeLabel_;
}

QLabel* CameraScreenViews::confirmLabel() const {
    return confirmLabel_;
}

// The caller passes both states on each call, so a resize keeps the pane in view and the aspect
// ratio. layout_ has to be filled before the bottom view is placed and applyAspectRatio is called,
// as both read it.
void CameraScreenViews::layOut(bool confirming, bool square) {
    const int width = screen_->width(), height = screen_->height();
    toolbar_->setGeometry(0, 0, width, kToolbarHeight);
    flash_->move(8, 0);
    aspect_->move((width - aspect_->width()) / 2, 0);
    grid_->move(width - grid_->width() - 8, 0);
    // A screen shorter than the toolbar gives a content height of 0 instead of a negative one.
    content_->setGeometry(0, kToolbarHeight, width, std::max(0, height - kToolbarHeight));

    CameraLayoutInput input;
    input.view = QSizeF(content_->size());
    input.bottomBarHeight = kBottomBarHeight;
    input.bottomSafeInset = foundation::AppConstants::defaultBottomSafeAreaInsetHeight();
    // A window wider than tall (most desktop windows) is laid out as a tablet's: the picture fills
    // the view under translucent bars, instead of a 4:3 portrait preview taller than the window.
    input.transparentCamera = foundation::AppConstants::useTransparentCamera() || content_->width() > content_->height();
    setBackground(cameraView_, cameraBackgroundColor(input.transparentCamera));
    // Over the picture (the bar see-through), the confirm pane's grey buttons and captions take a
    // dark halo: grey on a light picture half covered is hard to read.
    for (QPushButton* button : {retake_, confirm_}) {
        // Both branches are needed: resizing a window from wide to tall can make the bar opaque
        // again, and the halo added earlier must then go.
        if (input.transparentCamera) ui::Glow::addGlow(button, Qt::black, kHaloStrength, kHaloRadius);
        else ui::Glow::removeGlow(button);
    }
    for (ui::GlowLabel* label : {retakeLabel_, confirmLabel_}) {
        label->glowAmount = input.transparentCamera ? kHaloRadius : 0;
        label->update();
    }
    input.hasSafeAreaInsetDisplay = foundation::DeviceUtility::hasSafeAreaInsetDisplay();
    input.has3Point5InchDisplay = foundation::DeviceUtility::has3Point5InchDisplay();
    layout_ = library::cameraLayout(input);

    const int w = content_->width();
    cameraBottomView_->setGeometry(0, static_cast<int>(std::lround(layout_.bottomBarY - layout_.bottomBarShift)), w,
                                   kBottomBarHeight);
    // With a width of 400 the strip is 800 wide. At x = 0 the capture half is in view; at x = -400
    // the confirm half, which starts at 400 inside the strip, lands at 0.
    cameraView_->setGeometry(confirming ? -w : 0, 0, 2 * w, kBottomBarHeight);
    setTabStops(confirming);
    cameraBackgroundView_->setGeometry(0, 0, w, kBottomBarHeight);
    cameraConfirmBackgroundView_->setGeometry(w, 0, w, kBottomBarHeight);
    const QPoint centre(w / 2, kBottomBarHeight / 2);
    // Reads the width of cameraBackgroundView_, so it has to come after that view's geometry is
    // set.
    placeShutter();
    tint_->move(centre - QPoint(tint_->width() / 2, tint_->height() / 2));
    dismiss_->move(24, centre.y() - dismiss_->height() / 2);
    // The flip button mirrors the close button.
    flip_->move(w - dismiss_->x() - dismiss_->width(), dismiss_->y());
    // The confirm buttons are centred at a quarter and three quarters of the width, 100 and 300
    // for 400, and raised by 10 points to leave room for the captions.
    retake_->move(w / 4 - retake_->width() / 2, centre.y() - retake_->height() / 2 - 10);
    confirm_->move(3 * w / 4 - confirm_->width() / 2, retake_->y());
    // A caption reaches 30 points past its icon on both sides, 104 for a 44-point button, so that
    // longer translated words have room.
    retakeLabel_->setGeometry(retake_->x() - 30, retake_->y() + retake_->height(), retake_->width() + 60, 24);
    confirmLabel_->setGeometry(confirm_->x() - 30, confirm_->y() + confirm_->height(), confirm_->width() + 60, 24);

    // Sets the preview's size, which the overlay, the focus view and the failure text copy just
    // below, so it must come before them.
    applyAspectRatio(square);
    for (QWidget* child : {static_cast<QWidget*>(overlay_), static_cast<QWidget*>(focusView_)})
        child->setGeometry(preview_->rect());
    // A hidden label is passed over; showCameraGone gives it its place when it is shown.
    if (failureLabel_->isVisible()) failureLabel_->setGeometry(preview_->rect().adjusted(20, 0, -20, 0));
    if (gridView_) gridView_->setGeometry(gridFrame(square).toAlignedRect());
    cameraBottomView_->raise();
}

void CameraScreenViews::applyAspectRatio(bool square) {
    const QRectF preview = layout_.preview.translated(0, square ? -layout_.aspectRatioOffset : 0);
    preview_->setGeometry(preview.toAlignedRect());
    preview_->gravity = PreviewGravity::Aspect;
    // gridFrame is in the content's coordinates while squareRect is in the preview's, so the
    // preview's corner is taken off: with the preview's top at -20 and the square's at 60, the
    // square starts at 80. An empty rectangle means no square, and the preview then paints the
    // frame by its gravity.
    preview_->squareRect = square ? gridFrame(square).translated(-preview.topLeft()) : QRectF();
    topBar_->setGeometry((square ? layout_.topBarExpanded : layout_.topBarCollapsed).toAlignedRect());
    bottomBar_->setGeometry((square ? layout_.bottomBarExpanded : layout_.bottomBarCollapsed).toAlignedRect());
    preview_->update();
}

// Ends at the same rectangles that applyAspectRatio sets, so a layOut after the animation moves
// nothing.
void CameraScreenViews::animateAspectRatio(bool square) {
    aspect_->setIcon(tintedIcon(square ? QStringLiteral("cameraAspectRatio1x1") : QStringLiteral("cameraAspectRatio4x3"),
                                square ? ui::AppAppearance::defaultTintColor() : ui::AppAppearance::defaultNeutralColor(),
                                kSmallButtonSide));
    // On first use the bars are put at their collapsed places before they are shown, so that they
    // slide in from there and not from wherever they were made. They stay shown afterwards, and
    // only their geometry changes.
    if (!barsUsed_) {
        barsUsed_ = true;
        topBar_->setGeometry(layout_.topBarCollapsed.toAlignedRect());
        bottomBar_->setGeometry(layout_.bottomBarCollapsed.toAlignedRect());
        topBar_->show();
        bottomBar_->show();
    }
    // The bars slide in over the preview (or out past its edges), the grid follows.
    preview_->gravity = PreviewGravity::Aspect;
    const QRectF preview = layout_.preview.translated(0, square ? -layout_.aspectRatioOffset : 0);
    // Takes its final value at once, relative to where the preview will end; only the widgets'
    // geometry is animated.
    preview_->squareRect = square ? gridFrame(square).translated(-preview.topLeft()) : QRectF();
    animateGeometry(preview_, preview.toAlignedRect(), kAnimationMs);
    animateGeometry(topBar_, (square ? layout_.topBarExpanded : layout_.topBarCollapsed).toAlignedRect(), kAnimationMs);
    animateGeometry(bottomBar_, (square ? layout_.bottomBarExpanded : layout_.bottomBarCollapsed).toAlignedRect(),
                    kAnimationMs);
    if (gridView_) animateGeometry(gridView_, gridFrame(square).toAlignedRect(), kAnimationMs);
    cameraBottomView_->raise();
    preview_->update();
}

void CameraScreenViews::showGrid(bool show, bool animated, bool square) {
    // The grid is made on demand, fully transparent, so that the first fade starts from nothing.
    if (show && !gridView_) {
        gridView_ = new GridView(content_);
        auto* effect = new QGraphicsOpacityEffect(gridView_);
        effect->setOpacity(0);
        gridView_->setGraphicsEffect(effect);
    }
    grid_->setIcon(tintedIcon(QStringLiteral("cameraGrid"),
                              show ? ui::AppAppearance::defaultTintColor() : ui::AppAppearance::defaultNeutralColor(),
                              kSmallButtonSide));
    // Hiding a grid that does not exist only sets the icon back to its neutral colour.
    if (!gridView_) return;
    GridView* grid = gridView_;
    if (show) {
        grid->show();
        grid->raise();
        cameraBottomView_->raise();
    }
    grid->setGeometry(gridFrame(square).toAlignedRect());
    // The cast holds because the grid's only effect is the opacity effect given to it above.
    auto* effect = static_cast<QGraphicsOpacityEffect*>(grid->graphicsEffect());
    // Does nothing after a showing. After a hiding, the comparison makes sure that a grid already
    // dropped cannot clear a newer one or be deleted twice.
    auto finish = [this, grid, show] {
        // A hidden grid goes away; the next showing makes a new one.
        if (!show && gridView_ == grid) {
            gridView_ = nullptr;
            grid->deleteLater();
        }
    };
    if (!animated) {
        // A shown grid rests at 0.4, the same value at which the fade below ends.
        effect->setOpacity(show ? 0.4 : 0);
        finish();
        return;
    }
    // The fade is a child of the grid and its connection is bound to the screen, so neither goes
    // on after the object it works for is gone.
    auto* fade = new QPropertyAnimation(effect, "opacity", grid);
    fade->setDuration(kAnimationMs);
    fade->setEndValue(show ? 0.4 : 0.0);
    QObject::connect(fade, &QAbstractAnimation::finished, screen_, finish);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Moves the strip by one content width and keeps its size, so layOut must have sized it first. The
// tab stops change at once, without waiting for the slide to end.
void CameraScreenViews::slideToConfirm(bool show, bool animated) {
    const QRect to(show ? -content_->width() : 0, 0, cameraView_->width(), cameraView_->height());
    animateGeometry(cameraView_, to, animated ? kAnimationMs : 0);
    setTabStops(show);
}

// The half out of view still belongs to the window, so without this the Tab key would stop at
// buttons that cannot be seen.
void CameraScreenViews::setTabStops(bool confirming) {
    const std::array<QPushButton*, 3> capture{shutter_, dismiss_, flip_};
    const std::array<QPushButton*, 2> confirm{retake_, confirm_};
    // Lost focus (none in the window) comes back to the half in view, where Esc and Tab work.
    bool focusInHidden = QApplication::focusWidget() == nullptr && screen_->isActiveWindow();
    for (QPushButton* button : capture) {
        // Notes whether the half going out of view holds the focus, before its buttons stop
        // accepting it.
        focusInHidden |= confirming && button->hasFocus();
        button->setFocusPolicy(confirming ? Qt::NoFocus : Qt::StrongFocus);
    }
    for (QPushButton* button : confirm) {
        focusInHidden |= !confirming && button->hasFocus();
        button->setFocusPolicy(confirming ? Qt::StrongFocus : Qt::NoFocus);
    }
    // Comes after both loops, when the half in view accepts focus again. It goes to the confirm
    // button or the shutter; focus held by some other widget is left where it is.
    if (focusInHidden) (confirming ? confirm_ : shutter_)->setFocus(Qt::OtherFocusReason);
}

void CameraScreenViews::setFlashIcon(std::optional<FlashMode> mode) {
    // Remembered because each step of a turn draws the flash icon again from it.
    flashMode_ = mode;
    drawTurnedIcons();
}

void CameraScreenViews::drawTurnedIcons() {
    auto turned = [](const QString& name, double radians) {
        QImage image = ui::Artwork::tinted(cameraImage(name, QSize(kSmallButtonSide, kSmallButtonSide) * 2),
                                           ui::AppAppearance::defaultNeutralColor());
        // The angle is in radians and QTransform takes degrees: half of pi becomes 90. At zero the
        // image is not resampled and keeps its sharp edges.
        if (radians != 0) image = image.transformed(QTransform().rotate(radians * 180 / M_PI), Qt::SmoothTransformation);
        return QIcon(QPixmap::fromImage(image));
    };
    flash_->setIcon(turned(flashImageName(flashMode_), iconAngle_));
    // The flip icon adds its own half turn to the device's angle, so both can run at once: a
    // quarter turn of the device and half of the flip together give 180 degrees.
    flip_->setIcon(turned(QStringLiteral("cameraFlip"), iconAngle_ + flipTurn_));
}

void CameraScreenViews::turnIcons(std::optional<FlashMode> mode, int deviceOrientation) {
    // The screen stays upright on a phone; the flash and flip icons (and the zoom numbers) turn
    // with the device.
    flashMode_ = mode;
    // On a tablet the angle is left as it is, and only a changed flash mode shows.
    if (foundation::DeviceUtility::isIPad()) return drawTurnedIcons();
    // The start is the angle now drawn, which may lie midway through an earlier turn, so the icons
    // go on from there without a jump.
    const double from = iconAngle_, to = iconRotationForOrientation(deviceOrientation);
    // The earlier turn is stopped before a new one starts, so that two runs do not both write
    // iconAngle_.
    if (turnAnimation_) turnAnimation_->cancel();
    if (from == to) return drawTurnedIcons();
    turnAnimation_ = ui::ViewAnimation::run(screen_, 0.2, [this, from, to](double t) {
        iconAngle_ = ui::lerp(from, to, t);
        drawTurnedIcons();
    });
}

void CameraScreenViews::halfTurnFlipButton() {
    // Linear, and dropped at its end: the icon is back at its angle.
    if (flipAnimation_) flipAnimation_->cancel();
    flipAnimation_ = ui::ViewAnimation::run(
        screen_, 0.2, 0, ui::TimingCurves::curve(ui::TimingCurves::linear()),
        [this](double t) {
            // Runs from 0 to pi, added to whatever angle the device gives at that moment.
            flipTurn_ = t * M_PI;
            drawTurnedIcons();
        },
        [self = QPointer<QWidget>(screen_), this](bool) {
            // When the screen is gone, neither the angle nor the buttons are touched. The flag
            // passed in is ignored: whatever it says, the extra turn goes back to 0.
            if (!self) return;
            flipTurn_ = 0;
            drawTurnedIcons();
        });
}

void CameraScreenViews::setShutterPressed(bool pressed) {
    // The ring and the disc are separate widgets, so both get the same opacity to look like one
    // button.
    shutterAlpha_ = pressed ? 0.6 : 1;
    setOpacity(shutterEffect_, shutterAlpha_);
    setOpacity(tintEffect_, shutterAlpha_);
}

void CameraScreenViews::placeShutter() {
    // At scale 1.1 the side is 81.4, rounded to 81. The floor of 2 keeps a button with a border
    // radius of at least 1 when the scale comes near 0.
    const int side = std::max(2, static_cast<int>(std::lround(kShutterSide * shutterScale_)));
    // The style sheet is rebuilt only when the rounded side changes, since many animation steps
    // round to the same size and parsing a style for each would be wasted work.
    if (shutter_->width() != side) {
        shutter_->setStyleSheet(shutterStyle(ui::AppAppearance::defaultCameraButtonTintColor(), side));
        shutter_->resize(side, side);
    }
    // The corner is worked out from the centre on each call, so the ring grows evenly: in a width
    // of 400 a side of 81 stands at 160, 20. The disc keeps its size.
    const QPoint centre(cameraBackgroundView_->width() / 2, kBottomBarHeight / 2);
    shutter_->move(centre - QPoint(side / 2, side / 2));
}

void CameraScreenViews::setShutterScale(double scale) {
    // A spring still running would write its own scale over the one given here.
    if (shutterAnimation_) shutterAnimation_->cancel();
    shutterScale_ = scale;
    placeShutter();
}

// Two springs in a row: from the present scale up to 1.1, then back to 1. From 0.5, for example,
// the first passes 0.8 at its halfway value.
void CameraScreenViews::springShutter() {
    if (shutterAnimation_) shutterAnimation_->cancel();
    const double from = shutterScale_;
    QPointer<QWidget> self(screen_);
    shutterAnimation_ = ui::ViewAnimation::spring(
        screen_, 0.2, 0, 0.7, 1,
        [this, from](double t) {
            shutterScale_ = ui::lerp(from, 1.1, t);
            placeShutter();
        },
        [this, self](bool finished) {
            // The way back starts only if the first spring ran to its end. One cut short by
            // setShutterScale or by another springShutter must not start a second that would
            // compete with what replaced it.
            if (!self || !finished) return;
            shutterAnimation_ = ui::ViewAnimation::spring(screen_, 0.2, 0, 0.7, 1, [this](double t) {
                shutterScale_ = ui::lerp(1.1, 1, t);
                placeShutter();
            });
        });
}

// Without animation the duration is 0 but the path is the same, so the result still reaches the
// caller through the end of the run.
void CameraScreenViews::fadeInOverlay(bool animated, std::function<void(bool)> done) {
    if (overlayFade_) overlayFade_->cancel();
    // Made transparent before the run starts, so that the overlay is not seen at full strength for
    // a moment.
    setOpacity(overlayEffect_, 0);
    QPointer<QWidget> self(screen_);
    overlayFade_ = ui::ViewAnimation::run(
        screen_, animated ? 0.2 : 0, [this](double t) { setOpacity(overlayEffect_, t); },
        [self, done = std::move(done)](bool finished) {
            // The caller's function may be empty, and it is not called once the screen is gone, as
            // it may refer to things that went with it.
            if (self && done) done(finished);
        });
}

// Right at full opacity too: setOpacity then disables the effect, but the effect keeps the value
// 1.
double CameraScreenViews::overlayAlpha() const { return overlayEffect_->opacity(); }

void CameraScreenViews::showCameraGone() {
    failureLabel_->setText(ui::localized("The camera is no longer available."));
    // Set here because layOut passes over the label while it is hidden. The 20 points on either
    // side keep the wrapped text off the preview's edges.
    failureLabel_->setGeometry(preview_->rect().adjusted(20, 0, -20, 0));
    failureLabel_->show();
    // Brings the text above the overlay and the focus view, which share the preview as their
    // parent.
    failureLabel_->raise();
}

// The two are separate: enabled decides whether the ring takes clicks, lit only the disc's colour.
// The disc can thus keep its colour while the shutter refuses clicks.
void CameraScreenViews::setShutter(bool enabled, bool lit) {
    shutter_->setEnabled(enabled);
    tint_->setEnabled(lit);
}

}  // namespace library
