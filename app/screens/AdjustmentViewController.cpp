/*
 * Draws a scrolling strip of adjustment names with a slider above it, and links both to the
 * adjustments of a controller object. A tap on a name selects it and runs the entry's block, which
 * binds its adjustment to the slider; then didSelectBlock copies the settings, opens the crop or
 * pulses the name. Moving the slider updates the dot under the name at once, while the new value
 * goes out through valueBlock as a closure for the receiver to run. Strip and screen share the
 * entry objects, which stand in the order of the controller's adjustments, so one index serves all
 * three.
 */
#include "app/screens/AdjustmentViewController.h"

#include "foundation/AppSounds.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace screens {

// ---- the strip ----

AdjustmentCollectionView::AdjustmentCollectionView(QWidget* parent) : QWidget(parent) {}

QFont AdjustmentCollectionView::defaultCollectionCellFont() { return ui::AppAppearance::defaultSmallButtonFont(); }

QSizeF AdjustmentCollectionView::sizeForObject(const AdjustmentCollectionViewObject& object) {
    const QSizeF size = QFontMetricsF(defaultCollectionCellFont()).size(Qt::TextSingleLine, object.title);
    return QSizeF(std::ceil(size.width()), std::ceil(size.height()));
}

void AdjustmentCollectionView::setObjects(std::vector<std::shared_ptr<AdjustmentCollectionViewObject>> objects) {
    objects_ = std::move(objects);
    visible_ = static_cast<int>(objects_.size());
    // The selection is kept by index, not by object: an index still in range now marks whatever
    // entry stands there.
    if (selected_ >= visible_) selected_ = -1;
    update();
}

void AdjustmentCollectionView::setVisibleCount(int count) {
    visible_ = std::clamp(count, 0, static_cast<int>(objects_.size()));
    if (selected_ >= visible_) selected_ = -1;
    // Fewer names make a shorter strip, so the old offset is clamped again here; this also
    // repaints.
    setContentOffset(offset_);
}

double AdjustmentCollectionView::contentWidth() const {
    double x = kLeftInset;
    for (int i = 0; i < visible_; ++i) x += sizeForObject(*objects_[i]).width() + adjustmentCollectionViewSpacing();
    // The loop adds a gap after each name; the one after the last is taken off again, unless there
    // was no name.
    return x - (visible_ > 0 ? adjustmentCollectionViewSpacing() : 0) + kRightInset;
}

QRectF AdjustmentCollectionView::cellRect(int index) const {
    double x = kLeftInset;
    // A strip of names narrower than the view moves right by half the room it leaves.
    const double span = contentWidth() - kLeftInset - kRightInset;
    // A span of 200 in a view of 300 starts 50 points right of the left inset.
    if (visible_ > 0 && span < width()) x += (width() - span) / 2;
    for (int i = 0; i < index && i < visible_; ++i)
        x += sizeForObject(*objects_[i]).width() + adjustmentCollectionViewSpacing();
    // An index outside the visible entries gives a null rectangle, which tapIndex relies on to see
    // that a neighbour does not exist.
    if (index < 0 || index >= visible_) return {};
    const QSizeF size = sizeForObject(*objects_[index]);
    return QRectF(x - offset_, (height() - size.height()) / 2, size.width(), size.height());
}

// Each cell also takes half the gap on either side, so no tap between two names is lost, and the
// half-open range gives a point on the border to one cell only. The height of the point does not
// count.
int AdjustmentCollectionView::indexAt(QPointF point) const {
    const double gap = adjustmentCollectionViewSpacing() / 2;
    for (int i = 0; i < visible_; ++i) {
        const QRectF r = cellRect(i);
        if (point.x() >= r.left() - gap && point.x() < r.right() + gap) return i;
    }
    return -1;
}

void AdjustmentCollectionView::setContentOffset(double offset) {
    // Content of 500 in a view of 300 allows offsets from 0 to 200. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp does not allow.
    offset_ = std::clamp(offset, 0.0, std::max(0.0, contentWidth() - width()));
    update();
}

// Selects and centres without running any block; a caller that wants the entry bound runs its
// block itself.
void AdjustmentCollectionView::setSelectedIndex(int index) {
    selected_ = index >= 0 && index < visible_ ? index : -1;
    // cellRect has the offset already taken off, so it is added back: at offset 100, a centre at
    // 250 in a view of 300 gives 100 + 250 - 150 = 200.
    if (selected_ >= 0) setContentOffset(offset_ + cellRect(selected_).center().x() - width() / 2.0);
    update();
}

void AdjustmentCollectionView::tapIndex(int index) {
    if (index < 0 || index >= visible_) return;
    // Told of every tap, also on an entry that cannot be chosen (which then changes nothing).
    if (willSelectBlock) willSelectBlock(index);
    if (!objects_[index]->selectable) return;
    selected_ = index;
    update();
    // The entry's own block comes first, so the slider is already bound to the new adjustment when
    // didSelectBlock decides whether to show it.
    if (objects_[index]->block) objects_[index]->block();
    if (didSelectBlock) didSelectBlock(index);
    // The nudge: bring the neighbours into view when they lie outside it (16 points of margin).
    const QRectF prev = cellRect(index - 1), next = cellRect(index + 1);
    double target = offset_;
    // With a width of 300 and the next name ending at 330, the strip moves on by 46. The previous
    // name is looked at only when the next one needs no move. The target may lie past the end;
    // setContentOffset clamps every step.
    if (!next.isNull() && next.right() + 16 > width()) target += next.right() + 16 - width();
    else if (!prev.isNull() && prev.left() - 16 < 0) target += prev.left() - 16;
    if (target != offset_) {
        const double from = offset_;
        ui::ViewAnimation::run(this, 0.24, [this, from, target](double t) { setContentOffset(ui::lerp(from, target, t)); });
    }
}

// Grows the name to 1.1 and back, 0.1 s each way. The guarded pointer turns null when the view is
// deleted, and the completions then touch no member.
void AdjustmentCollectionView::pulse(int index) {
    pulsing_ = index;
    ui::ViewAnimation::run(this, 0.1, [this](double t) {
        pulse_ = ui::lerp(1, 1.1, t);
        update();
    }, [this, self = QPointer<AdjustmentCollectionView>(this)](bool) {
        if (!self) return;
        ui::ViewAnimation::run(this, 0.1, [this](double t) {
            pulse_ = ui::lerp(1.1, 1, t);
            update();
        }, [this, self](bool) {
            if (self) pulsing_ = -1;
        });
    });
}

void AdjustmentCollectionView::paintEvent(QPaintEvent*) {
    // The names are drawn on a transparent layer of their own, because the fade below erases
    // pixels: drawn straight on the widget, it would erase the background too. The layer has
    // device resolution, so text stays sharp on scaled screens.
    QImage layer(size() * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatio());
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(defaultCollectionCellFont());
        for (int i = 0; i < visible_; ++i) {
            const QRectF r = cellRect(i);
            if (r.right() < 0 || r.left() > width()) continue;
            const QColor color =
                i == selected_ ? ui::AppAppearance::defaultTintColor() : ui::AppAppearance::defaultNeutralColor();
            p.save();
            const double s = cellScale(i);
            // Moving the centre to the origin and back makes the name scale around its middle, not
            // around the view's corner.
            p.translate(r.center());
            p.scale(s, s);
            p.translate(-r.center());
            p.setPen(color);
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, objects_[i]->title);
            if (objects_[i]->hasValue) {
                p.setPen(Qt::NoPen);
                p.setBrush(color);
                p.drawEllipse(QPointF(r.center().x(), r.bottom()), 2, 2);
            }
            p.restore();
        }
        // The last points of the strip fade into the background.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        QLinearGradient fade(width() - kFadeWidth, 0, width(), 0);
        fade.setColorAt(0, QColor(0, 0, 0, 0));
        fade.setColorAt(1, QColor(0, 0, 0, 255));
        p.fillRect(QRectF(width() - kFadeWidth, 8, kFadeWidth, height() - 16), fade);
    }
    QPainter(this).drawImage(0, 0, layer);
}

void AdjustmentCollectionView::mousePressEvent(QMouseEvent* e) {
    press_ = e->position();
    // Moves are counted from the offset at the press: pressed at 200 with offset 50 and moved to
    // 170, the strip stands at 80.
    pressOffset_ = offset_;
    dragged_ = false;
}

void AdjustmentCollectionView::mouseMoveEvent(QMouseEvent* e) {
    const double dx = e->position().x() - press_.x();
    // Less than 4 points still counts as a tap. Once passed, the drag stays a drag, so coming back
    // to the start selects nothing.
    if (!dragged_ && std::fabs(dx) < 4) return;
    dragged_ = true;
    setContentOffset(pressOffset_ - dx);
}

void AdjustmentCollectionView::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragged_) tapIndex(indexAt(e->position()));
}

void AdjustmentCollectionView::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    // A sideways turn wins over an upright one. A usual wheel notch of 120 units moves the strip
    // by 60 points.
    setContentOffset(offset_ - (d.x() != 0 ? d.x() : d.y()) / 2.0);
}

// ---- the screen ----

namespace {

// Six decimals with a point whatever the locale: 0.5 gives 0.500000. A number too long for the
// buffer, such as 1e100, gives the zero text.
QString fixedSix(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return ec == std::errc() ? QString::fromLatin1(buffer, static_cast<int>(end - buffer)) : QStringLiteral("0.000000");
}

QColor sliderColorOf(const parameters::AdjustmentObject& adjustment) {
    if (!adjustment.color() || adjustment.color()->colors.empty()) return ui::AppAppearance::defaultTintColor();
    const auto& c = adjustment.color()->colors.back();
    return QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                            static_cast<float>(c[3]));
}

}  // namespace

AdjustmentViewController::AdjustmentViewController(QWidget* parent, parameters::AdjustmentObjectController* controller)
    : QWidget(parent), controller_(controller ? *controller : parameters::AdjustmentObjectController::shared()) {
    slider_ = new ui::SliderView(this);
    slider_->resize(300, 60);
    auto* sliderEffect = new QGraphicsOpacityEffect(slider_);
    sliderEffect->setOpacity(1);  // the effect starts at 0.7 otherwise
    slider_->setGraphicsEffect(sliderEffect);
    strip_ = new AdjustmentCollectionView(this);

    for (const auto& adjustment : controller_.adjustments()) {
        auto entry = std::make_shared<AdjustmentCollectionViewObject>();
        entry->title = QString::fromStdString(adjustment->name());
        entry->hasValue = adjustment->value() != adjustment->defaultValue();
        std::weak_ptr<parameters::AdjustmentObject> weak = adjustment;
        // The weak pointer keeps the entry from holding its adjustment alive; once that is gone, a
        // tap binds nothing.
        entry->block = [this, weak] {
            if (auto a = weak.lock()) bind(a);
        };
        entries_.push_back(entry);
    }
    strip_->setObjects(entries_);
    strip_->didSelectBlock = [this](int index) {
        foundation::AppSounds::playSound(foundation::Sound::Confirm);
        const QString title = entries_[index]->title;
        // The two actions are recognised by their translated title, so the adjustment's name must
        // equal the translated string for the action to run.
        if (title == ui::Localization::string(QStringLiteral("Save to Clipboard"))) {
            saveAdjustmentsToClipboard();
        } else if (title == ui::Localization::string(QStringLiteral("Crop"))) {
            setSliderAlpha(0);
            if (cropBlock) cropBlock();
        } else {
            setSliderAlpha(1);
            strip_->pulse(index);
        }
    };
    slider_->valueBlock = [this](double value) {
        sliderValueChanged(value);
        if (!valueBlock) return;
        std::weak_ptr<parameters::AdjustmentObject> weak = adjustment_;
        // The closure holds the adjustment bound at this moment, so running it after another name
        // was chosen still sets the right one.
        valueBlock([weak, value] {
            if (auto a = weak.lock()) a->setValue(value);
        });
    };
    if (!entries_.empty()) {
        // The first entry is bound directly rather than tapped, so opening the screen plays no
        // sound and pulses nothing.
        strip_->setSelectedIndex(0);
        entries_[0]->block();
    }
}

void AdjustmentViewController::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ui::AppAppearance::defaultBackgroundColor());
}

void AdjustmentViewController::resizeEvent(QResizeEvent*) {
    strip_->setGeometry(0, height() - 46, width(), 46);
    // At least 24 points stay free on each side, up to a width of 420: a screen of 400 gives a
    // slider of 352, one of 800 gives 420.
    const int w = std::min(width() - 48, 420);
    slider_->setGeometry((width() - w) / 2, std::max(0, height() - 46 - 70), w, 60);
    // Selecting the same index again centres the name for the new width.
    strip_->setSelectedIndex(strip_->selectedIndex());
}

void AdjustmentViewController::setSliderAlpha(double alpha) {
    sliderAlpha_ = alpha;
    static_cast<QGraphicsOpacityEffect*>(slider_->graphicsEffect())->setOpacity(alpha);
    // Zero opacity only makes the slider invisible; without this it would still take the mouse.
    slider_->setAttribute(Qt::WA_TransparentForMouseEvents, alpha == 0);
}

void AdjustmentViewController::bind(const std::shared_ptr<parameters::AdjustmentObject>& adjustment) {
    adjustment_ = adjustment;
    slider_->setSliderColor(sliderColorOf(*adjustment));
    slider_->setDefaultValue(adjustment->defaultValue());
    std::weak_ptr<parameters::AdjustmentObject> weak = adjustment;
    slider_->valueDescriptionBlock = [weak](double value) -> QString {
        auto a = weak.lock();
        if (!a || !a->hasValueDescription()) return fixedSix(value);
        return QString::fromStdString(a->valueDescription(value).value_or(""));
    };
    slider_->setSliderPositionWithValue(adjustment->value());
}

void AdjustmentViewController::selectEntry(int index) {
    strip_->tapIndex(index);
}

int AdjustmentViewController::indexOfAdjustment(const std::shared_ptr<parameters::AdjustmentObject>& adjustment) const {
    const auto& list = controller_.adjustments();
    const auto found = std::find(list.begin(), list.end(), adjustment);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

void AdjustmentViewController::sliderValueChanged(double value) {
    if (!adjustment_) return;
    // Compares the slider's value, not the adjustment's, which changes only when the receiver runs
    // the closure.
    setAdjustmentHasValue(value != adjustment_->defaultValue());
}

void AdjustmentViewController::setAdjustmentHasValue(bool hasValue) {
    const int index = indexOfAdjustment(adjustment_);
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    // Repeated slider values during a drag redraw the cell only when the dot appears or goes.
    if (entries_[index]->hasValue == hasValue) return;
    entries_[index]->hasValue = hasValue;
    strip_->refreshCell(index);
}

// One line per adjustment, also for those at their default, such as "Contrast = 0.500000;".
QString AdjustmentViewController::adjustmentsText() const {
    QString text;
    for (const auto& adjustment : controller_.adjustments()) {
        const double value = adjustment->value();
        const QString valueText = adjustment->hasValueDescription()
                                      ? QString::fromStdString(adjustment->valueDescription(value).value_or(""))
                                      : fixedSix(value);
        text += QString::fromStdString(adjustment->name()) + QStringLiteral(" = ") + valueText + QStringLiteral(";\n");
    }
    return text;
}

void AdjustmentViewController::saveAdjustmentsToClipboard() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(adjustmentsText());
}

void AdjustmentViewController::resetAdjustmentsToDefault() {
    controller_.resetAdjustmentsToDefault();
    for (auto& entry : entries_) entry->hasValue = false;
    strip_->update();
    if (strip_->visibleCount() > 0) {
        strip_->setSelectedIndex(0);
        // Binding again moves the slider to the value just reset.
        entries_[0]->block();
    }
}

void AdjustmentViewController::setCropAdjustmentHidden(bool hidden) {
    if (hidden == cropAdjustmentHidden_) return;
    cropAdjustmentHidden_ = hidden;
    const int selected = strip_->selectedIndex();
    // Hides the last entry, so the crop must stay last among the adjustments. If it was selected,
    // nothing is selected afterwards: of 10 entries 9 stay, and index 9 becomes -1.
    strip_->setVisibleCount(static_cast<int>(entries_.size()) - (hidden ? 1 : 0));
    strip_->setSelectedIndex(selected);
}

}  // namespace screens
