// Custom backgrounds for any widget: a gradient or a blurred backdrop (the view behind, blurred
// and tinted) as a layer at the bottom of the widget, sized with it; an ordinary colour replaces
// either. Also the box blur the backdrops use.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>

namespace ui {

struct Background {
    enum class Kind { Color, Gradient, Blur };
    Kind kind = Kind::Color;
    QColor color = Qt::transparent;       // Color: the colour; Blur: the tint (may be transparent)
    QList<QColor> gradient;               // Gradient: the colours, evenly spaced
    QPointF start{0.5, 0}, end{0.5, 1};   // Gradient: unit points, top centre to bottom centre by default
    double blurRadius = 12;

    static Background withColor(const QColor& c) { return {Kind::Color, c, {}, {0.5, 0}, {0.5, 1}, 0}; }
    static Background withGradient(QList<QColor> colors, QPointF start = {0.5, 0}, QPointF end = {0.5, 1}) {
        return {Kind::Gradient, Qt::transparent, std::move(colors), start, end, 0};
    }
    static Background withBlur(const QColor& tint = Qt::transparent, double radius = 12) {
        return {Kind::Blur, tint, {}, {0.5, 0}, {0.5, 1}, radius};
    }
    bool isGradient() const { return kind == Kind::Gradient; }
    bool isVisualEffect() const { return kind == Kind::Blur; }
};

struct ViewBackground {
    // Replaces the widget's background (the previous background layer goes away).
    static void set(QWidget* view, const Background& background);
    // The background layer of the widget, or null for an ordinary colour.
    static QWidget* backgroundLayer(const QWidget* view);
    // Takes a new picture of what lies behind a blurred backdrop.
    static void refresh(QWidget* view);
};

// Three passes of a box blur approximate a Gaussian of about that radius.
QImage blurred(const QImage& image, int radius);

}  // namespace ui
