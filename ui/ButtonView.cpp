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

ButtonView::~ButtonView() {
    // The caption lives in the parent.
    if (caption_ && caption_->parentWidget() != this) delete caption_.data();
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
    // The tint changes at once; the button's own short transition only times the completion.
    setShowing(!showing_, animated);
    if (transition_) transition_->cancel();
    transition_ = ViewAnimation::run(this, animated ? 0.3 : 0, [](double) {},
                                     [this, self = QPointer<ButtonView>(this), animated, completion](bool) {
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
    if (!caption_) {
        caption_ = new QLabel(parentWidget() ? parentWidget() : this);
        caption_->setFont(AppAppearance::defaultSmallButtonFont());
        caption_->setAlignment(Qt::AlignCenter);
        caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette palette = caption_->palette();
        palette.setColor(QPalette::WindowText, AppAppearance::defaultLightColor());
        caption_->setPalette(palette);
    }
    caption_->setText(text);
    placeCaption();
}

void ButtonView::placeCaption() {
    if (!caption_) return;
    if (parentWidget() && caption_->parentWidget() != parentWidget()) caption_->setParent(parentWidget());
    const QPoint origin = caption_->parentWidget() == this ? QPoint(0, 0) : pos();
    caption_->setGeometry(origin.x(), origin.y() + height(), width(), 30);
    caption_->setVisible(!isHidden());
    caption_->raise();
}

bool ButtonView::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            placeCaption();
            break;
        default:
            break;
    }
    return QWidget::event(e);
}

void ButtonView::mouseReleaseEvent(QMouseEvent* e) {
    if (rect().contains(e->position().toPoint())) toggleShowing(true);
}

void ButtonView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The title belongs to the button, under the image.
    if (!title_.isEmpty()) {
        p.setFont(AppAppearance::defaultBoldFontOfSize(15));
        p.setPen(AppAppearance::defaultLightColor());
        p.drawText(rect(), Qt::AlignCenter, title_);
    }
    drawImage(p, Artwork::tinted(image_, tint_), QRectF(rect()), ContentMode::AspectFit);
}

}  // namespace ui
