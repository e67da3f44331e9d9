// The colour screen: a carousel of palette tiles, or, after unfolding the palette button, the HSL
// picker sliding in over the strip. Every chosen colour goes to one callback; the reset also
// switches the render view's effect colours off.
#pragma once

#include "ui/Screen.h"

#include "app/screens/ColorView.h"
#include "app/screens/ParameterSink.h"
#include "app/screens/StyleCollectionView.h"
#include "ui/Animation.h"
#include "ui/ColorPaletteButtonView.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace screens {

class ColorViewController : public ui::Screen {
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
    void viewWillDisappear() override;

    std::function<void(const QColor&)> valueBlock;
    bool customColorSelected() const { return customColorSelected_; }

    StyleCollectionView* collectionView() const { return strip_; }
    const std::vector<StyleCollectionViewObjectPtr>& colorCollectionViewObjects() const { return tiles_; }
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
    StyleCollectionView* strip_;
    std::vector<StyleCollectionViewObjectPtr> tiles_;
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
