// The edit screen's example card: when a picture opens with an example (its look, animation and wave
// values), a card with the example's title over its animation and style names comes in over the
// picture once it shows, stays a moment and goes.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QWidget;

namespace app {

class EditExampleCard : public QObject {
    Q_OBJECT
public:
    // The card's title and colour, and the names under the title.
    struct Content {
        QColor color;
        QString title;
        QString animationName;
        QString styleName;
    };

    // The next picture shown brings the card with `content`.
    void arm(const Content& content);
    bool armed() const { return armed_; }
    // Shows the card in `view`, over `rect`, when armed (once per arming), and takes it away after
    // a while.
    void begin(QWidget* view, const QRect& rect);
    // Takes the card away (nothing when none shows).
    void finish();
    // The card shown (null when none).
    QWidget* view() const { return card_; }

private:
    Content content_;
    bool armed_ = false;
    QPointer<QWidget> card_;
};

}  // namespace app
