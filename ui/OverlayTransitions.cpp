#include "ui/OverlayTransitions.h"

#include "ui/AnimatedSnapshot.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/CircularProgressView.h"
#include "ui/TextDisplay.h"
#include "ui/Clock.h"

#include "foundation/AppConstants.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <cmath>

namespace ui {

namespace {
const char* const kPositionProperty = "quilloraTransitionPosition";
QPointer<QWidget> gLast;
bool gRootBarShown = false;

// Puts `overlay` into `view`'s parent directly above `view`.
void insertAbove(QWidget* overlay, QWidget* view) {
    QWidget* parent = view->parentWidget();
    if (!parent) return;
    overlay->setParent(parent);
    overlay->show();
    overlay->raise();
    const auto children = parent->children();
    const auto at = children.indexOf(view);
    for (auto i = at + 1; i >= 1 && i < children.size(); ++i) {
        auto* sibling = qobject_cast<QWidget*>(children[i]);
        if (sibling && sibling != overlay && !dynamic_cast<AnimatedSnapshot*>(sibling)) {
            overlay->stackUnder(sibling);
            break;
        }
    }
}
}  // namespace

// ---- spinner

ActivitySpinner::ActivitySpinner(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(37, 37);
    link_ = new DisplayLink([this] { update(); }, this);
    hide();
}

void ActivitySpinner::startAnimating() {
    started_ = MediaClock::now();
    link_->start();
    show();
}

void ActivitySpinner::stopAnimating() {
    link_->stop();
    hide();
}

bool ActivitySpinner::isAnimating() const { return link_->state() == QAbstractAnimation::Running; }

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const double r = std::min(width(), height()) / 2.0;
    const int lead = static_cast<int>(std::floor((MediaClock::now() - started_) * 12)) % 12;
    for (int i = 0; i < 12; ++i) {
        const int age = (lead - i + 12) % 12;
        QColor color = Qt::white;
        color.setAlphaF(1.0 - age / 13.0);
        QPen pen(color, r * 0.2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const double a = i * 3.14159265358979323846 / 6 - 3.14159265358979323846 / 2;
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * r * 0.45, c + QPointF(std::cos(a), std::sin(a)) * r * 0.85);
    }
}

// ---- overlays

ColorOverlay::ColorOverlay(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    setAttribute(Qt::WA_NoSystemBackground);
}

void ColorOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
}

TextWrapper::TextWrapper(QWidget* content, const QString& text, QWidget* parent) : QWidget(parent), content_(content) {
    resize(200, 200);
    setAttribute(Qt::WA_NoSystemBackground);
    content->setParent(this);
    content->move((200 - content->width()) / 2, (200 - content->height()) / 2);
    label_ = new QLabel(text, this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(AppAppearance::defaultFont());
    label_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                              .arg(AppAppearance::defaultLightColor().name()));
    label_->resize(200, 100);
    label_->move(0, 100 + content->height() - 50);
    // The text keeps a black shadow, readable over any veil.
    auto* shadow = new QGraphicsDropShadowEffect(label_);
    shadow->setColor(Qt::black);
    shadow->setOffset(0, -1);
    shadow->setBlurRadius(0);
    label_->setGraphicsEffect(shadow);
}

QWidget* TransitionFactory::colorTransition(const QColor& color) {
    auto* overlay = new ColorOverlay(color);
    overlay->resize(0, 0);
    setLastTransition(overlay);
    return overlay;
}

QWidget* TransitionFactory::blackTransitionWithAlpha(double alpha) {
    return colorTransition(QColor::fromRgbF(0, 0, 0, alpha));
}

TextWrapper* TransitionFactory::transition(QWidget* view, const QString& text) {
    return new TextWrapper(view, text);
}

namespace {
QWidget* addCentred(QWidget* overlay, QWidget* content, const QString& text) {
    QWidget* shown = text.isNull() ? content : TransitionFactory::transition(content, text);
    shown->setParent(overlay);
    shown->show();
    TransitionPositioning::setPosition(1, shown);
    return shown;
}
}  // namespace

QWidget* TransitionFactory::activityTransitionFor(QWidget* overlay, const QString& text) {
    setLastTransition(overlay);
    auto* spinner = new ActivitySpinner;
    addCentred(overlay, spinner, text);
    spinner->startAnimating();
    return overlay;
}

QWidget* TransitionFactory::customTransitionFor(QWidget* overlay, const std::function<QWidget*()>& viewBlock,
                                                const QString& text) {
    setLastTransition(overlay);
    if (QWidget* view = viewBlock ? viewBlock() : nullptr) addCentred(overlay, view, text);
    return overlay;
}

QWidget* TransitionFactory::progressTransitionFor(QWidget* overlay, const QString& text) {
    setLastTransition(overlay);
    auto* progress = new CircularProgressView;
    progress->resize(40, 40);
    auto* alpha = new QGraphicsOpacityEffect(progress);
    alpha->setOpacity(0.8);
    progress->setGraphicsEffect(alpha);
    addCentred(overlay, progress, text);
    return overlay;
}

void TransitionFactory::setLastTransition(QWidget* overlay) { gLast = overlay; }
QWidget* TransitionFactory::lastTransition() { return gLast; }

void TransitionPositioning::setPosition(int position, QWidget* view) {
    if (view) view->setProperty(kPositionProperty, position);
}
int TransitionPositioning::position(const QWidget* view) {
    return view ? view->property(kPositionProperty).toInt() : 0;
}
void TransitionPositioning::setRootNavigationBarShown(bool shown) { gRootBarShown = shown; }

void TransitionPositioning::positionTransition(QWidget* overlay, QWidget* view) {
    if (!overlay || !view) return;
    overlay->setGeometry(view->geometry());
    QWidget* first = nullptr;
    for (QObject* child : overlay->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !dynamic_cast<AnimatedSnapshot*>(w)) {
            first = w;
            break;
        }
    if (!first || position(first) != 1) return;
    double a = overlay->y();
    if (gRootBarShown) a += foundation::AppConstants::defaultNavigationBarHeight();
    const QPointF centre = QRectF(overlay->geometry()).center();
    first->move(static_cast<int>(std::lround(centre.x() - first->width() / 2.0)),
                static_cast<int>(std::lround(centre.y() - a - first->height() / 2.0)));
}

void TransitionUtility::fadeToTransition(QWidget* overlay, QWidget* view, double duration,
                                         std::function<void(bool)> completion) {
    if (!overlay || !view) {
        if (completion) completion(false);
        return;
    }
    TransitionPositioning::positionTransition(overlay, view);
    insertAbove(overlay, view);
    AnimatedSnapshot::setOpacity(overlay, 0);
    QPointer<QWidget> o(overlay);
    ViewAnimation::run(view->parentWidget(), duration, 0, TimingCurves::defaultCurve(),
                       [o](double t) {
                           if (o) AnimatedSnapshot::setOpacity(o, t);
                       },
                       std::move(completion));
}

void TransitionUtility::fadeFromLastTransitionForView(QWidget* view, double duration,
                                                      std::function<void(bool)> completion, double delay) {
    QWidget* overlay = TransitionFactory::lastTransition();
    if (!overlay || !view) {
        if (completion) completion(true);
        return;
    }
    AnimatedSnapshot::setOpacity(overlay, 1);
    TransitionPositioning::positionTransition(overlay, view);
    insertAbove(overlay, view);
    QPointer<QWidget> o(overlay);
    ViewAnimation::run(view->parentWidget(), duration, delay, TimingCurves::defaultCurve(),
                       [o](double t) {
                           if (o) AnimatedSnapshot::setOpacity(o, 1 - t);
                       },
                       [o, completion](bool finished) {
                           if (completion) completion(finished);
                           if (o) {
                               AnimatedSnapshot::release(o, false);
                               o->deleteLater();
                           }
                           if (TransitionFactory::lastTransition() == o) TransitionFactory::setLastTransition(nullptr);
                       });
}

void TransitionUtility::setString(const QString& text, QWidget* overlay, double delay, bool animated) {
    if (!overlay) return;
    TextWrapper* wrapper = nullptr;
    const auto children = overlay->children();
    for (auto it = children.rbegin(); it != children.rend() && !wrapper; ++it) wrapper = dynamic_cast<TextWrapper*>(*it);
    if (!wrapper) return;
    QPointer<QLabel> label(wrapper->label());
    const double d = animated ? 0.2 : 0;
    ViewAnimation::after(overlay, delay, [label, text, d, animated] {
        if (!label) return;
        auto change = [label, text, d](bool) {
            if (!label) return;
            label->setText(text);
            if (d > 0) {
                ViewAnimation::run(label, d, [label](double t) {
                    if (label) AnimatedSnapshot::setOpacity(label, t);
                });
            }
        };
        if (!animated) return change(true);
        ViewAnimation::run(label, d, [label](double t) {
            if (label) AnimatedSnapshot::setOpacity(label, 1 - t);
        }, change);
    });
}

}  // namespace ui
