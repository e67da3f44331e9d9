// The round button of the colour choice: shows the current colour; a tap toggles between palette
// hidden and showing (reported to a block) while a gauge mark above the button turns away and
// two images spin in to form a cross.
#pragma once

#include "ui/Animation.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <functional>

namespace ui {

class ColorPaletteButtonView : public QWidget {
public:
    explicit ColorPaletteButtonView(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color) { color_ = color; update(); }
    bool showing() const { return showing_; }
    void setShowing(bool showing, bool animated = true);
    void toggleShowing(bool animated = true, std::function<void()> completion = {});
    std::function<void(bool showing, bool animated)> block;

    // The visible gauge dot's centre and the radius the dots sit on.
    QPointF dotCenter() const;
    double circleRadius() const { return width() * 0.5 - 12; }  // the button is as tall as the view is wide
    double crossAlpha() const { return crossAlpha_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QColor color_;
    bool showing_ = false;
    double scale_ = 1;
    double crossAlpha_ = 0, crossTurn_ = 0, crossScale_ = 1;
    double markAlpha_ = 1, markTurn_ = 0;
};

}  // namespace ui
