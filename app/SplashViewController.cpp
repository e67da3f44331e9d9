#include "app/SplashViewController.h"

#include "ui/AppAppearance.h"
#include "ui/Artwork.h"
#include "ui/ElasticView.h"
#include "ui/Animation.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace app {

using ui::AppAppearance;

namespace {

constexpr double kElasticHeight = 694;
constexpr double kElasticHalf = 347;

// A damped spring from 0 to 1 that settles within the duration, overshooting a little.
double springCurve(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const double zeta = 0.45, omega = 9.0;
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
}

AppearingLabel* makeLabel(const QString& text, const QColor& color, const QFont& font,
                          AppearingLabel::Style style, double delay, double characterDelay, QWidget* parent) {
    auto* label = new AppearingLabel(text, font, color, style, parent);
    label->beginAnimating(delay, characterDelay, 0.91);
    return label;
}

}  // namespace

AppearingLabel::AppearingLabel(const QString& text, const QFont& font, const QColor& color, Style style,
                               QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color), style_(style) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetricsF metrics(font_);
    resize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 4)), 68);
}

void AppearingLabel::beginAnimating(double delay, double characterDelay, double duration) {
    delay_ = delay;
    characterDelay_ = characterDelay;
    duration_ = static_cast<double>(static_cast<float>(duration));
    const double total = characterDelay_ * std::max<qsizetype>(0, text_.size() - 1) + duration_;
    ui::ViewAnimation::run(this, total, delay_, ui::TimingCurves::curve(ui::TimingCurves::linear()), [this](double p) {
        progress_ = p;
        update();
    });
}

void AppearingLabel::paintEvent(QPaintEvent*) {
    if (progress_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font_);
    const QFontMetricsF metrics(font_);
    const double total = characterDelay_ * std::max<qsizetype>(0, text_.size() - 1) + duration_;
    const double now = progress_ * total;
    const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    double x = 2;
    for (qsizetype i = 0; i < text_.size(); ++i) {
        const QString character = text_.mid(i, 1);
        const double advance = metrics.horizontalAdvance(character);
        const double local = std::clamp((now - i * characterDelay_) / duration_, 0.0, 1.0);
        if (local > 0) {
            p.save();
            p.setOpacity(std::min(1.0, local * 3));
            p.setPen(color_);
            if (style_ == Style::Spring) {
                // Rising from below with a springy overshoot, growing from a point at the baseline.
                const double s = springCurve(local);
                p.translate(x + advance / 2, baseline + (1 - s) * 24);
                p.scale(std::max(0.01, s), std::max(0.01, s));
                p.drawText(QPointF(-advance / 2, 0), character);
            } else {
                // Sliding in from the left and settling.
                const double s = 1 - std::pow(1 - local, 3);
                p.translate(x - (1 - s) * 18, baseline);
                p.drawText(QPointF(0, 0), character);
            }
            p.restore();
        }
        x += advance;
    }
}

SplashViewController::SplashViewController(bool reduceDelayOfTaglineAnimation, QWidget* parent)
    : QWidget(parent), reduceDelay_(reduceDelayOfTaglineAnimation) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppAppearance::defaultBackgroundColor());
    setPalette(palette);
    // The per-character timings are single-precision values.
    pathLabel_ = makeLabel(QStringLiteral("Quillora"), AppAppearance::defaultLightColor(),
                           AppAppearance::defaultAppNameFontOfSize(50), AppearingLabel::Style::Spring, 0,
                           static_cast<double>(0.07f), this);
    pathLabel_->setObjectName(QStringLiteral("pathLabel"));
    taglineLabel_ = makeLabel(QStringLiteral("Animate Your Photos"), AppAppearance::defaultNeutralColor(),
                              AppAppearance::defaultAppNameFontOfSize(21), AppearingLabel::Style::Dash, taglineDelay(),
                              static_cast<double>(0.04f), this);
    taglineLabel_->setObjectName(QStringLiteral("taglineLabel"));
    layoutChildren();
}

SplashViewController::~SplashViewController() {
    if (elasticView_) elasticView_->finishAnimating();
}

void SplashViewController::beginAnimating(std::function<void(bool)> completion) {
    QPointer<SplashViewController> self(this);
    ui::ViewAnimation::after(this, 0.01, [self, completion] {
        if (!self) return;
        self->beginElasticViewAnimation();
        // The name and the tagline move down to make room for the icon above them.
        self->moved_ = true;
        self->layoutChildren();
        if (completion) completion(true);
    });
}

void SplashViewController::beginElasticViewAnimation() {
    auto* elastic = new ui::ElasticView(this, QSizeF(130, 130), AppAppearance::defaultAppTintColor(), 1.2, 2, 0.15, 7.0);
    elastic->setObjectName(QStringLiteral("elasticView"));
    elastic->setImage(ui::Artwork::image(QStringLiteral("iconForeground"), QSize(260, 260)));
    const double y = height() * 0.5 + 13 - kElasticHalf - kElasticHalf;
    elastic->setGeometry(0, static_cast<int>(std::lround(y)), width(), static_cast<int>(kElasticHeight));
    elastic->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* fade = new QGraphicsOpacityEffect(elastic);
    fade->setOpacity(0);
    elastic->setGraphicsEffect(fade);
    auto* fadeIn = new QPropertyAnimation(fade, "opacity", elastic);
    fadeIn->setDuration(200);
    fadeIn->setEndValue(1.0);
    QObject::connect(fadeIn, &QAbstractAnimation::finished, elastic, [elastic] { elastic->setGraphicsEffect(nullptr); });
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    elastic->show();
    elastic->setCollidesWithBounds(true);
    elastic->setGravity(2.0);
    elastic->beginAnimating();
    elasticView_ = elastic;
}

void SplashViewController::resizeEvent(QResizeEvent*) { layoutChildren(); }

void SplashViewController::layoutChildren() {
    const QRect bounds = rect();
    const int shift = moved_ ? 50 : 0;
    pathLabel_->move(bounds.center().x() - pathLabel_->width() / 2,
                     bounds.center().y() - pathLabel_->height() / 2 + shift);
    taglineLabel_->move(bounds.center().x() - taglineLabel_->width() / 2,
                        bounds.center().y() + 62 - taglineLabel_->height() / 2 + shift);
    if (elasticView_) {
        const double centre = height() * 0.5 + 13 - kElasticHalf;
        elasticView_->setGeometry(0, static_cast<int>(std::lround(centre - kElasticHalf)), width(),
                                  static_cast<int>(kElasticHeight));
    }
}

}  // namespace app
