// The HSL colour picker: three stacked arc sliders for hue, saturation and lightness, each showing
// a gradient of what moving it would give and, on its indicator, the current colour. The arcs
// overlap, so a touch goes to the slider whose indicator is nearest, brought to the front first.
#pragma once

#include "ui/SlideView.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace screens {

class ColorView : public QWidget {
public:
    static constexpr double kSliderHeight = 57;
    static constexpr double kBottomOffset = 62;
    static constexpr double kSliderSpacing = 24;

    // `hideHue` / `hideSaturation` leave those sliders out (read once, when the sliders are laid out).
    explicit ColorView(QWidget* parent = nullptr, bool hideHue = false, bool hideSaturation = false);

    double hue() const { return hue_; }
    double saturation() const { return saturation_; }
    double lightness() const { return lightness_; }
    QColor color() const { return color_; }
    // From outside: the sliders follow, colorChanged is not called.
    void setColor(const QColor& color);
    // The user's changes: each calls colorChanged with the new colour.
    void setHue(double hue);
    void setSaturation(double saturation);
    void setLightness(double lightness);
    std::function<void(const QColor&)> colorChanged;

    ui::SlideView* hueSlideView() const { return hue_view_; }
    ui::SlideView* saturationSlideView() const { return saturation_view_; }
    ui::SlideView* lightnessSlideView() const { return lightness_view_; }
    QWidget* containerView() const { return container_; }
    bool hideHue() const { return hideHue_; }
    bool hideSaturation() const { return hideSaturation_; }

    // Reveals (true) or hides the sliders; the completion follows the hue slider's animation.
    void animateColorView(bool show, std::function<void(bool)> completion = {});
    bool slidersShown() const { return shown_; }

    // The slider a touch at the point (this view's coordinates) goes to, brought to the front.
    ui::SlideView* routeTouch(QPointF point);
    static double distanceBetween(QPointF a, QPointF b);
    // The colour of HSL components at alpha 1.
    static QColor colorWithHSL(double h, double s, double l);

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void setColorWithHSL();
    void layoutSliders();
    ui::SlideView* makeSlider(std::function<void(double)> changed);

    double hue_ = 0, saturation_ = 0, lightness_ = 0;
    QColor color_ = Qt::black;
    QWidget* container_;
    ui::SlideView* lightness_view_;
    ui::SlideView* saturation_view_;
    ui::SlideView* hue_view_;
    bool hideHue_, hideSaturation_;
    bool shown_ = false;
    QSize laidOut_;
    ui::SlideView* touched_ = nullptr;
    double pressX_ = 0;
    bool dragging_ = false;
};

}  // namespace screens
