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
    QPainterPath textPath() const { return path_; }
    double strokeEnd() const { return end_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPainterPath path_;
    double end_ = 0;
    bool shown_ = false;
    QPointer<ViewAnimation> animation_;
};

}  // namespace ui
