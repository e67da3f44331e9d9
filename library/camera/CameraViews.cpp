/*
 * Draws the camera screen's icons and paints the widgets laid over the live picture: the grid, the
 * focus squares with their exposure scale, and the zoom badge. FocusViewController holds two
 * indicators, point_ for a tap and auto_ for automatic focus, and moves each through present,
 * pulse, fade and removal with animations and two timers. Its animation steps only change numbers
 * in the indicator and ask for a repaint; paintEvent turns them into squares. The exposure scale
 * is a child widget that follows point_ in place and alpha. FocusViewIndicator forwards the focus
 * part's calls to that controller.
 */
#include "library/camera/CameraViews.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "library/camera/CameraGeometry.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/Artwork.h"

namespace library {

// Draws the icon in white on a transparent ground, so that it can be tinted afterwards.
// Coordinates are fractions of the size, which lets one drawing serve any size; shapes that must
// keep their proportions use s, the shorter side. An unknown name gives a null image, so a new
// icon needs its own branch here.
QImage cameraImage(const QString& name, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height(), s = std::min(w, h);
    const QPointF c(w / 2, h / 2);
    // The line grows with the icon but never gets thinner than 1.5: a side of 28 gives 2, while a
    // side of 14 would give 1 and is raised to 1.5.
    QPen pen(Qt::white, std::max(1.5, s / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The bolt's outline is given in units of k around its centre `at`, so the same shape can be
    // moved and scaled.
    auto bolt = [&](QPointF at, double k) {
        QPainterPath path;
        path.moveTo(at + QPointF(0.08, -0.42) * k);
        path.lineTo(at + QPointF(-0.2, 0.05) * k);
        path.lineTo(at + QPointF(0.0, 0.05) * k);
        path.lineTo(at + QPointF(-0.08, 0.42) * k);
        path.lineTo(at + QPointF(0.2, -0.05) * k);
        path.lineTo(at + QPointF(0.0, -0.05) * k);
        path.closeSubpath();
        p.drawPath(path);
    };
    if (name.startsWith(QLatin1String("cameraFlash"))) {
        const bool off = name == QLatin1String("cameraFlashOff"), autoMode = name == QLatin1String("cameraFlashAuto");
        // The automatic mode shifts the bolt left by 15% of the side to make room for the letter
        // at the lower right.
        bolt(autoMode ? c - QPointF(s * 0.15, 0) : c, s);
        if (off) p.drawLine(QPointF(w * 0.22, h * 0.2), QPointF(w * 0.78, h * 0.8));
        if (autoMode) {
            QFont font = p.font();
            font.setPixelSize(static_cast<int>(s * 0.38));
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(w * 0.5, h * 0.45, w * 0.5, h * 0.5), Qt::AlignCenter, QStringLiteral("A"));
        }
    } else if (name == QLatin1String("cameraFlip")) {
        p.drawRoundedRect(QRectF(w * 0.12, h * 0.3, w * 0.76, h * 0.5), s * 0.08, s * 0.08);
        p.drawRect(QRectF(w * 0.38, h * 0.2, w * 0.24, h * 0.1));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock,
        // hence the factor 16: this arc starts at 30 degrees and spans 240.
        p.drawArc(QRectF(c.x() - s * 0.16, c.y() - s * 0.11, s * 0.32, s * 0.32), 30 * 16, 240 * 16);
        p.drawLine(c + QPointF(s * 0.14, -s * 0.02), c + QPointF(s * 0.2, s * 0.08));
    } else if (name == QLatin1String("cameraAspectRatio1x1")) {
        p.drawRect(QRectF(c.x() - s * 0.3, c.y() - s * 0.3, s * 0.6, s * 0.6));
    } else if (name == QLatin1String("cameraAspectRatio4x3")) {
        p.drawRect(QRectF(c.x() - s * 0.3, c.y() - s * 0.4, s * 0.6, s * 0.8));
    } else if (name == QLatin1String("cameraGrid")) {
        const QRectF r(c.x() - s * 0.36, c.y() - s * 0.36, s * 0.72, s * 0.72);
        p.drawRect(r);
        for (double f : {1.0 / 3, 2.0 / 3}) {
            p.drawLine(QPointF(r.left() + r.width() * f, r.top()), QPointF(r.left() + r.width() * f, r.bottom()));
            p.drawLine(QPointF(r.left(), r.top() + r.height() * f), QPointF(r.right(), r.top() + r.height() * f));
        }
    } else if (name == QLatin1String("cameraClose")) {
        p.drawLine(QPointF(w * 0.28, h * 0.28), QPointF(w * 0.72, h * 0.72));
        p.drawLine(QPointF(w * 0.72, h * 0.28), QPointF(w * 0.28, h * 0.72));
    } else if (name == QLatin1String("cameraRetake")) {
        p.drawArc(QRectF(w * 0.22, h * 0.22, w * 0.56, h * 0.56), 60 * 16, 290 * 16);
        p.drawLine(QPointF(w * 0.64, h * 0.2), QPointF(w * 0.66, h * 0.34));
        p.drawLine(QPointF(w * 0.66, h * 0.34), QPointF(w * 0.52, h * 0.36));
    } else if (name == QLatin1String("cameraConfirm")) {
        p.drawLine(QPointF(w * 0.22, h * 0.52), QPointF(w * 0.42, h * 0.72));
        p.drawLine(QPointF(w * 0.42, h * 0.72), QPointF(w * 0.8, h * 0.3));
    } else if (name == QLatin1String("cameraExposure")) {
        p.setBrush(Qt::white);
        p.drawEllipse(c, s * 0.2, s * 0.2);
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * s * 0.3, c + QPointF(std::cos(a), std::sin(a)) * s * 0.45);
        }
    } else {
        return {};
    }
    return image;
}

// ---- grid ----

GridView::GridView(QWidget* parent) : QWidget(parent) {
    // The grid covers the picture, so mouse events must pass through it to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

// Takes only the size from `rect` and draws from the painter's origin, which fits the callers
// here, as they pass the widget's own rect at (0, 0).
void GridView::drawGrid(const QRectF& rect, QPainter& painter) const {
    const GridLines lines = gridLines(rect.size());
    const double w = rect.width(), h = rect.height();
    painter.drawLine(QPointF(lines.x1, 0), QPointF(lines.x1, h));
    painter.drawLine(QPointF(0, lines.y1), QPointF(w, lines.y1));
    painter.drawLine(QPointF(lines.x2, 0), QPointF(lines.x2, h));
    painter.drawLine(QPointF(0, lines.y2), QPointF(w, lines.y2));
}

void GridView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The wider background lines go first. The foreground line, 1 wide, then covers the middle of
    // the 3, leaving an edge of 1 on either side that keeps the grid visible on a picture of a
    // similar colour.
    if (gridBackgroundColor) {
        painter.setPen(QPen(*gridBackgroundColor, 3));
        drawGrid(QRectF(rect()), painter);
    }
    painter.setPen(QPen(gridForegroundColor, 1));
    drawGrid(QRectF(rect()), painter);
}

// ---- exposure scale ----

ExposureView::ExposureView(QWidget* parent) : QWidget(parent) {
    resize(25, 76);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor ExposureView::exposureViewColor() { return ui::AppAppearance::defaultCameraButtonTintColor(); }

void ExposureView::setValue(double value, bool) {
    // What is stored is the position on the scale, worked out with the midpoint held at this
    // moment, so the midpoint has to be set before the value.
    value_ = exposureScalePosition(value, midpoint_);
    update();
}

void ExposureView::setShowValueLines(bool show, bool animated) {
    showLines_ = show;
    // A running fade is cancelled and the new one starts from the alpha reached so far, so quick
    // changes between on and off do not make the lines jump.
    if (linesFade_) linesFade_->cancel();
    const double from = linesAlpha_, to = show ? 1 : 0;
    QPointer<ExposureView> self(this);
    linesFade_ = ui::ViewAnimation::run(this, animated ? 0.2 : 0, [self, from, to](double t) {
        if (!self) return;
        self->linesAlpha_ = ui::lerp(from, to, t);
        self->update();
    });
}

void ExposureView::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

// Maps the position to the mark's centre, with 1 at the top and 0 at the bottom, keeping half a
// mark free at each end. At the height of 76 the travel is 51: 1 gives y = 12.5, 0.5 gives 38 and
// 0 gives 63.5.
QPointF ExposureView::markCenter() const {
    const double a = 12.5;  // half the mark's height
    return QPointF(width() / 2.0 + 1, a + (1 - value_) * (height() - 2 * a));
}

void ExposureView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    const QPointF mark = markCenter();
    const double a = 12.5, x = width() / 2.0;
    if (linesAlpha_ > 0) {
        QColor line = exposureViewColor();
        line.setAlphaF(static_cast<float>(linesAlpha_));
        // The line is broken around the mark with a gap of 4. With the mark at 38 the pieces run
        // from 0 to 21.5 and from 54.5 to 76; with the mark at the top, `upper` is -4 and that
        // piece is left out.
        const double upper = mark.y() - a - 4, lower = mark.y() + a + 4;
        if (upper > 0) p.fillRect(QRectF(x - 1, 0, 2, upper), line);
        if (lower < height()) p.fillRect(QRectF(x - 1, lower, 2, height() - lower), line);
    }
    // The sun grows with the exposure: position 0 gives a scale of 0.85, 0.5 gives 1 and 1 gives
    // 1.15, so its side runs from 21.25 to 28.75.
    const double scale = 1 + 0.3 * (value_ - 0.5);
    const double side = 25 * scale;
    const QImage sun = ui::Artwork::tinted(cameraImage(QStringLiteral("cameraExposure"), QSize(25, 25)), exposureViewColor());
    p.drawImage(QRectF(mark.x() - side / 2, mark.y() - side / 2, side, side), sun);
}

// ---- focus indicators ----

FocusViewController::FocusViewController(QWidget* parent) : QWidget(parent) {
    // The indicators lie over the picture and must not take the taps meant for it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    exposure_ = new ExposureView(this);
    exposure_->hide();
    for (Indicator* indicator : {&point_, &auto_}) {
        // A scale pulse to 0.9 over 0.3 s and back, without end.
        indicator->pulsing = new QVariantAnimation(this);
        indicator->pulsing->setStartValue(0.0);
        indicator->pulsing->setEndValue(1.0);
        indicator->pulsing->setDuration(600);
        indicator->pulsing->setLoopCount(-1);
        connect(indicator->pulsing, &QVariantAnimation::valueChanged, this, [this, indicator](const QVariant& value) {
            // Folds the running value into a dip: 0 gives 1, 0.5 gives 0.9 and 1 gives 1 again.
            // Start and end agree, so the endless loop has no visible seam.
            indicator->pulse = 1 - 0.1 * (1 - std::abs(2 * value.toDouble() - 1));
            update();
        });
    }
    // Both timers fire once per start; starting one that is already running begins its wait again.
    dimTimer_.setSingleShot(true);
    QObject::connect(&dimTimer_, &QTimer::timeout, this, [this] { dimPointFocusView(); });
    dismissTimer_.setSingleShot(true);
    QObject::connect(&dismissTimer_, &QTimer::timeout, this, [this] { dismissPointFocusView(); });
}

void FocusViewController::setAlpha(Indicator& indicator, double alpha) {
    indicator.alpha = alpha;
    // The exposure scale stands on the tap indicator and takes its alpha.
    if (&indicator == &point_) exposure_->setOpacity(alpha);
    update();
}

// Brings the indicator to rest at its normal pulse size. Alpha and `grow` stay where the animation
// left them, so the caller has to set or fade them.
void FocusViewController::stopAnimations(Indicator& indicator) {
    if (indicator.animation) indicator.animation->cancel();
    indicator.pulsing->stop();
    indicator.pulse = 1;
}

void FocusViewController::present(Indicator& indicator, QPointF point) {
    // It grows in from 1.6 times its size while it fades in, then pulses.
    stopAnimations(indicator);
    indicator.centre = point;
    // `shown` says that the indicator is wanted, `drawn` that it is still painted. They part
    // during a fade-out, when `shown` is already false and `drawn` stays true until the end.
    indicator.shown = indicator.drawn = true;
    setAlpha(indicator, 0);
    indicator.grow = 1.6;
    // The indicators are members of this object, so the plain pointer is good for as long as
    // `self` is not null.
    Indicator* target = &indicator;
    QPointer<FocusViewController> self(this);
    indicator.animation = ui::ViewAnimation::run(
        this, 0.2,
        [self, target](double t) {
            if (!self) return;
            target->grow = ui::lerp(1.6, 1, t);
            self->setAlpha(*target, t);
        },
        [self, target](bool finished) {
            // The pulse begins only after a full grow-in; one cut short by another animation must
            // not start it.
            if (self && finished && target->drawn) target->pulsing->start();
        });
}

void FocusViewController::dismiss(Indicator& indicator, bool animated) {
    // Cleared at once, even for an animated dismissal, so that code asking for the indicator
    // during the fade treats it as gone.
    indicator.shown = false;
    if (!indicator.drawn) return;
    Indicator* target = &indicator;
    // The final clean-up, shared by both ways out. It may capture `this` because fadeTo checks its
    // QPointer before running it.
    auto removed = [this, target] {
        stopAnimations(*target);
        target->drawn = false;
        target->grow = 1;
        if (target == &point_) exposure_->hide();
        update();
    };
    if (!animated) {
        stopAnimations(indicator);
        setAlpha(indicator, 0);
        removed();
        return;
    }
    // The pulse goes on while it fades out.
    fadeTo(indicator, 0, removed);
}

// Fades from the present alpha, so it can take over from an unfinished fade without a jump. It
// leaves the pulse running; callers that want a still indicator call stopAnimations first. `done`
// is run only by a fade that finished, so an interrupted fade-out does not remove an indicator
// that has been presented anew.
void FocusViewController::fadeTo(Indicator& indicator, double alpha, std::function<void()> done) {
    if (indicator.animation) indicator.animation->cancel();
    // A present cut short leaves the indicator at its own size.
    indicator.grow = 1;
    const double from = indicator.alpha;
    Indicator* target = &indicator;
    QPointer<FocusViewController> self(this);
    indicator.animation = ui::ViewAnimation::run(
        this, 0.2, [self, target, from, alpha](double t) {
            if (self) self->setAlpha(*target, ui::lerp(from, alpha, t));
        },
        [self, done = std::move(done)](bool finished) {
            if (self && finished && done) done();
        });
}

// The order matters: present sets the centre that placeExposureView reads, and sets the alpha to
// 0, which also reaches the scale. Showing the scale last therefore keeps it from appearing at its
// old place or opacity.
void FocusViewController::presentPointFocusView(QPointF point) {
    exposure_->setValue(0.5);
    exposure_->setShowValueLines(false);
    exposureRight_ = library::exposureViewIsAtRight(point, indicatorSize(), QSizeF(size()), orientation_);
    present(point_, point);
    placeExposureView();
    exposure_->show();
}

void FocusViewController::presentAutoFocusView(QPointF point) {
    // The tap indicator fades out while the automatic one grows in. The dismissal comes first and,
    // as point_ is shown, picks point_; it also stops the timers that belonged to the tap.
    if (point_.shown) dismissFocusView(true);
    present(auto_, point);
}

void FocusViewController::setExposureViewFrameIsAtRight(bool right) {
    exposureRight_ = right;
    placeExposureView();
}

void FocusViewController::placeExposureView() {
    const QSizeF i = indicatorSize();
    const double sw = exposure_->width();
    // The scale's centre, measured from the indicator's left edge, leaves a gap of 4 on either
    // side. For a scale 25 wide that is -16.5 on the left, or the indicator's width plus 16.5 on
    // the right.
    const double cx = exposureRight_ ? i.width() + 4 + sw / 2 : -4 - sw / 2;
    const QPointF topLeft = point_.centre - QPointF(i.width() / 2, i.height() / 2);
    const QPointF centre = topLeft + QPointF(cx, i.height() / 2);
    exposure_->move(static_cast<int>(std::lround(centre.x() - sw / 2)),
                    static_cast<int>(std::lround(centre.y() - exposure_->height() / 2.0)));
}

void FocusViewController::dismissPointFocusView() {
    // With exposure adjustment in use the indicator stays, dimmed, so that the exposure can still
    // be changed; otherwise it goes.
    if (useExposureAdjustment())
        dimPointFocusView();
    else
        dismissFocusView(true);
}

void FocusViewController::dismissPointFocusViewAfterDelay(double seconds) {
    // QTimer takes whole milliseconds: 1.5 seconds becomes 1500. A second call replaces the wait
    // in progress.
    dismissTimer_.start(static_cast<int>(seconds * 1000));
}

void FocusViewController::dismissFocusView(bool animated) {
    // Pending timeouts are dropped first, or one could dim or dismiss an indicator presented
    // later.
    dimTimer_.stop();
    dismissTimer_.stop();
    // One indicator goes per call: the tap's if it is shown, otherwise the automatic one, where
    // dismiss does nothing if it is not drawn.
    if (point_.shown)
        dismiss(point_, animated);
    else
        dismiss(auto_, animated);
}

void FocusViewController::dimPointFocusView() {
    stopAnimations(point_);
    if (!point_.shown) return;
    exposure_->setShowValueLines(false, true);
    // Dimmed to 0.2 but still `shown`, which is what lets undimPointFocusView bring it back.
    fadeTo(point_, 0.2);
}

void FocusViewController::undimPointFocusView() {
    stopAnimations(point_);
    if (!point_.shown) return;
    exposure_->setShowValueLines(true, true);
    fadeTo(point_, 1);
    // Each undimming begins the 1.5 seconds again, so during a run of exposure changes the
    // indicator stays lit and dims 1.5 seconds after the last one.
    dimTimer_.start(1500);
}

void FocusViewController::setExposureViewValue(double value) {
    exposure_->setValue(value, true);
    undimPointFocusView();
}

void FocusViewController::setExposureViewMidpointValue(double midpoint) {
    exposure_->setMidpointValue(midpoint);
    undimPointFocusView();
}

void FocusViewController::resetExposureViewMidpointAndValue() {
    // The midpoint goes first because setValue uses it. Unlike the two setters above, this does
    // not light the indicator up.
    exposure_->setMidpointValue(0.5);
    exposure_->setValue(0.5);
}

void FocusViewController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = ui::AppAppearance::defaultCameraButtonTintColor();
    // Draws one indicator about its centre; the side passed in already includes the growing and
    // pulsing scale.
    auto square = [&](QPointF centre, double side, double alpha) {
        QColor colour = tint;
        colour.setAlphaF(static_cast<float>(alpha));
        p.setPen(QPen(colour, 1.5));
        p.setBrush(Qt::NoBrush);
        const QRectF r(centre.x() - side / 2, centre.y() - side / 2, side, side);
        p.drawRect(r);
        // Small ticks at the middle of each side.
        const double t = side * 0.1;
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.top() + t));
        p.drawLine(QPointF(r.center().x(), r.bottom()), QPointF(r.center().x(), r.bottom() - t));
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.left() + t, r.center().y()));
        p.drawLine(QPointF(r.right(), r.center().y()), QPointF(r.right() - t, r.center().y()));
    };
    if (point_.drawn) square(point_.centre, indicatorSize().width() * pointFocusScale(), point_.alpha);
    // The automatic indicator is drawn 1.6 times as wide as the tap's.
    if (auto_.drawn) square(auto_.centre, indicatorSize().width() * 1.6 * autoFocusScale(), auto_.alpha);
}

// ---- zoom badge ----

CameraZoomView::CameraZoomView(QWidget* parent) : QWidget(parent) { resize(36, 36); }

void CameraZoomView::setZoomScale(double scale) {
    text_ = zoomBadgeText(scale);
    update();
}

void CameraZoomView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor back = ui::AppAppearance::defaultCameraBackgroundColor();
    back.setAlphaF(0.7f);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawEllipse(QRectF(rect()));
    p.setPen(ui::AppAppearance::defaultForegroundColor());
    p.setFont(ui::AppAppearance::defaultBoldFontOfSize(14));
    p.drawText(rect(), Qt::AlignCenter, text_);
}

// Gives the pointer's place as a fraction of the parent's width: x = 100 in a parent 400 wide
// gives 0.25. Measuring in the parent lets a drag run beyond the small badge. The result is not
// clamped, so it falls below 0 or above 1 outside the parent; a width of 0 gives 0.
double CameraZoomView::positionFor(QPointF global) const {
    const QWidget* reference = parentWidget() ? parentWidget() : this;
    const QPointF local = reference->mapFromGlobal(global);
    return reference->width() > 0 ? local.x() / reference->width() : 0.0;
}

void CameraZoomView::mousePressEvent(QMouseEvent* event) {
    // The start is kept in global coordinates, so the distance measured in mouseMoveEvent does not
    // depend on where the badge stands.
    pressed_ = event->globalPosition();
    dragging_ = false;
}

void CameraZoomView::mouseMoveEvent(QMouseEvent* event) {
    const double u = positionFor(event->globalPosition());
    if (!dragging_) {
        // A small tremble still counts as a tap: a move by (2, 1) has length 3 and is ignored, (2,
        // 2) has 4 and starts the drag. From then on the distance is no longer tested, even if the
        // pointer returns to the start.
        if ((event->globalPosition() - pressed_).manhattanLength() < 4) return;
        dragging_ = true;
        if (zoomTranslationWillBegin) zoomTranslationWillBegin(u);
    }
    // The move that starts a drag reports twice, first the beginning and then the position, with
    // the same u.
    if (zoomTranslation) zoomTranslation(u);
}

void CameraZoomView::mouseReleaseEvent(QMouseEvent* event) {
    // A press ends either as a drag, with one last position sent, or as a tap, never as both.
    if (dragging_) {
        if (zoomTranslation) zoomTranslation(positionFor(event->globalPosition()));
    } else if (zoomViewTappedBlock) {
        zoomViewTappedBlock(0);
    }
    dragging_ = false;
}

// ---- the focus part's indicator ----

void FocusViewIndicator::presentPointFocusView(media::Point point) {
    // Converts the focus part's point to Qt's. As in the forwarding methods below, the call is
    // dropped when view_ is null.
    if (view_) view_->presentPointFocusView(QPointF(point.x, point.y));
}

void FocusViewIndicator::presentAutoFocusView(media::Point point) {
    if (view_) view_->presentAutoFocusView(QPointF(point.x, point.y));
}

void FocusViewIndicator::dismissFocusView(bool animated) {
    if (view_) view_->dismissFocusView(animated);
}

void FocusViewIndicator::dismissPointFocusView() {
    if (view_) view_->dismissPointFocusView();
}

void FocusViewIndicator::dismissPointFocusViewAfterDelay(double seconds) {
    if (view_) view_->dismissPointFocusViewAfterDelay(seconds);
}

void FocusViewIndicator::setExposureViewValue(double value) {
    if (view_) view_->setExposureViewValue(value);
}

void FocusViewIndicator::setExposureViewMidpointValue(double value) {
    if (view_) view_->setExposureViewMidpointValue(value);
}

void FocusViewIndicator::resetExposureViewMidpointAndValue() {
    if (view_) view_->resetExposureViewMidpointAndValue();
}

}  // namespace library
