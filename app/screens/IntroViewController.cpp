/*
 * Runs a staged entrance and a single exit over a fixed set of child widgets. Element opacity goes
 * through setAlpha and alphaOf, which hide that the picture keeps its own alpha while the labels
 * and button use opacity effects. The icon's place is derived from iconProgress_ in layoutViews,
 * so an animation step or a resize only has to lay out again. animateIntroView schedules the
 * stages; continueTouched sets exiting_, reads the current state, cancels the stages and springs
 * everything back to 0 before calling continueBlock.
 */
#include "app/screens/IntroViewController.h"

#include "app/screens/CroppedImages.h"
#include "foundation/AppSounds.h"
#include "media/BundleImages.h"
#include "ui/AppAppearance.h"
#include "ui/ImageView.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace screens {

IntroPictureView::IntroPictureView(QWidget* parent) : QWidget(parent) {}

void IntroPictureView::setImages(const QImage& before, const QImage& after) {
    before_ = before;
    after_ = after;
    update();
}

// The before picture stays at the full view alpha while the after picture is painted over it. With
// alpha 0.5 and dissolve 0.5 the after picture is drawn at 0.25; at dissolve 0 it adds nothing.
// Both use the same rectangle and AspectFit, so pictures of equal proportions line up exactly.
void IntroPictureView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(alpha);
    ui::drawImage(p, before_, QRectF(rect()), ui::ContentMode::AspectFit);
    p.setOpacity(alpha * dissolve);
    ui::drawImage(p, after_, QRectF(rect()), ui::ContentMode::AspectFit);
}

namespace {

// The parent owns the label, so callers keep only a plain pointer. The transparent background lets
// the colour filled in by the screen's paintEvent show behind the text.
QLabel* label(const QFont& font, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ui::AppAppearance::defaultLightColor().name()));
    return l;
}

}  // namespace

IntroViewController::IntroViewController(QWidget* parent) : ui::Screen(parent) {
    using ui::AppAppearance;
    title_ = label(AppAppearance::defaultTitleFontOfSize(44), AppAppearance::defaultAppNameString(), this);
    const QFont lineFont = AppAppearance::defaultLocalizedTitleFontOfSize(23);
    tagline_ = label(lineFont,
                     AppAppearance::defaultLocalizedTitleString(ui::Localization::string(QStringLiteral("FIX YOUR PHOTOS"))),
                     this);
    detail_ = label(lineFont,
                    AppAppearance::defaultLocalizedTitleString(ui::Localization::string(QStringLiteral("INSTANTLY"))), this);
    button_ = new QPushButton(ui::Localization::string(QStringLiteral("Get Started")), this);
    button_->setFont(AppAppearance::defaultButtonFont());
    button_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 20px; }")
                               .arg(AppAppearance::defaultTintColor().name(), AppAppearance::defaultBackgroundColor().name()));
    connect(button_, &QPushButton::clicked, this, [this] { continueTouched(); });
    // Paints nothing of its own; its geometry is the frame the icon grows into, which layoutViews
    // reads back. Mouse events pass through it.
    activityBackground_ = new QWidget(this);
    activityBackground_->setAttribute(Qt::WA_TransparentForMouseEvents);
    image_ = new IntroPictureView(this);
    image_->setImages(toQImage(media::imageNamed("introBefore", false)), toQImage(media::imageNamed("introAfter", false)));
    activity_ = new ui::MoxelActivityView(this);
    // These four start invisible through an opacity effect, which the widget owns once it is set.
    // setAlpha and alphaOf cast to this effect type without checking, so no other kind of graphics
    // effect may be put on them.
    for (QWidget* w : {static_cast<QWidget*>(title_), static_cast<QWidget*>(tagline_), static_cast<QWidget*>(detail_),
                       static_cast<QWidget*>(button_)}) {
        auto* effect = new QGraphicsOpacityEffect(w);
        effect->setOpacity(0);
        w->setGraphicsEffect(effect);
    }
    // The picture has no effect and applies its alpha while painting. layoutViews comes last
    // because it uses the child widgets created above.
    image_->alpha = 0;
    layoutViews();
}

void IntroViewController::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ui::AppAppearance::defaultBackgroundColor());
}

void IntroViewController::resizeEvent(QResizeEvent*) { layoutViews(); }

// A 60 by 60 square in the middle of the view: in a 400 by 800 view its corner is at (170, 370).
QRectF IntroViewController::iconRestFrame() const {
    QRectF r(0, 0, 60, 60);
    r.moveCenter(QRectF(rect()).center());
    return r;
}

// Places everything from the current size and iconProgress_, with no memory of earlier frames, so
// it can run on each animation step. For 400 by 800 the title starts at 56, the picture is
// min(312, 336) = 312 wide and starts at 186, and the button starts at 716.
void IntroViewController::layoutViews() {
    const double W = width(), H = height();
    title_->setGeometry(QRectF(0, H * 0.07, W, 56).toRect());
    tagline_->setGeometry(QRectF(0, H * 0.07 + 58, W, 30).toRect());
    detail_->setGeometry(QRectF(0, H * 0.07 + 88, W, 30).toRect());
    const double side = std::min(W * 0.78, H * 0.42);
    image_->setGeometry(QRectF((W - side) / 2, H * 0.07 + 130, side, side).toRect());
    // The icon's side is 13% of the height, up to 96: a height of 800 gives 96, a height of 600
    // gives 78.
    const double iconSide = std::min(96.0, H * 0.13);
    activityBackground_->setGeometry(
        QRectF((W - iconSide) / 2, image_->geometry().bottom() + 16, iconSide, iconSide).toRect());
    button_->setGeometry(QRectF((W - 200) / 2, H - 44 - H * 0.05, 200, 44).toRect());
    // The icon sits at the horizontal centre, between its rest frame and its background frame.
    const QRectF a = iconRestFrame(), b = QRectF(activityBackground_->geometry());
    // Progress 0 gives the rest frame and 1 the background frame; position and size change
    // together, so at 0.5 a 96 target is 78 wide.
    activity_->setGeometry(ui::lerpRect(a, b, iconProgress_).toRect());
}

// The picture needs an explicit update because its alpha is a plain field, while the opacity
// effect requests its own repaint. An element with no effect is left unchanged.
void IntroViewController::setAlpha(QWidget* element, double alpha) {
    if (element == image_) {
        image_->alpha = alpha;
        image_->update();
    } else if (auto* effect = static_cast<QGraphicsOpacityEffect*>(element->graphicsEffect())) {
        effect->setOpacity(alpha);
    }
}

double IntroViewController::alphaOf(QWidget* element) const {
    if (element == image_) return image_->alpha;
    auto* effect = static_cast<QGraphicsOpacityEffect*>(element->graphicsEffect());
    return effect ? effect->opacity() : 1;
}

// Springs one element from its current alpha to `to`. The guarded pointer turns null if the
// element is destroyed first, and the step then does nothing.
void IntroViewController::fade(QWidget* element, double to, double duration, double delay, double velocity) {
    QPointer<QWidget> guard(element);
    ui::ViewAnimation* animation = nullptr;
    // Negative means not read yet. The lambda is mutable so that its own copy keeps the value
    // found on the first step; reading it here would fix the alpha as it was before the delay.
    double from = -1;
    animation = ui::ViewAnimation::spring(this, duration, delay, 0.8, velocity, [this, guard, to, from](double t) mutable {
        if (!guard) return;
        if (from < 0) from = alphaOf(guard);  // where it stands when the stage starts
        setAlpha(guard, ui::lerp(from, to, t));
    });
    (void)animation;
}

// The stages overlap, since each lasts 2 but they start at 0.6 (icon), 1.1 (picture), 1.6 (title),
// 1.85 (dissolve), 2.1 (tagline) and 3.1 (detail and button). Clearing exiting_ first matters
// because the icon and dissolve stages do nothing while it is set.
void IntroViewController::animateIntroView() {
    exiting_ = false;
    // The icon: from the centre of the view, growing into its background frame.
    iconProgress_ = 0;
    layoutViews();
    ui::ViewAnimation::spring(this, 2, 0.6, 0.8, 6, [this](double t) {
        if (exiting_) return;
        iconProgress_ = t;
        layoutViews();
    });
    fade(image_, 1, 2, 1.1, 6);
    fade(title_, 1, 2, 1.6, 6);
    // The picture turns into its after state.
    foundation::AppSounds::playSound(foundation::Sound::IntroAppear, 1.85);
    // The nested callbacks outlive this call, so they hold guarded pointers and check them before
    // touching the screen or the icon.
    QPointer<IntroViewController> self(this);
    ui::ViewAnimation::after(this, 1.85, [self] {
        if (!self || self->exiting_) return;
        // The icon's intro motion, and with it the breathing.
        QPointer<ui::MoxelActivityView> icon = self->activity_;
        self->activity_->beginAnimatingForIntro([icon](bool) {
            if (icon) icon->beginScaleAnimation();
        });
        ui::ViewAnimation::run(self, 2, [self](double t) {
            if (!self) return;
            self->image_->dissolve = t;
            self->image_->update();
        });
    });
    fade(tagline_, 1, 2, 2.1, 6);
    fade(detail_, 1, 2, 3.1, 6);
    fade(button_, 1, 2, 3.1, 6);
}

// Fades out from whatever state the entrance has reached, so the button also works before all
// stages are done.
void IntroViewController::continueTouched() {
    foundation::AppSounds::playSound(foundation::Sound::IntroStep);
    exiting_ = true;
    activity_->finishAnimatingImmediately();
    const double from = iconProgress_;
    struct Start {
        double title, tagline, detail, button, image;
    };
    // Each element gets its own starting alpha, which avoids a jump: a title at 0.6 is at 0.3
    // halfway through, while a detail line still at 0 stays there.
    const Start s{alphaOf(title_), alphaOf(tagline_), alphaOf(detail_), alphaOf(button_), alphaOf(image_)};
    // Every stage still waiting is overtaken: this animation sets each element from now on.
    for (auto* animation : findChildren<ui::ViewAnimation*>()) animation->cancel();
    // This spring has to be created after the loop above, which would otherwise cancel it along
    // with the entrance stages.
    QPointer<IntroViewController> self(this);
    ui::ViewAnimation::spring(
        this, 0.8, 0, 0.8, 3,
        [this, s, from](double t) {
            setAlpha(title_, ui::lerp(s.title, 0, t));
            setAlpha(tagline_, ui::lerp(s.tagline, 0, t));
            setAlpha(detail_, ui::lerp(s.detail, 0, t));
            setAlpha(button_, ui::lerp(s.button, 0, t));
            setAlpha(image_, ui::lerp(s.image, 0, t));
            iconProgress_ = ui::lerp(from, 0, t);
            layoutViews();
        },
        [self](bool) {
            // continueBlock runs only when the fade has completed, and only if the screen still
            // exists and a block was set.
            if (self && self->continueBlock) self->continueBlock();
        });
}

}  // namespace screens
