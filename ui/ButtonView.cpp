#include "ui/ButtonView.h"

#include "ui/AppAppearance.h"
#include "ui/Artwork.h"
#include "ui/ImageView.h"
#include "ui/KeyboardControls.h"

#include <QMouseEvent>
#include <QPainter>

namespace ui {

ButtonView::ButtonView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    tint_ = AppAppearance::defaultButtonColor();
    makeKeyboardTappable(this, [this] { toggleShowing(true); });
}

void ButtonView::setColor(const QColor& color) {
    color_ = color;
    tint_ = showing_ ? color_ : AppAppearance::defaultButtonColor();
    update();
}

void ButtonView::setShowing(bool showing, bool animated) {
    showing_ = showing;
    if (color_.isValid()) tint_ = showing ? color_ : AppAppearance::defaultButtonColor();
    update();
    if (block) block(showing, animated);
}

void ButtonView::toggleShowing(bool animated, std::function<void(bool, bool)> completion) {
    previous_ = Artwork::tinted(image_, tint_);
    setShowing(!showing_, animated);
    if (transition_) transition_->cancel();
    dissolve_ = 0;
    transition_ = ViewAnimation::run(this, animated ? 0.3 : 0, [this](double t) {
        dissolve_ = t;
        update();
    }, [this, self = QPointer<ButtonView>(this), animated, completion](bool) {
        if (self && completion) completion(showing_, animated);
    });
}

void ButtonView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void ButtonView::setTitle(const QString& title) {
    title_ = title;
    update();
}

void ButtonView::setText(const QString& text) {
    text_ = text;
    if (parentWidget()) parentWidget()->update(geometry().adjusted(0, 0, 0, 30));
    update();
}

void ButtonView::mouseReleaseEvent(QMouseEvent* e) {
    if (rect().contains(e->position().toPoint())) toggleShowing(true);
}

void ButtonView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (dissolve_ < 1 && !previous_.isNull()) {
        p.setOpacity(1 - dissolve_);
        drawImage(p, previous_, QRectF(rect()), ContentMode::AspectFit);
        p.setOpacity(dissolve_);
    }
    drawImage(p, Artwork::tinted(image_, tint_), QRectF(rect()), ContentMode::AspectFit);
    p.setOpacity(1);
    if (!title_.isEmpty()) {
        p.setFont(AppAppearance::defaultBoldFontOfSize(15));
        p.setPen(AppAppearance::defaultLightColor());
        p.drawText(rect(), Qt::AlignCenter, title_);
    }
}

}  // namespace ui
