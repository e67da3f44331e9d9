// The colour screen: a strip of palette tiles, or, after unfolding the palette button, the HSL
// picker sliding in over the strip. Every chosen colour goes to one callback; the reset also
// switches the render view's effect colours off.
#pragma once

#include "app/screens/ColorView.h"
#include "app/screens/ParameterSink.h"
#include "ui/Animation.h"
#include "ui/ColorPaletteButtonView.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace screens {

// A horizontal strip of round colour tiles with one selected; drags and the wheel scroll it.
class PaletteStripView : public QWidget {
public:
    static constexpr double kTileSize = 44;
    static constexpr double kSpacing = 12;
    static constexpr double kInset = 18;

    explicit PaletteStripView(QWidget* parent = nullptr);
    void setColors(std::vector<QColor> colors);
    const std::vector<QColor>& colors() const { return colors_; }
    // -1: none.
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    double contentOffset() const { return offset_; }
    void setContentOffset(double offset);
    void scrollToIndex(int index);
    QRectF tileRect(int index) const;
    int indexAt(QPointF point) const;
    void tap(QPointF point);
    std::function<void(int index)> didSelect;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    double maxOffset() const;
    std::vector<QColor> colors_;
    int selected_ = -1;
    double offset_ = 0;
    QPointF press_;
    double pressOffset_ = 0;
    bool dragged_ = false;
};

class ColorViewController : public QWidget {
public:
    // `sink`: where the reset switches the effect colours off (the render view when null).
    explicit ColorViewController(QWidget* parent = nullptr, bool reverseShades = false,
                                 ParameterSink* sink = nullptr);

    bool reverseShades() const { return reverseShades_; }
    const std::vector<QColor>& colors() const { return colors_; }
    QColor color() const { return color_; }
    std::optional<QColor> defaultColor() const { return defaultColor_; }
    void setDefaultColor(const QColor& color);
    void setSelectedColor(const QColor& color);
    void resetColorToDefault();
    void scrollToSelectedObject();
    void toggleColor(bool animated);
    void animateColorView(bool show, std::function<void(bool)> completion = {});
    // What a tap on the palette button does.
    void tapColorButton();
    // What a tap on a palette tile does.
    void selectTile(int index);
    void viewWillDisappear();

    std::function<void(const QColor&)> valueBlock;
    bool customColorSelected() const { return customColorSelected_; }

    PaletteStripView* collectionView() const { return strip_; }
    ui::ColorPaletteButtonView* colorButton() const { return button_; }
    ColorView* colorView() const { return colorView_; }
    double collectionAlpha() const { return stripAlpha_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int indexOfColor(const QColor& color) const;
    void fadeStrip(double to, double duration);

    bool reverseShades_;
    ParameterSink* sink_;
    PaletteStripView* strip_;
    ui::ColorPaletteButtonView* button_;
    ColorView* colorView_ = nullptr;
    std::vector<QColor> colors_;
    QColor color_;
    std::optional<QColor> defaultColor_;
    bool customColorSelected_ = false;
    double stripAlpha_ = 1;
    QSize laidOut_;
    QPointer<ui::ViewAnimation> stripAnimation_;
};

}  // namespace screens
