// A gradient whose colours drift: each cycle moves every colour's hue a golden-ratio step and
// cross-fades to the new colours (12 s by default), optionally pulsing in size; and the conic
// gradient factories.
#pragma once

#include "ui/Animation.h"

#include <QColor>
#include <QConicalGradient>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ui {

class GradientView : public QWidget {
public:
    explicit GradientView(QWidget* parent = nullptr, int orientation = 2,
                          QList<QColor> colors = {QColor::fromRgbF(1, 0.5, 0), QColor::fromRgbF(1, 1, 0)});
    GradientView(QWidget* parent, int orientation, std::function<QList<QColor>(bool initial)> colorsBlock);

    int orientation() const { return orientation_; }
    void setOrientation(int orientation);
    void setColorsBlock(std::function<QList<QColor>(bool)> block);
    QList<QColor> shownColors() const { return shown_; }
    // The start and end points (unit coordinates) for the orientation.
    QPointF startPoint() const { return start_; }
    QPointF endPoint() const { return end_; }

    bool animateScale = false;
    double animationDelay = 0;
    double animationDuration();
    void setAnimationDuration(double seconds) { duration_ = seconds; }
    // The alpha of one black veil over the gradient (0: none). Setting it again changes that veil.
    void setDarkness(double darkness);
    double darkness() const { return darkness_; }
    bool isAnimating() const { return animating_; }
    std::function<void()> animationStopBlock;

    void startAnimating();
    void startAnimatingAfterDelay();
    void stopAnimating() { animating_ = false; }
    void stopAnimatingImmediately();
    void transitionToColors(const QList<QColor>& colors);
    void transitionToColorsWithHueShift(double shift);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void reset();
    void performAnimation();
    QList<QColor> colors(bool initial);

    int orientation_;
    std::function<QList<QColor>(bool)> colorsBlock_;
    QList<QColor> blockColors_;
    QList<QColor> shown_;
    QPointF start_{1, 1}, end_{0, 0};
    double duration_ = 12;
    double darkness_ = 0;
    double scale_ = 1;
    bool animating_ = false;
    QPointer<ViewAnimation> transition_, pulse_;
};

struct ConicGradients {
    // The colours around `centre`, closing the circle with the first colour again.
    static QConicalGradient conicGradient(const QList<QColor>& colors, QPointF centre);
    static QConicalGradient spectrumGradient(QPointF centre);
    static QConicalGradient flatSpectrumGradient(QPointF centre);
    // Paints a conic gradient into an image of the size (the "draw to image" of the layer).
    static QImage drawToImage(const QConicalGradient& gradient, QSize size);
};

}  // namespace ui
