// Two round toggle buttons of one design: a tap flips `showing`, the button grows slightly while
// showing, and every change goes to one callback. ColorButtonView shows a colour;
// AdjustmentButtonView shows the crop picture on the dark colour.
#pragma once

#include "ui/Animation.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace screens {

class CircularToggleView : public QWidget {
public:
    explicit CircularToggleView(QWidget* parent = nullptr);

    bool showing() const { return showing_; }
    // Stores the state and tells the callback; nothing moves.
    void setShowing(bool showing) { setShowing(showing, true); }
    void setShowing(bool showing, bool animated);
    void toggleShowing() { toggleShowing(true); }
    void toggleShowing(bool animated) { toggleShowing(animated, {}); }
    void toggleShowing(bool animated, std::function<void(bool showing, bool animated)> completion);
    std::function<void(bool showing, bool animated)> block;

    QColor buttonColor() const { return buttonColor_; }
    double buttonScale() const { return scale_; }
    double alpha() const { return alpha_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    virtual void paintContent(class QPainter&, const QRectF&) {}
    QColor buttonColor_;

private:
    bool showing_ = false;
    double scale_ = 1;
    double alpha_ = 1;
    QPointer<ui::ViewAnimation> animation_;
};

class ColorButtonView : public CircularToggleView {
public:
    explicit ColorButtonView(QWidget* parent = nullptr);
    QColor color() const { return buttonColor_; }
    void setColor(const QColor& color) {
        buttonColor_ = color;
        update();
    }
};

class AdjustmentButtonView : public CircularToggleView {
public:
    explicit AdjustmentButtonView(QWidget* parent = nullptr);

protected:
    void paintContent(class QPainter& p, const QRectF& bounds) override;
};

}  // namespace screens
