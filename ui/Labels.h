// Text decorations: a halo around any widget, a label with a coloured glow, a label drawn with an
// outline under its fill (heavier letters), and a text drawn as if written by a pen.
#pragma once

#include "ui/Animation.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace ui {

struct Glow {
    static void addGlow(QWidget* view, const QColor& color, double strength, double radius = 1);
    static void removeGlow(QWidget* view);
};

class GlowLabel : public QLabel {
public:
    using QLabel::QLabel;
    QPointF glowOffset;
    double glowAmount = 0;
    QColor glowColor = Qt::transparent;

protected:
    void paintEvent(QPaintEvent*) override;
};

class BoldLabel : public QLabel {
public:
    using QLabel::QLabel;
    double strokeWidth = 1;
    QColor strokeColor;  // invalid: the text colour

protected:
    void paintEvent(QPaintEvent*) override;
};

class AnimatedPathLabel : public QWidget {
public:
    explicit AnimatedPathLabel(QWidget* parent = nullptr);
    QFont font;
    QString text;
    QColor color = Qt::white;
    double strokeWidth = 0;
    double duration = 0;  // 0: the default animation length (0.25 s)

    void beginAnimating();
    void finishAnimating();
    // Writing from the end back towards the start, and unwriting either way; each runs 2 s at an
    // even pace and leaves the whole text drawn when it ends.
    void drawAnimationReverseDirection();
    void disappearAnimationPositiveDirection();
    void disappearAnimationReverseDirection();
    QPainterPath textPath() const { return path_; }
    // The drawn part of the outline, as fractions of its length.
    double strokeStart() const { return start_; }
    double strokeEnd() const { return end_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Animates one end of the drawn part from `from` to `to`; the other end shows the whole text.
    void animateStroke(bool startEnd, double from, double to);

    QPainterPath path_;
    double start_ = 0;
    double end_ = 0;
    bool shown_ = false;
    QPointer<ViewAnimation> animation_;
};

}  // namespace ui
