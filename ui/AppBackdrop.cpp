// The appearance catalogue's gradients and the process-wide backdrop.
#include "ui/AppAppearance.h"

#include "foundation/AppConstants.h"
#include "foundation/Color.h"
#include "ui/AnimatedSnapshot.h"
#include "ui/Animation.h"
#include "ui/Backgrounds.h"
#include "ui/GradientView.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Fades the view in from nothing; then `done` (at once when not animated).
constexpr double kBackdropFade = 0.3;

// A picture filling the backdrop, darkened by a black veil.
class BackdropImageView : public QWidget {
public:
    BackdropImageView(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
        veil_ = new QWidget(this);
        veil_->setObjectName(QStringLiteral("backdropVeil"));
        fillBackground(veil_, QColor::fromRgbF(0, 0, 0, 0.65f));
    }
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), image_);
    }
    void resizeEvent(QResizeEvent*) override { veil_->setGeometry(rect()); }

private:
    QImage image_;
    QWidget* veil_;
};

QPointer<QWidget> gBackdrop;

// The backdrop's layers, bottom first (the helpers that draw a fading layer are none of them).
QList<QWidget*> layers(QWidget* backdrop) {
    QList<QWidget*> list;
    for (QWidget* w : backdrop->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!dynamic_cast<AnimatedSnapshot*>(w)) list << w;
    return list;
}

// Children follow the backdrop's size (the platform's flexible width and height).
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override {
        for (QWidget* layer : layers(this)) layer->setGeometry(rect());
    }
};

void fade(QWidget* view, double from, double to, bool animated, std::function<void()> done) {
    QPointer<QWidget> v(view);
    if (!animated) {
        AnimatedSnapshot::setOpacity(view, to);
        if (done) done();
        return;
    }
    AnimatedSnapshot::setOpacity(view, from);
    ViewAnimation::run(
        view, kBackdropFade,
        [v, from, to](double t) {
            if (v) AnimatedSnapshot::setOpacity(v, from + (to - from) * t);
        },
        [done = std::move(done)](bool) {
            if (done) done();
        });
}

void removeLater(QPointer<QWidget> view) {
    if (!view) return;
    view->hide();
    view->deleteLater();
}

}  // namespace

Background AppAppearance::gradientColorForColor(const QColor& color) {
    const QColor brighter = toQColor(fromQColor(color).adjust(0, static_cast<double>(0.15f), static_cast<double>(0.2f)));
    return Background::withGradient({color, brighter}, QPointF(1, 1), QPointF(0, 0));
}

GradientView* AppAppearance::defaultGradientView(const QRect& frame, QWidget* parent) {
    QList<QColor> colors;
    for (const char* hex : {"081f31", "11273a", "0f2638", "293947", "2e3642", "2a2a36", "141820", "151821"})
        colors << colorWithHex(hex);
    auto* view = new GradientView(parent, 0, colors);
    view->setGeometry(frame);
    view->setDarkness(0);
    return view;
}

QWidget* AppAppearance::backgroundView(QWidget* controller) {
    if (!gBackdrop && controller) {
        auto* backdrop = new Backdrop(controller);
        backdrop->setObjectName(QStringLiteral("appBackdrop"));
        const foundation::Rect screen = foundation::AppConstants::screenBounds();
        const int width = static_cast<int>(std::lround(screen.width));
        const int height = static_cast<int>(std::lround(screen.height));
        backdrop->setGeometry(0, -44, width, height + 44);
        backdrop->lower();
        backdrop->show();
        gBackdrop = backdrop;
    }
    return gBackdrop;
}

void AppAppearance::setBackground(QWidget* controller, const QColor& color, bool animated) {
    auto* view = new QWidget;
    fillBackground(view, color);
    setBackground(controller, view, animated);
}

void AppAppearance::setBackground(QWidget* controller, QWidget* view, bool animated) {
    QWidget* backdrop = backgroundView(controller);
    if (!backdrop || !view) return;
    const QList<QWidget*> shown = layers(backdrop);
    QPointer<QWidget> old = shown.isEmpty() ? nullptr : shown.first();
    view->setParent(backdrop);
    view->setGeometry(backdrop->rect());
    view->raise();
    view->show();
    fade(view, 0, 1, animated, [old] { removeLater(old); });
}

void AppAppearance::setBackground(QWidget* controller, const QImage& image, bool animated) {
    QWidget* backdrop = backgroundView(controller);
    if (!backdrop) return;
    const QList<QWidget*> shown = layers(backdrop);
    QPointer<QWidget> old = shown.size() >= 2 ? shown[1] : nullptr;
    if (image.isNull()) {
        if (!dynamic_cast<BackdropImageView*>(old.data())) return;
        fade(old, 1, 0, animated, [old] { removeLater(old); });
        return;
    }
    // Shrunk to a 32nd of the screen before the blur, so that the blur runs on a small picture.
    const foundation::Rect native = foundation::AppConstants::nativeScreenBounds();
    const QSize small(std::max(1, static_cast<int>(native.width * 0.03125)),
                      std::max(1, static_cast<int>(native.height * 0.03125)));
    const QImage shrunk = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto* view = new BackdropImageView(blurred(shrunk, 5), backdrop);
    view->setObjectName(QStringLiteral("backdropImage"));
    view->setGeometry(backdrop->rect());
    view->raise();
    view->show();
    fade(view, 0, 1, animated, [old] { removeLater(old); });
}

}  // namespace ui
