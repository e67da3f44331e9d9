// A fraction 0..1 shown as a ring (or, with relative thickness 1, a pie) growing from 12 o'clock,
// optionally with a centred percentage or caption, round ends, a conic gradient and an
// indeterminate spin.
#pragma once

#include "ui/Animation.h"
#include "ui/Backgrounds.h"
#include "ui/TextDisplay.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ui {

class DisplayLink;
class CircularProgressRenderView;

class CircularProgressView : public QWidget {
public:
    explicit CircularProgressView(QWidget* parent = nullptr);

    double progress() const { return progress_; }
    // The value the ring shows (what the last change set, clamped).
    double ringProgress() const { return ring_; }
    // The value on screen now (moves during an animated change).
    double shownProgress() const { return shown_; }
    void setProgress(double value, bool animated = false, std::function<void(bool)> completion = {});
    bool indeterminate() const { return indeterminate_; }
    void setIndeterminate(bool on);
    bool isSpinning() const { return spinning_; }

    QColor circleColor;
    QColor progressColor;
    // A gradient progress colour: the colours of a conic gradient (empty: a plain colour).
    QList<QColor> progressGradient;
    bool roundedCorners = false;
    double relativeThickness = 0.4;
    double thickness() const;
    void setThickness(double points);
    bool clockwise = false;
    bool inverted = true;
    bool useGradient = false;
    // In the visual-effect mode a frosted progress colour becomes a frosted ring behind a faint
    // light arc.
    bool useVisualEffect = false;
    void setProgressColor(const Background& color);
    QColor textColor;

    // One centre label at most: a second "show" keeps the one there.
    void setShowLabel(bool show);
    bool showLabel() const { return label_ != nullptr; }
    TextDisplayView* textDisplayView() const { return label_; }
    void setShowProgressLabel(bool show);
    void setShowProgress(bool show);
    void setDisplayText(const QString& text, const QString& detail = QString(), bool hasDetail = false);
    void setAllowFontShrinking(bool allow);
    // Turns the whole control, label included, for an interface orientation (none on a tablet),
    // over 0.2 s when animated.
    void setOrientation(int interfaceOrientation, bool animated);
    // The control's turn now (radians, clockwise): the orientation's plus the spin's.
    double rotation() const { return orientationAngle_ + spinAngle_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    friend class CircularProgressRenderView;
    // The ring is drawn by a transparent subview over the whole control, so that it lies above a
    // custom background of the control.
    void paintRing(QPainter& painter);
    void redraw();
    QWidget* renderView_ = nullptr;

    double progress_ = 0.5;
    double ring_ = 0;
    double shown_ = 0;
    bool indeterminate_ = false;
    bool spinning_ = false;
    double spinAngle_ = 0;
    bool showRing_ = true;
    bool showProgressLabel_ = false;
    QPointer<TextDisplayView> label_;
    QPointer<ViewAnimation> animation_;
    DisplayLink* spin_ = nullptr;
    double spinStart_ = 0;
    double orientationAngle_ = 0;
    QPointer<ViewAnimation> turn_;

    void turned();
};

}  // namespace ui
