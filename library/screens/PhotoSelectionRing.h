// The ring over the selected cell while a picture or its facts are fetched for it: a light pie
// framed 2 points wide in the light colour over a faint black shadow without offset. It is made
// on the first report below 1 while the selected cell is in sight, moved on by each report, and
// gone when hidden; touches pause for as long as it shows (and come back when its owner goes
// while it shows).
#pragma once

#include "foundation/AppConstants.h"
#include "ui/CircularProgressView.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

namespace library {

class PhotoSelectionRing : public QObject {
    Q_OBJECT
public:
    // `reference`: the selected cell's picture as it is shown, in `host`'s coordinates; none while
    // that cell is out of sight. The ring goes 5 points in from its top right corner.
    PhotoSelectionRing(QWidget& host, std::function<std::optional<QRect>()> reference);
    ~PhotoSelectionRing() override;

    void setProgressViewShowing(bool showing, double progress);
    ui::CircularProgressView* progressView() const { return view_; }

    // A cell's progress ring of the size (a light pie, framed 2 points wide in the light colour,
    // over a black shadow at 0.2 without offset); a child of `parent` at its origin.
    static ui::CircularProgressView* progressDecoratorViewOfSize(QSize size, QWidget* parent);
    static constexpr double kDecoratorShadowOpacity = 0.2;

signals:
    // The ring came or went (a cell that shows it draws no busy mark of its own).
    void shownChanged(bool shown);

private:
    QWidget& host_;
    std::function<std::optional<QRect>()> reference_;
    QPointer<ui::CircularProgressView> view_;
    std::optional<foundation::InteractionPause> pause_;  // while the ring shows
};

}  // namespace library
