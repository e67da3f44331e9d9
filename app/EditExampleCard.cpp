/*
 * Holds the content of one example card until a picture shows, then runs the card's life on
 * timers. Arming stores the content, begin uses it up and shows the card, and after 2.5 seconds
 * finish starts its disappearance.
 */
#include "app/EditExampleCard.h"

#include "app/screens/ExampleView.h"

#include <QTimer>

namespace app {

void EditExampleCard::arm(const Content& content) {
    content_ = content;
    armed_ = true;
}

void EditExampleCard::begin(QWidget* view, const QRect& rect) {
    if (!armed_) return;
    armed_ = false;
    // The card: the example's title over its animation and style names.
    auto* card = new screens::ExampleView(view);
    card->setObjectName(QStringLiteral("editExampleCard"));
    card->setExampleColor(content_.color);
    card->setExampleTitle(content_.title);
    card->setExampleDescription(QStringLiteral("%1 • %2").arg(content_.animationName, content_.styleName));
    card->resize(210, 90);
    card->resize(static_cast<int>(card->widthForLabels() + 40), 90);
    // With rect.top() 100, a view 800 high and a card 90 high, the card's top lands at 100 + 60 =
    // 160.
    card->move(rect.center().x() - card->width() / 2,
               static_cast<int>(rect.top() + card->height() / 2.0 + static_cast<double>(0.075f) * view->height()) -
                   card->height() / 2);
    card->show();
    card->raise();
    card->beginAppearAnimation();
    card_ = card;
    QPointer<QWidget> guarded(card);
    // A card finished early and followed by another must not have its old timer close the new one.
    QTimer::singleShot(2500, this, [this, guarded] {
        if (guarded && card_ == guarded) finish();
    });
}

void EditExampleCard::finish() {
    if (!card_) return;
    QPointer<QWidget> card = card_;
    // Cleared before the fade ends, so a second finish does nothing.
    card_ = nullptr;
    if (auto* example = dynamic_cast<screens::ExampleView*>(card.data())) example->beginDisappearAnimation();
    QTimer::singleShot(1000, this, [card] {
        if (card) card->deleteLater();
    });
}

}  // namespace app
