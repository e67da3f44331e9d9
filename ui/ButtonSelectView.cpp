#include "ui/ButtonSelectView.h"

#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/Artwork.h"

#include "foundation/Positioning.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace ui {

ButtonSelectView::ButtonSelectView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

void ButtonSelectView::setButtonTitles(const QStringList& titles) {
    qDeleteAll(buttons_);
    buttons_.clear();
    selected_ = nullptr;
    double textHeight = 0;
    for (const QString& title : titles) {
        auto* button = new QPushButton(title, this);
        button->setFlat(true);
        const QFont font = AppAppearance::defaultAppNameFontOfSize(18);
        button->setFont(font);
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1; }")
                                  .arg(AppAppearance::defaultLightColor().name()));
        button->adjustSize();
        button->resize(button->width(), height());
        textHeight = QFontMetricsF(font).height();
        button->show();
        connect(button, &QPushButton::clicked, this, [this, button] { setSelectedButton(button, true); });
        buttons_.push_back(button);
    }
    if (!markerMade_) {
        markerMade_ = true;
        markerHeight_ = textHeight + 12;
        marker_ = QRectF(0, 0, 0, markerHeight_);
    }
    layoutButtonViews();
    setSelectedButton(buttons_.isEmpty() ? nullptr : buttons_.front(), true);
}

void ButtonSelectView::setSelectedIndex(int index, bool animated) {
    if (index < 0 || index >= buttons_.size()) return;
    setSelectedButton(buttons_[index], animated);
}

void ButtonSelectView::setSelectedButton(QPushButton* button, bool animated) {
    selected_ = button;
    if (button) {
        // Each step aims at the button where it is then: a row laid out again while the marker
        // slides (given its size after its titles, a window resized) still ends on the button.
        const auto markerOn = [this](const QPushButton* b) {
            const QRectF target = QRectF(b->geometry()).adjusted(-8, 0, 8, 0);
            return QRectF(target.center().x() - target.width() / 2, target.center().y() - markerHeight_ / 2,
                          target.width(), markerHeight_);
        };
        const QRectF start = marker_.width() > 0 ? marker_ : markerOn(button);
        const QPointer<QPushButton> chosen(button);
        ViewAnimation::spring(this, animated ? 0.4 : 0, 0, 0.6, 1, [this, start, chosen, markerOn](double t) {
            if (!chosen || chosen != selected_) return;  // another button was chosen since
            const QRectF end = markerOn(chosen);
            marker_ = QRectF(lerp(start.x(), end.x(), t), end.y(), lerp(start.width(), end.width(), t), end.height());
            update();
        });
    }
    // Buttons carry their 1-based position: no button reports -1.
    if (block) block(button ? static_cast<int>(buttons_.indexOf(button)) : -1);
}

void ButtonSelectView::layoutButtonViews() {
    if (positioningBlock) {
        positioningBlock(buttons_);
    } else if (!buttons_.isEmpty()) {
        // A row spread over the width at half the height (buttons as wide as the widest).
        int widest = 0;
        for (auto* b : buttons_) widest = std::max(widest, b->width());
        const auto centres = foundation::PositioningUtility::rowCenters(static_cast<int>(buttons_.size()), widest,
                                                                        width(), height() * 0.5);
        for (qsizetype i = 0; i < buttons_.size(); ++i) {
            auto* b = buttons_[i];
            b->resize(b->width(), height());
            b->move(static_cast<int>(std::lround(centres[i].x - b->width() / 2.0)),
                    static_cast<int>(std::lround(centres[i].y - height() / 2.0)));
        }
    }
    if (selected_) {
        const QRectF g(selected_->geometry());
        marker_ = QRectF(g.center().x() - g.width() / 2 - 8, g.center().y() - markerHeight_ / 2, g.width() + 16,
                         markerHeight_);
        update();
    }
}

void ButtonSelectView::resizeEvent(QResizeEvent*) { layoutButtonViews(); }

void ButtonSelectView::paintEvent(QPaintEvent*) {
    if (!selected_ || marker_.width() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppAppearance::defaultAdjustmentHighlightColor());
    const double radius = std::min(16.0, marker_.height() / 2);
    p.drawRoundedRect(marker_, radius, radius);
}

StyleButtonView::StyleButtonView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

void StyleButtonView::setShowing(bool showing, bool animated) {
    showing_ = showing;
    if (block) block(showing, animated);
}

void StyleButtonView::toggleShowing(bool animated, std::function<void(bool, bool)> completion) {
    setShowing(!showing_, animated);
    const double from = scale_, to = showing_ ? 1.1 : 1.0;
    ViewAnimation::spring(this, animated ? 0.3 : 0, 0, 0.8, 1,
                          [this, from, to](double t) {
                              scale_ = lerp(from, to, t);
                              update();
                          },
                          [this, self = QPointer<StyleButtonView>(this), animated, completion](bool) {
                              if (self && completion) completion(showing_, animated);
                          });
}

void StyleButtonView::mouseReleaseEvent(QMouseEvent* e) {
    if (rect().contains(e->position().toPoint())) toggleShowing(true);
}

void StyleButtonView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(scale_, scale_);
    p.translate(-c);
    const double pad = 4;  // room for the scale and the shadow
    const QRectF disc = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, showing_ ? 110 : 60));
    p.drawEllipse(disc.translated(0, showing_ ? 3 : 2));
    p.setBrush(AppAppearance::defaultDarkColor());
    p.drawEllipse(disc);
    const QImage icon = Artwork::image("style", disc.adjusted(10, 10, -10, -10).size().toSize());
    p.drawImage(disc.adjusted(10, 10, -10, -10), icon);
}

}  // namespace ui
