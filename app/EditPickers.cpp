/*
 * Shows a row of square tiles, one per title, that scrolls sideways without visible bars. A tap
 * and a programmatic move both go through select(), which keeps the index and restyles the tiles,
 * but they report differently: a tap calls valueBlock, while a reset calls the apply function
 * given at construction. Tile positions come from the resize handler, so scrolling to the
 * selection relies on a layout having run.
 */
#include "app/EditPickers.h"

#include "foundation/AppSounds.h"
#include "ui/AppAppearance.h"

#include <QScrollArea>
#include <QScrollBar>

namespace app {

namespace {
constexpr int kTile = 64;
constexpr int kSpacing = 14;
}  // namespace

TilePicker::TilePicker(QStringList titles, QColor color, QColor highlight,
                       std::function<void(int, std::function<void()>)> apply, QWidget* parent)
    : EditPicker(parent), highlight_(highlight), apply_(std::move(apply)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("background: transparent;"));
    strip_ = new QWidget;
    strip_->setStyleSheet(QStringLiteral("background: transparent;"));
    for (int i = 0; i < titles.size(); ++i) {
        auto* tile = new QPushButton(titles[i], strip_);
        tile->setFixedSize(kTile, kTile);
        tile->setFont(ui::AppAppearance::defaultTitleFontOfSize(titles[i].size() > 2 ? 16 : 22));
        tile->setCursor(Qt::PointingHandCursor);
        connect(tile, &QPushButton::clicked, this, [this, i] { tap(i); });
        tiles_ << tile;
    }
    strip_->resize(kSpacing + static_cast<int>(tiles_.size()) * (kTile + kSpacing), kTile + 2 * kSpacing);
    scroll_->setWidget(strip_);
    // Marks the default entry without applying or reporting it; resetStyleToDefault() uses the
    // same index 1.
    select(1);
}

QWidget* TilePicker::collectionView() const { return strip_; }

void TilePicker::tap(int index) {
    if (index < 0 || index >= tiles_.size()) return;
    foundation::AppSounds::playSound(4);
    select(index);
    if (valueBlock) valueBlock(index);
}

void TilePicker::resetStyleToIndex(int index, std::function<void()> completion) {
    // An index outside the list falls back to the default entry, whereas tap() ignores one.
    if (index < 0 || index >= tiles_.size()) index = 1;
    // The completion is handed over to apply_, which decides when to run it.
    if (apply_) apply_(index, std::move(completion));
    select(index);
    scrollToSelectedObject();
}

void TilePicker::select(int index) {
    selected_ = index;
    const QString normal = QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,40); border-radius: %1px; }")
                               .arg(kTile / 4);
    const QString chosen = QStringLiteral("QPushButton { color: white; background: %1; border: 3px solid white; border-radius: %2px; }")
                               .arg(highlight_.name())
                               .arg(kTile / 4);
    for (int i = 0; i < tiles_.size(); ++i) tiles_[i]->setStyleSheet(i == index ? chosen : normal);
}

void TilePicker::scrollToSelectedObject() {
    if (selected_ < 0 || selected_ >= tiles_.size()) return;
    const int centre = tiles_[selected_]->geometry().center().x();
    // The scroll bar clamps the value, so tiles near the ends stop short of the centre. Tile 3
    // starts at 14 + 3 * 78 = 248 and has its centre at 279; a 300 wide viewport scrolls to 129.
    scroll_->horizontalScrollBar()->setValue(centre - scroll_->viewport()->width() / 2);
}

void TilePicker::resizeEvent(QResizeEvent*) {
    scroll_->setGeometry(rect());
    strip_->resize(strip_->width(), height());
    for (int i = 0; i < tiles_.size(); ++i)
        tiles_[i]->move(kSpacing + i * (kTile + kSpacing), (height() - kTile) / 2 - 10);
    // Runs after the moves because it reads the selected tile's geometry.
    scrollToSelectedObject();
}

}  // namespace app
