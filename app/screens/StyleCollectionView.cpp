/*
 * Shows a horizontal strip of tiles, keeping cell widgets for the items near the visible range and
 * recycling the others. Drags, the wheel, flicks and animations move the strip through setOffset,
 * which informs the layout, marks it dirty and calls layoutTiles; that prepares the layout, asks
 * it for frames in content coordinates and places cells shifted by offset_. A tap, by mouse or
 * keyboard, runs shouldSelectItem, selectItem and didSelectItem in that order. selected_ and
 * keyItem_ are indices into objects_, so they are tested against the list before a record is read.
 * New input first stops the offset animation and the flick, as both write the same offset.
 */
#include "app/screens/StyleCollectionView.h"

#include "ui/Animation.h"
#include "ui/Clock.h"
#include "ui/KeyboardControls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace screens {

namespace {
// Horizontal travel from the press point; a press that stays below it ends as a tap on release.
constexpr double kDragThreshold = 4;
// Past either end a drag moves the strip at half speed.
constexpr double kRubberBand = 0.5;
// A flick slows by this factor per millisecond.
constexpr double kDecelerationRate = 0.998;
// Shared by each animated setContentOffset, so the return from past an end takes as long as a
// centring scroll.
constexpr double kSettleDuration = 0.3;
}  // namespace

StyleCollectionView::StyleCollectionView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Built for the height the view has now; resizeEvent or layoutIfNeeded writes the geometry
    // again when the size changes.
    layout_ = styleCollectionFlowLayout();
    layout_->setHost(this);
    ui::setDrawsOwnFocusMark(this);
    ui::makeKeyboardTappable(this, [this] {
        // keyItem_ is -1 without focus and can lie past the end after setObjects brought a shorter
        // list, so the range is tested first. The steps that follow are those of tapAt.
        if (keyItem_ < 0 || keyItem_ >= numberOfItems() || !shouldSelectItem(keyItem_)) return;
        selectItem(keyItem_, false);
        didSelectItem(keyItem_);
    });
    keyMark_ = ui::makeFocusMark(this);
}

StyleCollectionView::~StyleCollectionView() {
    // The layout's springs call back into this view: they go first.
    layout_.reset();
    // The display link's callback captures this view as well, so it goes while the members it uses
    // are still alive.
    deceleration_.reset();
}

void StyleCollectionView::applyStyleCollectionFlowLayout(CollectionFlowLayout& layout, double height) {
    layout.horizontal = true;
    layout.itemSize = QSizeF(kItemWidth, kItemHeight);
    layout.minimumInteritemSpacing = kInteritemSpacing;
    // The spacing between neighbouring tiles along the strip stays the flow layout's default.
    const double free = height - kItemHeight;
    // The free height is split 30 to 70, which puts the row above the middle. At a height of 186
    // the free part is 100, so the row runs from y 30 to y 116. Below a height of 86 both insets
    // are negative.
    layout.sectionInset = QMarginsF(kSideInset, 0.3 * free, kSideInset, 0.7 * free);
}

std::unique_ptr<StyleSpringFlowLayout> StyleCollectionView::styleCollectionFlowLayout() const {
    auto layout = std::make_unique<StyleSpringFlowLayout>();
    applyStyleCollectionFlowLayout(*layout, height());
    return layout;
}

void StyleCollectionView::invalidateCollectionLayout() {
    applyStyleCollectionFlowLayout(*layout_, height());
    layoutDirty_ = true;
    layoutTiles();
}

void StyleCollectionView::setCollectionViewLayout(std::unique_ptr<CollectionFlowLayout> layout) {
    // Ignoring null keeps layout_ set from the constructor to the destructor, which frameForItem
    // and invalidateCollectionLayout rely on. The new layout keeps its own geometry until the next
    // size change writes the carousel's into it.
    if (!layout) return;
    layout_ = std::move(layout);
    layout_->setHost(this);
    layoutDirty_ = true;
    layoutTiles();
}

void StyleCollectionView::reloadAndDisableLayout() {
    auto layout = styleCollectionFlowLayout();
    // Disabled before it is installed, because setCollectionViewLayout prepares it and places the
    // tiles at once.
    layout->setEnabled(false);
    setCollectionViewLayout(std::move(layout));
}

void StyleCollectionView::setIsEnabled(bool enabled) {
    // A layout of another type is left as it is.
    if (auto* spring = dynamic_cast<StyleSpringFlowLayout*>(layout_.get())) spring->setEnabled(enabled);
}

void StyleCollectionView::setObjects(std::vector<StyleCollectionViewObjectPtr> objects) {
    objects_ = std::move(objects);
    // The position is kept, not the record: with five new objects an index of 4 stays selected
    // even if it now holds a different record, while 5 becomes -1.
    if (selected_ >= static_cast<int>(objects_.size())) selected_ = -1;
    reloadData();
}

void StyleCollectionView::reloadData() {
    // All cells go back to the pool so that layoutTiles finds cells_ empty and hands each one its
    // record anew. A cell left in cells_ would go on showing its old record.
    for (auto& [item, cell] : cells_) {
        cell->prepareForReuse();
        cell->hide();
        reusable_.push_back(cell);
    }
    cells_.clear();
    layoutDirty_ = true;
    layoutTiles();
}

void StyleCollectionView::layoutIfNeeded() {
    // resizeEvent compares with the same laidOut_, so whichever of the two meets a new size first
    // writes the geometry for it.
    if (size() != laidOut_) {
        laidOut_ = size();
        applyStyleCollectionFlowLayout(*layout_, height());
        layoutDirty_ = true;
    }
    layoutTiles();
}

void StyleCollectionView::layoutDidAnimate() {
    // The springs moved: springs for tiles that came near are made on the next preparation.
    layoutDirty_ = true;
    layoutTiles();
}

// Cells that already show a wanted item move from cells_ to kept, missing ones come from the pool
// or are created, and what is then left in cells_ is recycled. An item that stays near the view
// therefore keeps its widget, and with it a wobble in progress.
void StyleCollectionView::layoutTiles() {
    if (!layout_) return;
    if (layoutDirty_) {
        // Cleared before preparing, so that a mark set during the preparation is not wiped out
        // afterwards.
        layoutDirty_ = false;
        layout_->prepareLayout();
    }
    const QRectF visible = layoutBounds();
    // Tiles that hang partly into view (their descriptions and wobbles too) are placed as well.
    const QRectF wanted = visible.adjusted(-StyleCollectionViewCell::kMargin, 0, StyleCollectionViewCell::kMargin, 0);
    std::vector<LayoutAttributes> attributes = layout_->layoutAttributesForElementsInRect(wanted);
    std::map<int, StyleCollectionViewCell*> kept;
    const double middle = height() / 2.0;
    for (const LayoutAttributes& a : attributes) {
        // Attributes for items outside the list are skipped, and if an item comes twice the first
        // frame wins.
        if (a.item < 0 || a.item >= static_cast<int>(objects_.size()) || kept.count(a.item)) continue;
        StyleCollectionViewCell* cell = nullptr;
        auto found = cells_.find(a.item);
        if (found != cells_.end()) {
            cell = found->second;
            cells_.erase(found);
        } else {
            if (!reusable_.empty()) {
                cell = reusable_.back();
                reusable_.pop_back();
            } else {
                cell = new StyleCollectionViewCell(this);
            }
            // The record goes in before the selected state, because the cell takes its masks and
            // fonts from it and a pooled cell still holds its former record.
            cell->setObject(objects_[a.item]);
            cell->setSelected(a.item == selected_);
            cell->show();
        }
        releaseHeldDrawing(cell);
        // From content to view coordinates: a frame at x 240 with the strip scrolled to 200 lands
        // at x 40.
        QRectF frame = a.frame.translated(-offset_);
        // In a view 200 high with a sway of 1.02, a tile centred at y 150 moves to 100 + 50 * 1.02
        // = 151. The frame gives just the position here; the tile's own stretch comes from the
        // transform, since setTileFrame does not resize the cell.
        if (sway_ != 1) {
            // The pulse stretches the strip about its middle.
            frame.moveCenter(QPointF(frame.center().x(), middle + (frame.center().y() - middle) * sway_));
            cell->setTransform(QTransform::fromScale(1, sway_));
        } else {
            // Set explicitly, as a kept or pooled cell may still carry the scale of an earlier
            // sway.
            cell->setTransform(QTransform());
        }
        cell->setTileFrame(frame);
        kept[a.item] = cell;
    }
    for (auto& [item, cell] : cells_) {
        cell->prepareForReuse();
        cell->hide();
        reusable_.push_back(cell);
    }
    cells_ = std::move(kept);
    // The keyboard mark follows its tile, so it is placed once cells_ holds the new set.
    placeKeyMark();
}

void StyleCollectionView::releaseHeldDrawing(StyleCollectionViewCell* cell) const {
    // Nothing happens while the strip's own updates are off; the next layout pass or showEvent
    // tries again.
    if (updatesEnabled() && !cell->updatesEnabled()) cell->setUpdatesEnabled(true);
}

void StyleCollectionView::showEvent(QShowEvent* event) {
    for (auto& [item, cell] : cells_) releaseHeldDrawing(cell);
    // Pooled cells can have been made during the hold too.
    for (StyleCollectionViewCell* cell : reusable_) releaseHeldDrawing(cell);
    QWidget::showEvent(event);
}

void StyleCollectionView::placeKeyMark() {
    if (!keyMark_) return;
    auto found = cells_.find(keyItem_);
    // A keyItem_ of -1 is covered by the last test, since cells_ has no negative keys.
    if (!hasFocus() || !ui::keyboardFocusShown() || found == cells_.end()) {
        keyMark_->hide();
        return;
    }
    keyMark_->setGeometry(found->second->tileFrame().toAlignedRect().adjusted(-4, -4, 4, 4));
    // Cells created after the mark are stacked above it, so it is brought to the front each time.
    keyMark_->raise();
    keyMark_->show();
}

void StyleCollectionView::keyPressEvent(QKeyEvent* event) {
    const int n = numberOfItems();
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (!step || n == 0) return QWidget::keyPressEvent(event);
    // Without a keyboard tile the step starts from the selected tile, or from item 0 if none is
    // selected.
    const int from = keyItem_ >= 0 ? keyItem_ : std::max(selected_, 0);
    // n is at least 1 here, which gives std::clamp a valid range. The ends do not wrap: with five
    // items, Right on item 4 stays on item 4.
    keyItem_ = std::clamp(from + step, 0, n - 1);
    scrollItemToCentre(keyItem_, true);
    // Placed for the present offset; while the scroll runs, each layoutTiles moves the mark along,
    // and it appears then if the tile had no cell yet.
    placeKeyMark();
}

void StyleCollectionView::focusInEvent(QFocusEvent* event) {
    // The keyboard starts on the selected tile, scrolled into view when the keyboard brought the
    // focus. A click brings it too, before the click itself arrives: the strip stays where it is,
    // so that the click lands on the tile that was under the pointer.
    if (keyItem_ < 0 || keyItem_ >= numberOfItems()) keyItem_ = std::max(selected_, 0);
    // On an empty strip keyItem_ is 0 at this point, and scrollItemToCentre returns at once
    // because it tests the range itself.
    if (event->reason() != Qt::MouseFocusReason && !cellForItem(keyItem_)) scrollItemToCentre(keyItem_, false);
    placeKeyMark();
    QWidget::focusInEvent(event);
}

void StyleCollectionView::focusOutEvent(QFocusEvent* event) {
    // Forgotten, so that the next focus starts from the selected tile again.
    keyItem_ = -1;
    placeKeyMark();
    QWidget::focusOutEvent(event);
}

// cells_ also holds tiles in the margin beside the view, so an item can have a cell and still give
// null here.
StyleCollectionViewCell* StyleCollectionView::cellForItem(int item) const {
    auto found = cells_.find(item);
    if (found == cells_.end()) return nullptr;
    // On screen: some of its tile is inside the view.
    return found->second->tileFrame().intersects(QRectF(rect())) ? found->second : nullptr;
}

QRectF StyleCollectionView::frameForItem(int item) {
    if (item < 0 || item >= static_cast<int>(objects_.size())) return {};
    // A pending preparation is done first, so the frame fits the present geometry. It contains
    // neither the scroll offset nor the sway, which layoutTiles adds when it places a cell.
    if (layoutDirty_) layoutTiles();
    const std::optional<LayoutAttributes> a = layout_->layoutAttributesForItem(item);
    return a ? a->frame : QRectF();
}

int StyleCollectionView::itemAt(QPointF point) const {
    // The tile frames are tested because the cells are larger than their tiles and let the mouse
    // through. Where two frames hold the point, the lower index wins.
    for (const auto& [item, cell] : cells_)
        if (cell->tileFrame().contains(point)) return item;
    return -1;
}

QSizeF StyleCollectionView::contentSize() const { return layout_ ? layout_->collectionViewContentSize() : QSizeF(); }

double StyleCollectionView::minOffsetX() const { return -inset_.left(); }

double StyleCollectionView::maxOffsetX() const {
    // Content narrower than the view makes both ends equal, so callers can pass them to std::clamp
    // in any case. Content 1000 wide in a view of 400, without insets, ends at 600.
    return std::max(minOffsetX(), contentSize().width() + inset_.right() - width());
}

// The one place that changes offset_. It does not clamp, since a drag past an end needs offsets
// outside the range; callers that want the limits apply them first.
void StyleCollectionView::setOffset(QPointF offset) {
    const QRectF newBounds(offset, QSizeF(size()));
    // Asked while offset_ still has its old value, so the layout can read the old bounds from its
    // host and compare.
    if (layout_) layout_->shouldInvalidateLayoutForBoundsChange(newBounds);
    // Prepared again either way: tiles that come near the view get their springs (the moved
    // springs keep where they swing).
    layoutDirty_ = true;
    offset_ = offset;
    layoutTiles();
}

void StyleCollectionView::setContentOffset(QPointF offset, bool animated) {
    // Otherwise the next step of a running animation would overwrite the new offset. The QPointer
    // reads null once the animation object is gone.
    if (scrollAnimation_) scrollAnimation_->cancel();
    if (!animated) {
        setOffset(offset);
        return;
    }
    const QPointF from = offset_;
    scrollAnimation_ = ui::ViewAnimation::run(this, kSettleDuration, [this, from, offset](double t) {
        setOffset(QPointF(ui::lerp(from.x(), offset.x(), t), ui::lerp(from.y(), offset.y(), t)));
    });
}

// ---- selection ----

void StyleCollectionView::selectItem(int item, bool centre) {
    if (item < 0 || item >= static_cast<int>(objects_.size())) return;
    if (selected_ != item) {
        // Looked up in cells_ and not through cellForItem, so that a tile just outside the view
        // changes its look too. An item without a cell gets its state from layoutTiles when it
        // comes near.
        if (auto found = cells_.find(selected_); found != cells_.end()) found->second->setSelected(false);
        selected_ = item;
    }
    // Runs for an item that was already selected as well; shouldSelectItem uses that to show the
    // old selection again.
    if (auto found = cells_.find(item); found != cells_.end()) found->second->setSelected(true);
    if (centre) scrollItemToCentre(item, false);
}

void StyleCollectionView::scrollItemToCentre(int item, bool animated) {
    if (item < 0 || item >= static_cast<int>(objects_.size())) return;
    // The size decides both the frame and the scroll limits, so a size not yet laid out is dealt
    // with first.
    layoutIfNeeded();
    const QRectF frame = frameForItem(item);
    // At rest the first tile is centred at 16 + 52 = 68; in a view 400 wide that asks for 68 - 200
    // = -132, which without an inset is clamped to 0.
    const double x = std::clamp(frame.center().x() - width() / 2.0, minOffsetX(), maxOffsetX());
    setContentOffset(QPointF(x, offset_.y()), animated);
}

void StyleCollectionView::deselectAll() {
    if (auto found = cells_.find(selected_); found != cells_.end()) found->second->setSelected(false);
    selected_ = -1;
}

void StyleCollectionView::setSelectedObject(const StyleCollectionViewObjectPtr& object) {
    // Compares pointers, so a different record with equal contents does not match, and an unknown
    // one leaves the selection alone.
    const auto found = std::find(objects_.begin(), objects_.end(), object);
    if (found == objects_.end()) return;
    selectItem(static_cast<int>(found - objects_.begin()), true);
}

void StyleCollectionView::performSelectionAnimation(int item) {
    if (StyleCollectionViewCell* cell = cellForItem(item)) cell->performSelectionAnimation();
}

bool StyleCollectionView::shouldSelectItem(int item) {
    if (item < 0 || item >= static_cast<int>(objects_.size())) return false;
    // A copy, because the block may replace the list through setObjects and a reference into it
    // would then dangle.
    const StyleCollectionViewObjectPtr object = objects_[item];
    if (willSelectBlock) willSelectBlock(cellForItem(item), object);
    if (!object->selectable) {
        // The previous selection stays shown: select it again once this tap is over.
        QTimer::singleShot(0, this, [this] {
            // selected_ is read when the timer fires, so a selection made in the meantime is the
            // one shown. With this view as its context, the timer does not fire once the view is
            // gone.
            if (selected_ >= 0) selectItem(selected_, false);
        });
        return false;
    }
    return true;
}

void StyleCollectionView::didSelectItem(int item) {
    if (item < 0 || item >= static_cast<int>(objects_.size())) return;
    const StyleCollectionViewObjectPtr object = objects_[item];
    StyleCollectionViewCell* cell = cellForItem(item);
    if (object->block) object->block();
    if (didSelectBlock) didSelectBlock(cell, object);
    autoScrollToNextIndexPath(item);
    // Fetched again, because the blocks may have reloaded the strip and left the earlier cell in
    // the pool or on another item.
    if (StyleCollectionViewCell* now = cellForItem(item)) now->performSelectionAnimation();
}

void StyleCollectionView::tapAt(QPointF point) {
    const int item = itemAt(point);
    if (item < 0) return;
    if (!shouldSelectItem(item)) return;
    // Not centred here, as didSelectItem does its own, smaller scroll.
    selectItem(item, false);
    didSelectItem(item);
}

// ---- scrolling to items ----

void StyleCollectionView::autoScrollToNextIndexPath(int item) {
    // The right side is tried first. The previous tile has its turn when the next one already fits
    // or when its target fails the range test.
    if (!cellForItem(item)) return;
    layoutIfNeeded();
    const int n = static_cast<int>(objects_.size());
    // The last item stands in for its own next tile and the first for its own previous one. A
    // single item has -1 as its previous, for which frameOf gives an empty rectangle.
    const bool last = item == n - 1;
    const int next = last ? item : item + 1;
    const int previous = last ? item - 1 : std::max(item - 1, 0);
    auto frameOf = [&](int i) { return i >= 0 && i < n ? frameForItem(i) : QRectF(); };
    const QRectF nextRect = frameOf(next), previousRect = frameOf(previous);
    // In the coordinates of the view the carousel sits in.
    const QPointF toSuperview = pos() - offset_;
    const double frameWidth = width(), boundsWidth = width(), contentWidth = contentSize().width();
    const double low = -inset_.left();
    auto nudgeTo = [&](QPointF target) {
        if (scrollAnimation_) scrollAnimation_->cancel();
        const QPointF from = offset_;
        scrollAnimation_ = ui::ViewAnimation::run(this, kNudgeDuration, [this, from, target](double t) {
            setOffset(QPointF(ui::lerp(from.x(), target.x(), t), ui::lerp(from.y(), target.y(), t)));
        });
    };
    if (!nextRect.isEmpty()) {
        const QRectF r = nextRect.translated(toSuperview);
        if (r.right() > frameWidth) {
            // With the view at x 0 and 400 wide, an offset of 100 and a right edge at 560 in the
            // content, r.right() is 460, t is 160 and the strip goes to 176. For the last tile at
            // rest, kNudge equals the side inset, so without content insets the strip stops
            // exactly at its end.
            const double t = offset_.x() + (r.right() - frameWidth);
            if (t >= low && t + (boundsWidth - inset_.left()) <= contentWidth) {
                nudgeTo(QPointF(t + kNudge, offset_.y()));
                return;
            }
        }
    }
    if (previousRect.isEmpty()) return;
    const QRectF r = previousRect.translated(toSuperview);
    if (!(r.left() < 0)) return;
    // r.left() is negative here, so t lies left of the present offset. For the first tile at rest,
    // its left edge at 16, t is 16 and the nudge ends at 0.
    const double t = offset_.x() + r.left();
    if (t >= low && t + (boundsWidth - inset_.left()) <= contentWidth) nudgeTo(QPointF(t - kNudge, 0));
}

void StyleCollectionView::scrollToIndexPath(int item, bool animated) {
    const double boundsWidth = width();
    // Counts by the fixed pitch and not by the layout's frames, so springs in motion do not affect
    // the target. Item 5 in a view 400 wide gives 600 - 232 = 368.
    double t = static_cast<double>(static_cast<float>(item) * static_cast<float>(kScrollPitch)) -
               (boundsWidth * 0.5 + 32);
    if (t < -inset_.left()) t = -inset_.left();
    // The right limit comes last and wins where the two disagree.
    if (t + (boundsWidth - inset_.left()) >= contentSize().width()) t = contentSize().width() - boundsWidth;
    setContentOffset(QPointF(t, -inset_.top()), animated);
}

// ---- size, touches ----

void StyleCollectionView::resizeEvent(QResizeEvent*) {
    if (size() == laidOut_) return;
    // The row follows the height: the insets are fractions of the free height.
    laidOut_ = size();
    invalidateCollectionLayout();
    // The chosen tile stays in the middle at every size (the first layout happens at whatever size
    // the view was made with).
    if (selected_ >= 0) {
        // A scroll under way aims at an offset worked out for the old width, and a flick would
        // carry the tile away from the middle again.
        stopScrolling();
        scrollItemToCentre(selected_, false);
    }
}

void StyleCollectionView::stopScrolling() {
    if (scrollAnimation_) scrollAnimation_->cancel();
    if (deceleration_) deceleration_->stop();
}

void StyleCollectionView::mousePressEvent(QMouseEvent* e) {
    // Stopped first, so that pressOffset_ is the offset at which the strip was caught.
    stopScrolling();
    pressed_ = true;
    dragging_ = false;
    pressPoint_ = e->position();
    pressOffset_ = offset_;
    velocity_ = 0;
    lastMoveTime_ = ui::MediaClock::now();
    lastMoveX_ = e->position().x();
}

void StyleCollectionView::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    const double dx = e->position().x() - pressPoint_.x();
    // Once set, dragging_ stays set until the release, so coming back to the press point does not
    // turn the drag into a tap.
    if (!dragging_ && std::fabs(dx) < kDragThreshold) return;
    dragging_ = true;
    // Measured from the press and not from the last move, so the halving below applies once to the
    // whole overshoot and does not build up from move to move.
    double x = pressOffset_.x() - dx;
    // Past the ends the strip follows at half speed and springs back on release.
    if (x < minOffsetX()) x = minOffsetX() - (minOffsetX() - x) * kRubberBand;
    // With the right end at 600, a drag that asks for 640 shows 620.
    if (x > maxOffsetX()) x = maxOffsetX() + (x - maxOffsetX()) * kRubberBand;
    const double now = ui::MediaClock::now();
    // Per second, and positive when the offset grows. Two moves at the same clock reading keep the
    // former value, which avoids a division by zero.
    if (now > lastMoveTime_) velocity_ = -(e->position().x() - lastMoveX_) / (now - lastMoveTime_);
    lastMoveTime_ = now;
    lastMoveX_ = e->position().x();
    // The pointer in content coordinates, stored before setOffset because that prepares the
    // layout, which can ask its host for this point.
    panLocation_ = e->position() + QPointF(x, offset_.y());
    setOffset(QPointF(x, offset_.y()));
}

void StyleCollectionView::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_) return;
    pressed_ = false;
    if (!dragging_) {
        tapAt(e->position());
        return;
    }
    dragging_ = false;
    panLocation_ = QPointF();
    if (!deceleration_) {
        deceleration_ = std::make_unique<ui::DisplayLink>([this] {
            const double now = ui::MediaClock::now();
            // The first tick has no predecessor and counts as a sixtieth of a second. The cap
            // keeps a stalled event loop from causing a leap: at 2000 per second one step covers
            // at most 200.
            const double dt = lastTick_ < 0 ? 1 / 60.0 : std::clamp(now - lastTick_, 0.0, 0.1);
            lastTick_ = now;
            decelerate(dt);
        });
    }
    // The link starts after a slow release as well; decelerate ends it on the first tick, and that
    // tick is also what brings an overshot strip back.
    lastTick_ = -1;
    deceleration_->start();
}

void StyleCollectionView::decelerate(double seconds) {
    const double x = offset_.x();
    const bool outside = x < minOffsetX() || x > maxOffsetX();
    // Past an end the remaining speed is dropped and an animated return takes over.
    if (outside || std::fabs(velocity_) < 5) {
        deceleration_->stop();
        if (outside) setContentOffset(QPointF(std::clamp(x, minOffsetX(), maxOffsetX()), offset_.y()), true);
        return;
    }
    // Raised to the elapsed milliseconds, so the slowing does not depend on the tick rate. A
    // sixtieth of a second leaves about 0.967 of the speed, a full second about 0.135.
    velocity_ *= std::pow(kDecelerationRate, seconds * 1000);
    setOffset(QPointF(x + velocity_ * seconds, offset_.y()));
}

void StyleCollectionView::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    // A usual wheel notch reports 120 and moves the strip by 60. A horizontal turn takes
    // precedence over a vertical one.
    const double step = (d.x() != 0 ? d.x() : d.y()) / 2.0;
    stopScrolling();
    setOffset(QPointF(std::clamp(offset_.x() - step, minOffsetX(), maxOffsetX()), offset_.y()));
}

// ---- sway ----

void StyleCollectionView::applyDefaultSway(double speed) {
    removeSway();
    if (speed == 0) return;
    swayAnimation_ = new QVariantAnimation(this);
    // The time for one way. Speed 1 gives 0.4 seconds, so 0.8 for the whole cycle; speed 2 gives
    // about 0.23.
    const double seconds = 0.4 / (0.25 + 0.75 * speed);
    // Out to 1.025 and back, for ever.
    swayAnimation_->setDuration(static_cast<int>(std::lround(2 * seconds * 1000)));
    swayAnimation_->setStartValue(1.0);
    swayAnimation_->setKeyValueAt(0.5, 1.025);
    swayAnimation_->setEndValue(1.0);
    swayAnimation_->setLoopCount(-1);
    connect(swayAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The sway moves a tile's edges by about a point at most: the tiles are laid out (and
        // drawn) again only once it has moved them by a quarter of a point, not at every frame.
        const double next = v.toDouble();
        // Compared with the scale last applied and not with the previous frame, so small steps add
        // up until they count.
        if (std::abs(next - sway_) * StyleCollectionViewCell::kTileHeight < 0.25) return;
        sway_ = next;
        layoutTiles();
    });
    swayAnimation_->start();
}

double StyleCollectionView::swayPeriod() const {
    return swayAnimation_ ? swayAnimation_->duration() / 1000.0 : 0.0;
}

void StyleCollectionView::removeSway() {
    if (!swayAnimation_) return;
    swayAnimation_->stop();
    delete swayAnimation_;
    swayAnimation_ = nullptr;
    // Back to 1 and laid out at once, or the tiles would keep the stretch of the moment the sway
    // ended.
    sway_ = 1;
    layoutTiles();
}

}  // namespace screens
