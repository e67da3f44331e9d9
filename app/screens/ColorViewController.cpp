/*
 * Runs colour choice for a strip of palette tiles and a picker that unfolds over it. A tile's own
 * block stores color_, while the strip's didSelectBlock clears customColorSelected_ and passes the
 * colour to valueBlock. The palette button drives toggleColor, which reads the button's showing
 * state, creates the picker on first use and fades the strip out or in. customColorSelected_
 * decides whether the picker opens on the tile's colour or keeps its own. colors_ and tiles_ are
 * filled in the same order, so one index serves both.
 */
#include "app/screens/ColorViewController.h"

#include "app/screens/ColorPalettes.h"
#include "foundation/AppSounds.h"
#include "ui/AppAppearance.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

// A palette tile shows its colour as the picture inside the blob, framed by a thin white ring, or
// a thick one while it is the chosen tile.
QImage paletteRing(bool selected) {
    return StyleCollectionViewCell::drawTileImage([selected](QPainter& p, const QRectF& tile) {
        // The pen is centred on its path, so insetting by half its width keeps the stroke inside
        // the tile: a width of 5 moves each side in by 2.5.
        const double width = selected ? 5 : 2;
        const QRectF r = tile.adjusted(width / 2, width / 2, -width / 2, -width / 2);
        p.setPen(QPen(Qt::black, width));
        const double radius = r.height() / 2;
        p.drawRoundedRect(r, radius, radius);
    });
}

QImage swatch(const QColor& color) {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

}  // namespace

// ---- the screen ----

ColorViewController::ColorViewController(QWidget* parent, bool reverseShades, ParameterSink* sink)
    : ui::Screen(parent), reverseShades_(reverseShades), sink_(sink ? sink : &ParameterSink::renderView()) {
    strip_ = new StyleCollectionView(this);
    auto* stripEffect = new QGraphicsOpacityEffect(strip_);
    stripEffect->setOpacity(1);  // the effect starts at 0.7 otherwise
    strip_->setGraphicsEffect(stripEffect);
    button_ = new ui::ColorPaletteButtonView(this);
    button_->resize(72, 34);
    button_->setColor(ui::AppAppearance::defaultDarkColor());
    button_->block = [this](bool, bool) { toggleColor(true); };

    for (const foundation::Color& c :
         reverseShades_ ? ColorPalettes::customPaperColors() : ColorPalettes::customInkColors())
        colors_.push_back(ui::toQColor(c));
    const QImage ring = paletteRing(false), selectedRing = paletteRing(true);
    for (const QColor& c : colors_) {
        // c is captured by value because the block outlives this loop. It only records the colour;
        // reporting it is left to didSelectBlock.
        auto tile = StyleCollectionViewObject::objectWithColor(c, [this, c] { color_ = c; });
        tile->image = swatch(c);
        tile->highlightColor = ui::AppAppearance::defaultLightColor();
        tile->maskImage = ring;
        tile->maskSelectedImage = selectedRing;
        tiles_.push_back(tile);
    }
    strip_->setObjects(tiles_);
    strip_->didSelectBlock = [this](StyleCollectionViewCell*, const StyleCollectionViewObjectPtr& tile) {
        foundation::AppSounds::playSound(foundation::Sound::Confirm);
        qDebug("%s", ui::fromQColor(tile->color).hexString().c_str());
        customColorSelected_ = false;
        if (valueBlock) valueBlock(tile->color);
    };
    // valueBlock cannot be set yet, so the first tile's block is run directly to give color_ a
    // start value. An empty palette leaves color_ invalid.
    if (!tiles_.empty()) {
        strip_->setSelectedObject(tiles_.front());
        tiles_.front()->block();
    }
}

void ColorViewController::selectTile(int index) {
    if (index < 0 || index >= static_cast<int>(tiles_.size())) return;
    if (!strip_->shouldSelectItem(index)) return;
    strip_->selectItem(index, false);
    strip_->didSelectItem(index);
}

// Compares 8-bit channels, alpha included. With duplicates the first index wins; -1 means the
// colour is not in the palette.
int ColorViewController::indexOfColor(const QColor& color) const {
    for (int i = 0; i < static_cast<int>(colors_.size()); ++i)
        if (colors_[i].rgba() == color.rgba()) return i;
    return -1;
}

void ColorViewController::setDefaultColor(const QColor& color) {
    // Only the first default is also selected and reported; later calls just change what
    // resetColorToDefault returns to.
    const bool first = !defaultColor_.has_value();
    defaultColor_ = color;
    if (first) setSelectedColor(color);
}

void ColorViewController::setSelectedColor(const QColor& color) {
    // A colour outside the palette leaves the strip's selection as it was but is still reported.
    const int index = indexOfColor(color);
    if (index >= 0) strip_->selectItem(index, true);
    if (valueBlock) valueBlock(color);
}

void ColorViewController::scrollToSelectedObject() {
    const int selected = strip_->selectedIndex();
    strip_->scrollItemToCentre(selected >= 0 ? selected : 1, false);
}

void ColorViewController::resetColorToDefault() {
    sink_->setParameterText("Gradient Map Type", "None");
    // The default tile, or the first; an empty palette (or a default outside it) selects none.
    strip_->reloadData();
    const int index = defaultColor_ ? indexOfColor(*defaultColor_) : (colors_.empty() ? -1 : 0);
    if (index >= 0) strip_->selectItem(index, false);
    else strip_->deselectAll();
    strip_->setContentOffset(QPointF(-strip_->contentInset().left(), -strip_->contentInset().top()));
    customColorSelected_ = false;
    if (button_->showing()) button_->toggleShowing(true);
    // Running the block brings color_ back in line with the selected tile. It does not call
    // valueBlock.
    if (index >= 0 && tiles_[index]->block) tiles_[index]->block();
}

void ColorViewController::fadeStrip(double to, double duration) {
    // Starting from the present opacity lets a fade interrupted at 0.4 turn back from 0.4 without
    // a jump. The running animation is cancelled first, or both would write stripAlpha_.
    const double from = stripAlpha_;
    if (stripAnimation_) stripAnimation_->cancel();
    auto* effect = static_cast<QGraphicsOpacityEffect*>(strip_->graphicsEffect());
    stripAnimation_ = ui::ViewAnimation::run(this, duration, [this, from, to, effect](double t) {
        stripAlpha_ = ui::lerp(from, to, t);
        effect->setOpacity(stripAlpha_);
    });
}

void ColorViewController::toggleColor(bool animated) {
    const double d = animated ? 0.2 : 0;
    if (button_->showing()) {
        if (!colorView_) {
            colorView_ = new ColorView(this);
            colorView_->setGeometry(rect());
            colorView_->stackUnder(button_);
            colorView_->show();
            colorView_->colorChanged = [this](const QColor& c) {
                customColorSelected_ = true;
                strip_->deselectAll();
                if (valueBlock) valueBlock(c);
            };
        }
        // The tile colour has to go in before color() is read below, because opening the picker
        // reports its colour at once. After a custom choice the picker keeps its own colour.
        if (!customColorSelected_) colorView_->setColor(color_);
        if (valueBlock) valueBlock(colorView_->color());
        animateColorView(true);
        fadeStrip(0, d);
    } else {
        fadeStrip(1, d);
        if (colorView_) animateColorView(false);
    }
}

void ColorViewController::animateColorView(bool show, std::function<void(bool)> completion) {
    if (!colorView_) return;
    // Clicks are blocked while the picker slides, and completion runs after they are enabled
    // again. The QPointer covers a button destroyed before the slide ends.
    button_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QPointer<ui::ColorPaletteButtonView> button(button_);
    colorView_->animateColorView(show, [button, completion](bool finished) {
        if (button) button->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (completion) completion(finished);
    });
}

void ColorViewController::tapColorButton() {
    // The attribute only filters events that Qt delivers, so a direct call has to test it here.
    if (button_->testAttribute(Qt::WA_TransparentForMouseEvents)) return;  // the picker is moving
    button_->toggleShowing(true);
}

void ColorViewController::viewWillDisappear() {
    if (button_->showing()) button_->setShowing(false, false);
}

void ColorViewController::resizeEvent(QResizeEvent*) {
    if (size() == laidOut_) return;
    laidOut_ = size();
    strip_->setGeometry(0, -14, width(), height());
    if (colorView_) colorView_->setGeometry(rect());
    button_->move((width() - button_->width()) / 2, height() - button_->height());
}

}  // namespace screens
