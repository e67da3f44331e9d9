/*
 * Shows the opening screen: a name and a tagline, set animating as they are built, and later an
 * elastic icon view above them. Construction makes both labels and centres them; beginAnimating
 * then adds the elastic view after a short delay, sets moved_ and lays everything out again. The
 * same layout runs on each resize, and reads moved_ and elasticView_ to tell which stage the
 * screen has reached.
 */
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
// Must stay half of kElasticHeight: the top edge is found by subtracting this value twice, once to
// reach the view's centre and once more to reach its top.
constexpr double kElasticHalf = 347;

AppearingLabel* makeLabel(const QString& text, const QColor& color, const QFont& font,
                          AppearingLabel::Style style, double delay, double characterDelay, QWidget* parent) {
    auto* label = new AppearingLabel(text, font, color, style, parent);
    label->beginAnimating(delay, characterDelay, 0.91);
    return label;
}

}  // namespace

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
    // The elastic view is a child, deleted by the base destructor only after this body, so it can
    // still be told to finish here.
    if (elasticView_) elasticView_->finishAnimating();
}

void SplashViewController::beginAnimating(std::function<void(bool)> completion) {
    QPointer<SplashViewController> self(this);
    // The completion runs once the icon has been started and the labels moved, not when the
    // animations end. It comes last, so nothing here touches the view after it.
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
    // Puts the bottom edge 13 below the middle: at a height of 600 the view runs from -381 to 313,
    // so its upper part lies outside the window. layoutChildren repeats this sum, and the two must
    // agree.
    const double y = height() * 0.5 + 13 - kElasticHalf - kElasticHalf;
    elastic->setGeometry(0, static_cast<int>(std::lround(y)), width(), static_cast<int>(kElasticHeight));
    elastic->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* fade = new QGraphicsOpacityEffect(elastic);
    fade->setOpacity(0);
    elastic->setGraphicsEffect(fade);
    // No start value is set, so the fade begins from the opacity of 0 given above.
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
    // Both labels take the same shift, so the tagline's centre stays 62 below the name's, give or
    // take rounding.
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
