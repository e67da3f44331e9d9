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

// ---- the strip ----

PaletteStripView::PaletteStripView(QWidget* parent) : QWidget(parent) {}

void PaletteStripView::setColors(std::vector<QColor> colors) {
    colors_ = std::move(colors);
    if (selected_ >= static_cast<int>(colors_.size())) selected_ = -1;
    setContentOffset(offset_);
}

void PaletteStripView::setSelectedIndex(int index) {
    selected_ = index >= 0 && index < static_cast<int>(colors_.size()) ? index : -1;
    update();
}

double PaletteStripView::maxOffset() const {
    const double content = 2 * kInset + colors_.size() * (kTileSize + kSpacing) - kSpacing;
    return std::max(0.0, content - width());
}

void PaletteStripView::setContentOffset(double offset) {
    offset_ = std::clamp(offset, -kInset, maxOffset() + kInset);
    update();
}

QRectF PaletteStripView::tileRect(int index) const {
    return QRectF(kInset + index * (kTileSize + kSpacing) - offset_, (height() - kTileSize) / 2, kTileSize,
                  kTileSize);
}

void PaletteStripView::scrollToIndex(int index) {
    if (index < 0 || index >= static_cast<int>(colors_.size())) return;
    setContentOffset(offset_ + tileRect(index).center().x() - width() / 2.0);
}

int PaletteStripView::indexAt(QPointF point) const {
    for (int i = 0; i < static_cast<int>(colors_.size()); ++i)
        if (tileRect(i).adjusted(-kSpacing / 2, -8, kSpacing / 2, 8).contains(point)) return i;
    return -1;
}

void PaletteStripView::tap(QPointF point) {
    const int index = indexAt(point);
    if (index < 0) return;
    setSelectedIndex(index);
    if (didSelect) didSelect(index);
}

void PaletteStripView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < static_cast<int>(colors_.size()); ++i) {
        const QRectF r = tileRect(i);
        if (r.right() < 0 || r.left() > width()) continue;
        const bool selected = i == selected_;
        const QRectF disc = selected ? r : r.adjusted(5, 5, -5, -5);
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        p.setBrush(colors_[i]);
        p.drawEllipse(disc);
        if (selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ui::AppAppearance::defaultLightColor(), 2));
            p.drawEllipse(r.adjusted(-4, -4, 4, 4));
        }
    }
}

void PaletteStripView::mousePressEvent(QMouseEvent* e) {
    press_ = e->position();
    pressOffset_ = offset_;
    dragged_ = false;
}

void PaletteStripView::mouseMoveEvent(QMouseEvent* e) {
    const double dx = e->position().x() - press_.x();
    if (!dragged_ && std::fabs(dx) < 4) return;
    dragged_ = true;
    setContentOffset(pressOffset_ - dx);
}

void PaletteStripView::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragged_) tap(e->position());
}

void PaletteStripView::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    setContentOffset(offset_ - (d.x() != 0 ? d.x() : d.y()) / 2.0);
}

// ---- the screen ----

ColorViewController::ColorViewController(QWidget* parent, bool reverseShades, ParameterSink* sink)
    : QWidget(parent), reverseShades_(reverseShades), sink_(sink ? sink : &ParameterSink::renderView()) {
    strip_ = new PaletteStripView(this);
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
    strip_->setColors(colors_);
    strip_->didSelect = [this](int index) { selectTile(index); };
    if (!colors_.empty()) {
        strip_->setSelectedIndex(0);
        color_ = colors_.front();
    }
}

void ColorViewController::selectTile(int index) {
    if (index < 0 || index >= static_cast<int>(colors_.size())) return;
    strip_->setSelectedIndex(index);
    color_ = colors_[index];
    foundation::AppSounds::playSound(4);
    qDebug("%s", ui::fromQColor(color_).hexString().c_str());
    customColorSelected_ = false;
    if (valueBlock) valueBlock(color_);
}

int ColorViewController::indexOfColor(const QColor& color) const {
    for (int i = 0; i < static_cast<int>(colors_.size()); ++i)
        if (colors_[i].rgba() == color.rgba()) return i;
    return -1;
}

void ColorViewController::setDefaultColor(const QColor& color) {
    const bool first = !defaultColor_.has_value();
    defaultColor_ = color;
    if (first) setSelectedColor(color);
}

void ColorViewController::setSelectedColor(const QColor& color) {
    const int index = indexOfColor(color);
    if (index >= 0) strip_->setSelectedIndex(index);
    if (valueBlock) valueBlock(color);
}

void ColorViewController::scrollToSelectedObject() {
    const int selected = strip_->selectedIndex();
    strip_->scrollToIndex(selected >= 0 ? selected : 1);
}

void ColorViewController::resetColorToDefault() {
    sink_->setParameterText("Gradient Map Type", "None");
    // The default tile, or the first; an empty palette (or a default outside it) selects none.
    int index = defaultColor_ ? indexOfColor(*defaultColor_) : (colors_.empty() ? -1 : 0);
    strip_->setSelectedIndex(index);
    strip_->setContentOffset(-PaletteStripView::kInset);
    customColorSelected_ = false;
    if (button_->showing()) button_->toggleShowing(true);
    if (index >= 0) color_ = colors_[index];
}

void ColorViewController::fadeStrip(double to, double duration) {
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
                strip_->setSelectedIndex(-1);
                if (valueBlock) valueBlock(c);
            };
        }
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
    button_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QPointer<ui::ColorPaletteButtonView> button(button_);
    colorView_->animateColorView(show, [button, completion](bool finished) {
        if (button) button->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (completion) completion(finished);
    });
}

void ColorViewController::tapColorButton() {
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
