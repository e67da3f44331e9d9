/*
 * Draws a wave as a line or as mirrored bars, lets the user drag or key a value between 0 and 1
 * across it, and can run it as a progress animation. The beat is a separate child object attached
 * to a view; the static functions find it by object name, and the wave asks for its current scale
 * each time it paints. Mouse and arrow keys feed the same begin, move and end steps, so the value
 * callbacks arrive in the same order for both. Progress runs either live, stepping amplitude and
 * phase on a timer, or from frames rendered beforehand, and the two modes have separate timers.
 */
#include "app/screens/WaveView.h"

#include "foundation/LogUtility.h"
#include "ui/AppAppearance.h"
#include "ui/ButtonView.h"
#include "ui/Clock.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

// The first name finds a view's pulse again and the second holds its rate as a dynamic property,
// so no table from views to pulses is needed.
constexpr char kPulseName[] = "kWaveViewAnimationKey";
constexpr char kRateProperty[] = "kWaveViewAnimationRate";
constexpr double kProgressAmplitude = 33.825001;
constexpr double kProgressPhase = -1.507964;
constexpr double kProgressFrequency = 0.057678;
constexpr int kProgressFrames = 240;
constexpr double kProgressDuration = 8.0;

// Draws a view stretched vertically about its centre.
class PulseEffect : public QGraphicsEffect {
public:
    void setScaleY(double scale) {
        if (scale == scale_) return;
        scale_ = scale;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        if (scale_ == 1) return drawSource(painter);
        // The view is drawn into a picture first: a widget draws itself straight onto the device,
        // past the painter's transform.
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::DeviceCoordinates, &offset);
        if (picture.isNull()) return;
        // The logical size is used because on a high-density screen the pixmap holds more pixels
        // than the area it covers.
        const QPointF centre = QRectF(QPointF(offset), picture.deviceIndependentSize()).center();
        painter->save();
        // The picture and its offset are already in device coordinates; with the painter's
        // transform still in place the position would be applied twice.
        painter->setWorldTransform(QTransform());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(centre);
        // With the offset at y 10 and a height of 40 the centre is 30, so a scale of 1.1 draws
        // from 8 to 52.
        painter->scale(1, scale_);
        painter->translate(-centre);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    double scale_ = 1;
};

// The pulse on one view: a vertical scale going linearly from `from` to `to` and back over
// `duration` seconds each way, at the view's rate (a rate of 0 freezes it where it is). It moves
// on the animation clock.
class WavePulse : public QObject {
public:
    // The view is the parent, so the pulse dies with it and the bare view pointer stays valid for
    // the pulse's lifetime.
    WavePulse(QWidget* view, double duration, double from, double to)
        : QObject(view), view_(view), duration_(duration), from_(from), to_(to), link_([this] { step(); }, this) {
        setObjectName(QLatin1String(kPulseName));
        // A button draws the beat itself; a carousel sways on its own and is not redrawn for it.
        if (dynamic_cast<ui::ButtonView*>(view) != nullptr && !view->graphicsEffect()) {
            // The view owns the effect and may delete it when another is set, hence the QPointer.
            // A view that already has an effect keeps it and gets none from here.
            effect_ = new PulseEffect;
            view->setGraphicsEffect(effect_);
        }
        last_ = ui::MediaClock::now();
        link_.start();
    }
    // The phase counts one-way runs, so 2 is a full beat. From 1.0 to 1.1, a phase of 0.5 gives
    // 1.05 on the way up, 1 gives 1.1, and 1.5 gives 1.05 on the way back.
    double scale() const {
        const double p = std::fmod(phase_, 2.0);
        const double t = p < 1 ? p : 2 - p;
        return from_ + (to_ - from_) * t;
    }
    // Takes the view's effect off (the pulse is removed while the view lives on).
    void removeEffect() {
        if (effect_ && view_->graphicsEffect() == effect_) view_->setGraphicsEffect(nullptr);
    }

private:
    void step() {
        const double now = ui::MediaClock::now();
        const double elapsed = std::max(0.0, now - last_);
        // The time is moved on even at rate 0; otherwise the whole pause would be added at once
        // when the rate rises again.
        last_ = now;
        // Read at each step, so a new rate acts on a running pulse without a jump in its phase. A
        // view without the property runs at rate 1.
        const QVariant rate = view_->property(kRateProperty);
        const double r = rate.isValid() ? rate.toDouble() : 1.0;
        if (duration_ > 0 && r > 0) {
            phase_ += elapsed * r / duration_;
            // Only a wave and a button draw with the pulse's scale: any other view (a carousel that
            // sways on its own) would be repainted unchanged sixty times a second.
            if (effect_) effect_->setScaleY(scale());
            if (dynamic_cast<WaveRenderView*>(view_) != nullptr) view_->update();
        }
    }
    QWidget* view_;
    double duration_, from_, to_;
    double phase_ = 0, last_ = 0;
    QPointer<PulseEffect> effect_;
    // Declared last, so it is destroyed first, while the fields that step() uses still exist.
    ui::DisplayLink link_;
};

// WavePulse has no meta-object of its own, so the search matches any direct QObject child with
// this name; no other child may use it. Searching direct children only keeps a pulse on a nested
// view from being taken for this view's.
WavePulse* pulseOf(const QWidget* view) {
    if (!view) return nullptr;
    return view->findChild<WavePulse*>(QLatin1String(kPulseName), Qt::FindDirectChildrenOnly);
}

// Which way the progress form's amplitude moves: shared by every wave of the process.
bool gProgressRising = true;

}  // namespace

WaveRenderView::WaveRenderView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    QColor base = ui::AppAppearance::colorWithHex("5e52b3");
    const QColor white = ui::AppAppearance::defaultForegroundColor();
    // Each channel goes a quarter of the way to the foreground colour: 0.4 towards 1.0 becomes
    // 0.55.
    waveColor = QColor::fromRgbF(base.redF() + (white.redF() - base.redF()) * 0.25,
                                 base.greenF() + (white.greenF() - base.greenF()) * 0.25,
                                 base.blueF() + (white.blueF() - base.blueF()) * 0.25);
}

// Gives the offset from the centre line, positive downwards. The alternative curve adds odd
// harmonics that steepen the crossings and flatten the crests while the height stays nearly the
// same: at a quarter turn the sum is about 0.9987.
double WaveRenderView::yForStep(double x) const {
    const double angle = x * frequency + phase;
    double y = std::sin(angle);
    if (useAlternativeCurvature)
        y = 1.05602 * std::sin(angle) + 0.0640773 * std::sin(3 * angle) + 0.00672059 * std::sin(5 * angle);
    return (amplitude + amplitudeOffset) * y;
}

void WaveRenderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const double centre = height() * 0.5 + verticalShift + drawingOffsetY;
    // The pulse stretches the drawing vertically about its centre line.
    const double scale = WaveView::pulseScale(this);
    // Moving the origin to the centre line before scaling makes the pulse grow evenly up and down
    // and leaves the vertical shift itself unscaled.
    p.translate(0, centre);
    p.scale(1, scale);
    QPen pen(waveColor, lineWidth);
    if (showLine != 0) {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath path;
        path.moveTo(0, yForStep(0));
        for (int x = 1; x <= w; ++x) path.lineTo(x, yForStep(x));
        p.drawPath(path);
    }
    if (showBars != 0) {
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // A line width of 3 and a spacing of 4 put bars at 0, 7, 14 and so on, plus one at the
        // right edge. The minimum of 1 keeps the remainder below from dividing by zero.
        const int pitch = std::max(1, static_cast<int>(lineWidth + lineSpacing));
        for (int x = 0; x <= w; ++x) {
            if (!(x == 0 || x % pitch == 0 || x == w)) continue;
            double h = yForStep(x);
            const double r = rampInAndOutFactor;
            if (r != 0 && w > 0) {
                // The ramp is a share of the width at each end. With 0.2 and a width of 100, the
                // bar at 10 keeps half its height and the bar at 95 a quarter.
                const double t = static_cast<double>(x) / w;
                if (t < r) h = h * t / r;
                else if (t > 1 - r) h = h * (1 - t) / r;
            }
            p.drawLine(QPointF(x, h), QPointF(x, -h));
        }
    }
}

WaveView::WaveView(QWidget* parent) : QWidget(parent) {
    setUp();
    setFocusPolicy(Qt::StrongFocus);
}

WaveView::WaveView(ProgressAnimation, const QRect& frame, QWidget* parent) : QWidget(parent) {
    // Set before setUp, which sizes the child views from this widget's rectangle.
    setGeometry(frame);
    setUp();
    progressForm_ = true;
    renderView_->showLine = 1;
    renderView_->showBars = 0;
    shouldAnimate_ = false;
    delete valueView_;
    // Progress has no value bar; the methods that touch it check for null.
    valueView_ = nullptr;
    showValueView_ = false;
    // The progress constants fit a width of 256. At 512 the amplitude doubles to 67.65 and the
    // frequency halves to 0.028839, so the same waves fill the view. A zero width keeps the plain
    // frequency to avoid a division by zero.
    const double s = width() / 256.0;
    renderView_->phase = kProgressPhase;
    renderView_->amplitude = kProgressAmplitude * s;
    renderView_->frequency = s > 0 ? kProgressFrequency / s : kProgressFrequency;
    renderView_->lineWidth = 13.8 * s;
    renderView_->useAlternativeCurvature = true;
    renderView_->drawingOffsetY = 7.75 * s;
}

WaveView::~WaveView() = default;

void WaveView::setUp() {
    setAttribute(Qt::WA_TranslucentBackground);
    renderView_ = new WaveRenderView(this);
    renderView_->setGeometry(rect());
    // Presses must pass through both children to reach this widget, which handles the swipe.
    renderView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    valueView_ = new QWidget(this);
    valueView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    valueView_->setAutoFillBackground(true);
    QPalette palette = valueView_->palette();
    QColor light = ui::AppAppearance::defaultLightColor();
    light.setAlphaF(0.5);
    palette.setColor(QPalette::Window, light);
    valueView_->setPalette(palette);
    layoutValueView();
}

void WaveView::setValue(double value) {
    value_ = value;
    layoutValueView();
}

void WaveView::layoutValueView() {
    // A value of 0.25 in a view 320 wide gives a bar 80 wide.
    if (valueView_) valueView_->setGeometry(0, 0, static_cast<int>(std::lround(width() * value_)), 4);
}

void WaveView::setShowValueView(bool show) {
    showValueView_ = show;
    if (valueView_) valueView_->setVisible(show);
}

void WaveView::setShouldAnimate(bool animate) {
    shouldAnimate_ = animate;
    // A hidden view only records the setting; showEvent starts the pulse later.
    if (animate && isVisible()) beginAnimateView();
}

void WaveView::setAmplitudeAnimationSpeed(double speed) {
    if (speed == speed_) return;
    speed_ = speed;
    // The rate is stored on the render view and not on the pulse, so it survives the pulse being
    // removed on hide and created again on show.
    updateWaveViewAnimation(renderView_, speed);
}

void WaveView::beginAnimateView() { applyWaveViewAnimation(renderView_); }
void WaveView::finishAnimateView() { removeWaveViewAnimation(renderView_); }

void WaveView::setNeedsDisplay() {
    update();
    renderView_->update();
}

void WaveView::resizeEvent(QResizeEvent*) {
    renderView_->setGeometry(rect());
    layoutValueView();
}

// The alternative progress form plays its pre-rendered frames here.
void WaveView::paintEvent(QPaintEvent*) {
    if (!useAlternative_ || progressImages_.isEmpty()) return;
    QPainter p(this);
    p.drawImage(QPoint(0, 0), progressImages_[playerFrame_ % static_cast<int>(progressImages_.size())]);
}

void WaveView::showEvent(QShowEvent*) {
    if (shouldAnimate_) beginAnimateView();
}

void WaveView::hideEvent(QHideEvent*) { finishAnimateView(); }

void WaveView::beginSwipe() {
    swipeStartValue_ = value_;
    swiping_ = true;
    if (valueWillBeginChange) valueWillBeginChange(value_);
    if (valueChanged) valueChanged(value_);
}

// The offset is the total since the swipe began, not a step, so dragging past an end and back
// retraces the same values. With a width of 320 and padding of 10 the span is 300: an offset of 75
// adds 0.25, and from 0.9 the result is held at 1. Without a positive span the value stays at its
// start.
void WaveView::moveSwipe(double dx) {
    if (!swiping_) return;
    const double span = width() - 2 * gesturePadding;
    const double next = std::clamp(swipeStartValue_ + (span > 0 ? dx / span : 0), 0.0, 1.0);
    setValue(next);
    if (valueChanged) valueChanged(value_);
}

void WaveView::endSwipe() {
    if (!swiping_) return;
    swiping_ = false;
    if (valueWillFinishChange) valueWillFinishChange(value_);
    // Restarts the pulse if it was taken off during the swipe; one that is still running is left
    // alone.
    beginAnimateView();
}

void WaveView::mousePressEvent(QMouseEvent* event) {
    if (progressForm_) return;
    // A swipe held by a key is finished first, so each begin callback gets its finish. Clearing
    // the key makes its later release pass by without ending the mouse swipe.
    if (swipeKey_ != 0) {
        swipeKey_ = 0;
        endSwipe();
    }
    pressX_ = event->position().x();
    beginSwipe();
}

void WaveView::mouseMoveEvent(QMouseEvent* event) { moveSwipe(event->position().x() - pressX_); }

void WaveView::mouseReleaseEvent(QMouseEvent* event) {
    // The release point counts as a last move, so the finish callback receives the final value.
    moveSwipe(event->position().x() - pressX_);
    endSwipe();
}

void WaveView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const double direction = key == Qt::Key_Right || key == Qt::Key_Up ? 1 : key == Qt::Key_Left || key == Qt::Key_Down ? -1 : 0;
    // Arrow keys can carry the keypad modifier, so it is ignored here; with another modifier the
    // key goes to the default handling.
    if (progressForm_ || direction == 0 || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Another arrow while one is held ends that swipe and begins its own.
    if (swipeKey_ != 0 && swipeKey_ != key) endSwipe();
    if (swipeKey_ != key || !swiping_) {
        swipeKey_ = key;
        keySwipeDx_ = 0;
        beginSwipe();
    }
    const double span = width() - 2 * gesturePadding;
    // moveSwipe divides by the same span, so a press changes the value by kKeyStep whatever the
    // width. Repeats of a held key add up within one swipe.
    keySwipeDx_ += direction * kKeyStep * std::max(span, 0.0);
    moveSwipe(keySwipeDx_);
    event->accept();
}

void WaveView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != swipeKey_ || swipeKey_ == 0) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // A held key repeats as releases and presses; only the last release ends the swipe.
    if (event->isAutoRepeat()) return;
    swipeKey_ = 0;
    endSwipe();
}

void WaveView::focusOutEvent(QFocusEvent* event) {
    // The release of a held key would go to another widget once focus is lost, so the swipe is
    // finished here.
    if (swipeKey_ != 0) {
        swipeKey_ = 0;
        endSwipe();
    }
    QWidget::focusOutEvent(event);
}

bool WaveView::isProgressAnimating() const {
    return (displayLink_ && displayLink_->isActive()) || (player_ && player_->isActive());
}

void WaveView::beginProgressAnimation() {
    if (useAlternative_) {
        if (!player_) {
            player_ = new QTimer(this);
            // 8000 ms over 240 frames is 33.3, cut to 33 ms per frame.
            player_->setInterval(static_cast<int>(kProgressDuration * 1000 / kProgressFrames));
            QObject::connect(player_, &QTimer::timeout, this, [this] {
                if (progressImages_.isEmpty()) return;
                playerFrame_ = (playerFrame_ + 1) % static_cast<int>(progressImages_.size());
                update();
            });
        }
        if (!player_->isActive()) player_->start();
        return;
    }
    // The live timer exists only while it runs, since finishing deletes it; a second begin
    // therefore changes nothing.
    if (!displayLink_) {
        displayLink_ = new QTimer(this);
        displayLink_->setInterval(16);
        QObject::connect(displayLink_, &QTimer::timeout, this, [this] { animateProgressAnimation(); });
        displayLink_->start();
    }
}

void WaveView::finishProgressAnimation() {
    if (useAlternative_) {
        if (player_) player_->stop();
        // Finishing also leaves the pre-rendered mode, so the next begin runs the live wave unless
        // the mode is set again.
        setUseAlternativeProgressAnimation(false);
        return;
    }
    delete displayLink_;
    displayLink_ = nullptr;
}

// The amplitude swings between plus and minus the limit, turning the wave upside down on the way.
// At width 256 one crossing takes 271 steps of 0.25, about 4.3 seconds at 16 ms. The falling phase
// moves the wave right by about 2.6 pixels a step.
void WaveView::animateProgressAnimation() {
    const double s = width() / 256.0;
    const double limit = kProgressAmplitude * s;
    WaveRenderView& r = *renderView_;
    if (gProgressRising && r.amplitude >= limit) gProgressRising = false;
    else if (!gProgressRising && r.amplitude <= -limit) gProgressRising = true;
    r.amplitude += (gProgressRising ? 0.25 : -0.25) * s;
    r.phase -= 0.15;
    setNeedsDisplay();
}

void WaveView::setUseAlternativeProgressAnimation(bool use) {
    if (use == useAlternative_) return;
    useAlternative_ = use;
    // The frames are rendered once, at the size the view has then, and reused afterwards.
    // Rendering advances the live wave's own amplitude and phase.
    if (progressImages_.isEmpty()) {
        foundation::LogUtility::startTiming();
        // An image of zero size is null and cannot be painted on, so an empty view still gets one
        // pixel.
        const QSize size = renderView_->size().isEmpty() ? QSize(1, 1) : renderView_->size();
        for (int i = 0; i < kProgressFrames; ++i) {
            QImage frame(size, QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::transparent);
            renderView_->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
            progressImages_ << frame;
            // Two live steps of 16 ms per frame come close to the player's 33 ms, so both modes
            // move at about the same pace.
            animateProgressAnimation();
            animateProgressAnimation();
        }
        foundation::LogUtility::stopTiming("Progress Generation");
    }
    if (use) {
        // Stops the live timer, but the player is started only by beginProgressAnimation.
        delete displayLink_;
        displayLink_ = nullptr;
        renderView_->hide();
    } else {
        if (player_) player_->stop();
        renderView_->show();
    }
    update();
}

// Speed 1 gives 0.4 seconds each way, 0.2 gives 1 second, and 0 leaves the view still. The old
// pulse has to go first, because applying to a view that has one does nothing.
void WaveView::applyDefaultWaveViewAnimation(QWidget* view, double speed) {
    removeWaveViewAnimation(view);
    if (!view || speed == 0) return;
    applyWaveViewAnimation(view, 0.4 / (0.25 + 0.75 * speed), 1.0, 1.025);
}

void WaveView::removeWaveViewAnimation(QWidget* view) {
    if (WavePulse* pulse = pulseOf(view)) {
        // The effect belongs to the view and would stay behind, holding its last stretch, if only
        // the pulse were deleted.
        pulse->removeEffect();
        delete pulse;
        view->update();
    }
}

void WaveView::applyWaveViewAnimation(QWidget* view) { applyWaveViewAnimation(view, 0.4, 1.0, 1.1); }

void WaveView::applyWaveViewAnimation(QWidget* view, double duration, double from, double to) {
    // A pulse that is already running keeps its duration and range; the new values are ignored.
    if (!view || pulseOf(view)) return;
    new WavePulse(view, duration, from, to);
}

void WaveView::updateWaveViewAnimation(QWidget* view, double speed) {
    // Works without a pulse too: the rate waits on the view for the next one.
    if (view) view->setProperty(kRateProperty, pulseRate(speed));
}

bool WaveView::hasWaveViewAnimation(const QWidget* view) { return pulseOf(view) != nullptr; }

double WaveView::pulseScale(const QWidget* view) {
    const WavePulse* pulse = pulseOf(view);
    return pulse ? pulse->scale() : 1.0;
}

}  // namespace screens
