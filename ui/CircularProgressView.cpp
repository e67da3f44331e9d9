/*
 * Keeps the requested value, its clamped target and the value on screen apart, and paints the last
 * as a wedge clipped to a ring. setProgress moves the shown value directly or through a
 * ViewAnimation, and each step repaints a transparent child that calls back into paintRing. The
 * orientation turn and the indeterminate spin are separate angles whose sum goes to both the label
 * and the ring through turned(). Ring colours and relative thickness are plain fields read while
 * painting, so an assignment shows at the next repaint.
 */
#include "ui/CircularProgressView.h"

#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/Clock.h"
#include "ui/TextDisplay.h"

#include "foundation/AppConstants.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

// Lets mouse events through to the control beneath, since it covers the whole of it, and has no
// state of its own beyond the owner it paints for.
class CircularProgressRenderView : public QWidget {
public:
    explicit CircularProgressRenderView(CircularProgressView* owner) : QWidget(owner), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        owner_->paintRing(p);
    }

private:
    CircularProgressView* owner_;
};

namespace {
// Caps the drawn fraction just under one, so that the wedge of a full ring still sweeps slightly
// less than a whole turn.
const double kMaxProgress = 0.9999998807907104;
}  // namespace

// The label copies textColor when it is made, so the colours are set before setShowLabel. The
// render view does not exist at that point, which is why resizeEvent and redraw test it for null;
// being created after the label, it is stacked above it.
CircularProgressView::CircularProgressView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    circleColor = AppAppearance::defaultLightColor();
    circleColor.setAlphaF(0);
    textColor = AppAppearance::defaultLightColor();
    progressColor = AppAppearance::defaultTintColor();
    setShowLabel(true);
    renderView_ = new CircularProgressRenderView(this);
    renderView_->setGeometry(rect());
    renderView_->show();
    spin_ = new DisplayLink(
        [this] {
            // One turn takes two seconds: 0.5 s after the start the fraction is 0.25 and the angle
            // a quarter turn.
            spinAngle_ = std::fmod((MediaClock::now() - spinStart_) / 2.0, 1.0) * 2 * std::numbers::pi;
            turned();
        },
        this);
}

void CircularProgressView::redraw() {
    if (renderView_) renderView_->update();
}

void CircularProgressView::setShowProgress(bool show) {
    showRing_ = show;
    if (renderView_) renderView_->setVisible(show);
}

void CircularProgressView::turned() {
    // The label turns with the ring.
    if (label_) label_->setOuterRotation(rotation());
    redraw();
}

void CircularProgressView::setOrientation(int interfaceOrientation, bool animated) {
    if (foundation::DeviceUtility::isIPad()) return;
    const double to = foundation::AppConstants::angleForOrientation(interfaceOrientation);
    if (turn_) turn_->cancel();
    const double from = orientationAngle_;
    // The turn starts from whatever angle the cancelled one left, so a second rotation during the
    // first does not jump back. The angle is interpolated straight from one number to the other,
    // without choosing the shorter way round.
    turn_ = ViewAnimation::run(this, animated ? 0.2 : 0, [this, from, to](double t) {
        orientationAngle_ = lerp(from, to, t);
        turned();
    });
}

void CircularProgressView::setAllowFontShrinking(bool allow) {
    if (label_) label_->setAllowFontShrinking(allow);
}

// useVisualEffect must be set before this call, because it decides here whether the backdrop is
// installed and whether circleColor is cleared. Without it, circleColor keeps the caller's value.
void CircularProgressView::setProgressColor(const Background& color) {
    QColor clearLight = AppAppearance::defaultLightColor();
    clearLight.setAlphaF(0);
    QColor chosen = color.color;
    if (useVisualEffect && color.isVisualEffect()) {
        // The frosted backdrop shows only in the ring: its layer is cut away inside the hole.
        ViewBackground::set(this, color);
        chosen = AppAppearance::defaultLightColor();
        chosen.setAlphaF(0.2);
        circleColor = clearLight;
        if (QWidget* layer = ViewBackground::backgroundLayer(this)) {
            // With a width of 100 and relative thickness 0.4 the hole is 60 wide and starts at 20,
            // leaving a frosted band of 20 on either side.
            const int side = static_cast<int>(width() * (1 - relativeThickness));
            const QRect hole(width() / 2 - side / 2, height() / 2 - side / 2, side, side);
            // The control is round (its corners are cut at half its width), so is its frost.
            layer->setMask(QRegion(rect(), QRegion::Ellipse).subtracted(QRegion(hole, QRegion::Ellipse)));
        }
    } else if (useVisualEffect) {
        circleColor = clearLight;
    }
    progressColor = chosen;
    // A plain colour empties the list, otherwise the gradient of an earlier call would still win
    // in paintRing.
    progressGradient = color.isGradient() ? color.gradient : QList<QColor>();
    redraw();
}

double CircularProgressView::thickness() const { return relativeThickness * std::min(width(), height()) / 2.0; }

void CircularProgressView::setThickness(double points) {
    const double half = std::min(width(), height()) / 2.0;
    // The inverse of thickness(): 10 points on a control 100 across give 0.2. Before the control
    // has a size there is no radius to divide by, and the call changes nothing.
    if (half > 0) relativeThickness = points / half;
}

void CircularProgressView::setShowLabel(bool show) {
    if (!show) {
        // The QPointer becomes null by itself on deletion, and deleting a null label does nothing.
        delete label_.data();
        return;
    }
    if (label_) return;
    label_ = TextDisplayView::withHeaderOfSize(32, 28, this);
    label_->textSpacing = 6;
    label_->setHeaderColor(textColor);
    label_->setDetailColor(textColor);
    label_->setShowsDetailText(showProgressLabel_);
    label_->setOuterRotation(rotation());
    // Called for its geometry work alone; the handler does not read its event, so null is fine.
    resizeEvent(nullptr);
    label_->show();
}

void CircularProgressView::setShowProgressLabel(bool show) {
    showProgressLabel_ = show;
    if (label_) label_->setShowsDetailText(show);
}

void CircularProgressView::setDisplayText(const QString& text, const QString& detail, bool hasDetail) {
    if (!label_) return;
    // In percentage mode the header belongs to setProgress, so the text goes to the detail line
    // and the other two arguments are not used.
    if (showProgressLabel_) {
        label_->setDetailText(text);
        return;
    }
    label_->setShowsDetailText(hasDetail);
    if (hasDetail) label_->setDetailText(detail);
    label_->setHeaderText(text);
}

void CircularProgressView::resizeEvent(QResizeEvent*) {
    if (renderView_) renderView_->setGeometry(rect());
    if (!label_) return;
    // The label gets the box around the hole: 60 by 60 at (20, 20) for a control of 100 by 100 and
    // thickness 0.4.
    const double f = 1 - relativeThickness;
    const QSizeF size(width() * f, height() * f);
    label_->setGeometry(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size).toRect());
}

void CircularProgressView::setProgress(double value, bool animated, std::function<void(bool)> completion) {
    progress_ = value;
    const double v = std::clamp(value, 0.0, 1.0);
    // Compares with the last target, not the value on screen. Repeating a target therefore leaves
    // a running animation or spin alone, and completion is not called.
    if (ring_ == v) return;
    if (label_ && showProgressLabel_) label_->setHeaderText(QString::number(v * 100, 'f', 0) + QLatin1Char('%'));
    if (animation_) animation_->cancel();
    if (animated) {
        const double from = static_cast<float>(shown_);
        // The duration equals the distance in seconds: from 0.25 to 0.75 takes half a second.
        animation_ = ViewAnimation::run(this, std::fabs(from - v), 0, TimingCurves::defaultCurve(),
                                        [this, from, v](double t) {
                                            shown_ = lerp(from, v, t);
                                            redraw();
                                        },
                                        [completion](bool) {
                                            if (completion) completion(true);
                                        });
    } else {
        shown_ = v;
        redraw();
    }
    // A real value stops the spin (the flag stays).
    spinning_ = false;
    spinAngle_ = 0;
    spin_->stop();
    turned();
    // Already holds the target while shown_ is still on its way there.
    ring_ = v;
}

void CircularProgressView::setIndeterminate(bool on) {
    if (on == indeterminate_) return;
    indeterminate_ = on;
    if (on) {
        // Must come before the spin starts, because setProgress stops a spin when the target
        // changes.
        setProgress(0.5);
        spinning_ = true;
        spinStart_ = MediaClock::now();
        spin_->start();
    } else {
        setProgress(0);
        // Repeats what setProgress does at its end, since that returns early when the target is
        // already 0 and would leave the spin running.
        spinning_ = false;
        spinAngle_ = 0;
        spin_->stop();
        turned();
    }
}

void CircularProgressView::paintRing(QPainter& p) {
    if (!showRing_) return;
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const QPointF c(w / 2, h / 2);
    const double r = std::min(w, h) / 2;
    const double t = relativeThickness;
    if (rotation() != 0) {
        p.translate(c);
        p.rotate(rotation() * 180 / std::numbers::pi);
        p.translate(-c);
    }
    // Combined in front of the rotation, so the drawing is mirrored top to bottom first and turned
    // afterwards: with a height of 100, y 10 becomes 90.
    if (inverted) p.setTransform(QTransform(1, 0, 0, -1, 0, h), true);
    QPainterPath ring;
    // Odd-even filling makes the inner ellipse a hole. At thickness 1 no inner ellipse is added
    // and the clip is a full disc.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(c, r, r);
    if (t < 1) {
        const double hole = r * (1 - t);
        if (hole > 0) ring.addEllipse(c, hole, hole);
    }
    p.setClipPath(ring);
    p.setPen(Qt::NoPen);
    p.fillRect(rect(), circleColor);
    const double pr = std::min(shown_, kMaxProgress);
    if (pr > 0) {
        // Screen angles grow clockwise; Qt's arcs count counter-clockwise.
        const double e = static_cast<float>(clockwise ? -std::numbers::pi / 2 + 2 * std::numbers::pi * pr
                                                      : 3 * std::numbers::pi / 2 - 2 * std::numbers::pi * pr);
        // For a clockwise quarter, e is 0, the point at three o'clock, and the sweep is half pi,
        // which arcTo receives as -90 degrees. Both angles are meant before mirroring and
        // rotation.
        const double sweep = clockwise ? 2 * std::numbers::pi * pr : -2 * std::numbers::pi * pr;
        QPainterPath wedge;
        wedge.moveTo(c);
        wedge.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -270, -sweep * 180 / std::numbers::pi);
        wedge.closeSubpath();
        const bool gradient = useGradient || !progressGradient.isEmpty();
        QColor fill = progressColor;
        if (gradient) {
            QConicalGradient conic(c, 90);
            QList<QColor> colors = progressGradient;
            // Without given colours useGradient draws a hue circle in seven stops; fmod brings the
            // last back to hue 0, so both ends have the same red.
            if (colors.isEmpty())
                for (int i = 0; i <= 6; ++i) colors.push_back(QColor::fromHsvF(std::fmod(i / 6.0, 1.0), 1, 1));
            // Spreads the stops evenly: three colours sit at 0, 0.5 and 1. A single colour is
            // placed at 0 to avoid dividing by zero.
            for (qsizetype i = 0; i < colors.size(); ++i)
                conic.setColorAt(colors.size() > 1 ? static_cast<double>(i) / (colors.size() - 1) : 0, colors[i]);
            p.save();
            // Narrows the ring clip to the wedge; the restore below brings the ring clip back for
            // the round ends.
            p.setClipPath(wedge, Qt::IntersectClip);
            p.fillRect(rect(), conic);
            p.restore();
            fill = circleColor;
        } else {
            p.setBrush(progressColor);
            p.drawPath(wedge);
        }
        if (roundedCorners) {
            // The ends are circles as wide as the band, centred on its middle. With r 50 and t 0.4
            // they are 20 across on a radius of 40, so a clockwise quarter ends at (90, 50). The
            // second formula takes (r, r) as the centre, which fits a square control.
            const double d = r * t;
            p.setBrush(fill);
            p.drawEllipse(QRectF(w / 2 - d / 2, 0, d, d));
            p.drawEllipse(QRectF(r * (1 + (1 - t / 2) * std::cos(e)) - d / 2, r * (1 + (1 - t / 2) * std::sin(e)) - d / 2,
                                 d, d));
        }
    }
}

}  // namespace ui
