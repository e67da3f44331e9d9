/*
 * Computes tile frames for a scrolling strip in two stages: prepareLayout builds the resting flow
 * from the host's size and item count, and the attribute queries then answer from it, changed by
 * each subclass. The spring layout keeps moving copies of the tiles near the visible region,
 * pushes them on scroll steps and lets a display link swing them back. The centred and reverse
 * layouts only adjust the flow's answers. prepareLayout has to run again after the item count
 * changes, because the queries read the stored flow.
 */
#include "app/screens/StyleCollectionLayouts.h"

#include "ui/Clock.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace screens {

// ---- flow layout ----

CollectionFlowLayout::~CollectionFlowLayout() = default;

void CollectionFlowLayout::prepareLayout() {
    flow_.clear();
    if (!host_) return;
    const QRectF bounds = host_->layoutBounds();
    const int n = std::max(0, host_->numberOfItems());
    // Along the scroll axis the items form lines; across it as many fit as the free size allows.
    const double across = horizontal ? bounds.height() - sectionInset.top() - sectionInset.bottom()
                                     : bounds.width() - sectionInset.left() - sectionInset.right();
    const double itemAcross = horizontal ? itemSize.height() : itemSize.width();
    const double itemAlong = horizontal ? itemSize.width() : itemSize.height();
    // The spacing is added to the free size because the last tile of a line needs none after it:
    // 110 holds two tiles of 50 with a gap of 10, since 120 / 60 = 2. The tiny term keeps rounding
    // from losing an exact fit, and the lower bound of 1 still places tiles in a view too small
    // for one.
    const int perLine =
        std::max(1, static_cast<int>(std::floor((across + minimumInteritemSpacing + 1e-9) /
                                                (itemAcross + minimumInteritemSpacing))));
    flow_.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int line = i / perLine, slot = i % perLine;
        const double along = line * (itemAlong + minimumLineSpacing);
        const double acrossPos = slot * (itemAcross + minimumInteritemSpacing);
        LayoutAttributes a;
        a.item = i;
        a.frame = horizontal ? QRectF(sectionInset.left() + along, sectionInset.top() + acrossPos, itemSize.width(),
                                      itemSize.height())
                             : QRectF(sectionInset.left() + acrossPos, sectionInset.top() + along, itemSize.width(),
                                      itemSize.height());
        flow_.push_back(a);
    }
    // Rounded up so that a partly filled line counts: 5 items at 2 per line make 3 lines, and 3 *
    // 50 + 2 * 10 = 170 in length.
    const int lines = n == 0 ? 0 : (n + perLine - 1) / perLine;
    const double length = lines * itemAlong + std::max(0, lines - 1) * minimumLineSpacing;
    contentSize_ = horizontal ? QSizeF(sectionInset.left() + length + sectionInset.right(), bounds.height())
                              : QSizeF(bounds.width(), sectionInset.top() + length + sectionInset.bottom());
}

std::vector<LayoutAttributes> CollectionFlowLayout::flowAttributesInRect(const QRectF& rect) const {
    std::vector<LayoutAttributes> out;
    for (const LayoutAttributes& a : flow_)
        if (a.frame.intersects(rect)) out.push_back(a);
    return out;
}

// An item's index is also its position in flow_; an index outside it gives no value.
std::optional<LayoutAttributes> CollectionFlowLayout::flowAttributesForItem(int item) const {
    if (item < 0 || item >= static_cast<int>(flow_.size())) return std::nullopt;
    return flow_[item];
}

std::vector<LayoutAttributes> CollectionFlowLayout::layoutAttributesForElementsInRect(const QRectF& rect) {
    return flowAttributesInRect(rect);
}

std::optional<LayoutAttributes> CollectionFlowLayout::layoutAttributesForItem(int item) {
    return flowAttributesForItem(item);
}

// Plain scrolling changes only the origin of the bounds and keeps the flow valid; a new size can
// change how many tiles fit per line.
bool CollectionFlowLayout::shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) {
    return !host_ || newBounds.size() != host_->layoutBounds().size();
}

// Needs the full set of items, since a part of the strip would have a different extent and be
// shifted by a different amount. Three tiles spanning 10 to 180 in a view 400 wide move by (400 -
// 170) / 2 = 115, less any left content inset.
void CollectionFlowLayout::centreStrip(std::vector<LayoutAttributes>& attributes) const {
    if (!host_ || attributes.empty()) return;
    double minX = FLT_MAX, maxX = FLT_MIN;
    for (const LayoutAttributes& a : attributes) {
        minX = std::min(minX, a.frame.left());
        maxX = std::max(maxX, a.frame.right());
    }
    const double width = host_->layoutBounds().width();
    if (maxX - minX >= width || static_cast<int>(attributes.size()) != host_->numberOfItems()) return;
    // Every tile moves by half the room the strip leaves, less the content inset: the strip keeps
    // its leading section inset, so it sits that far right of the middle.
    const double shift = (width - (maxX - minX)) / 2 - host_->contentInset().left();
    for (LayoutAttributes& a : attributes) a.frame.translate(shift, 0);
}

// ---- spring layout ----

StyleSpringFlowLayout::StyleSpringFlowLayout() { horizontal = true; }

// Defined here because the header only forward-declares ui::DisplayLink, and destroying link_
// needs the complete type.
StyleSpringFlowLayout::~StyleSpringFlowLayout() {
    springs_.clear();
    visible_.clear();
}

// Refreshes the flow first, then brings the springs in line with it: drop those out of range, move
// the anchors, add the newcomers. Surviving springs keep their displacement and speed, so
// preparing again does not interrupt a swing.
void StyleSpringFlowLayout::prepareLayout() {
    CollectionFlowLayout::prepareLayout();
    if (!host()) return;
    const QRectF bounds = host()->layoutBounds();
    const QRectF region = bounds.adjusted(-kRegionMargin, -kRegionMargin, kRegionMargin, kRegionMargin);
    // Chosen by resting frames, not by where the springs have carried the tiles, so a swing alone
    // cannot add or drop a spring.
    const std::vector<LayoutAttributes> near = flowAttributesInRect(region);
    std::set<int> nearItems;
    for (const LayoutAttributes& a : near) nearItems.insert(a.item);

    // Springs of tiles that left the region go.
    std::erase_if(springs_, [&](const ItemSpring& s) {
        if (nearItems.count(s.item.item)) return false;
        // visible_ holds the item numbers of springs_ and must change with it; a number left
        // behind would stop the tile from getting a spring when it returns.
        visible_.erase(s.item.item);
        return true;
    });

    // A spring whose resting place moved (a new height or item count) moves with it, keeping its
    // swing.
    for (ItemSpring& s : springs_)
        if (const std::optional<LayoutAttributes> rest = flowAttributesForItem(s.item.item)) {
            const QPointF moved = rest->center() - s.anchor;
            s.anchor = rest->center();
            s.item.setCenter(s.item.center() + moved);
        }

    const QPointF touch = host()->panLocation();
    for (const LayoutAttributes& a : near) {
        if (visible_.count(a.item)) continue;
        ItemSpring spring{a, a.center(), QPointF()};
        if (touch != QPointF(0, 0)) {
            // A tile that comes in while the strip is dragged starts displaced like its neighbours.
            const double resistance = (std::fabs(touch.y() - spring.anchor.y()) +
                                       std::fabs(touch.x() - spring.anchor.x())) / kNewSpringResistance;
            // The shift grows with distance but never exceeds the scroll step. For a step of -20,
            // a tile 250 away gets -10, and one 1000 away is held at -20. Shifting content by -10
            // while the offset moves by -20 makes the tile travel 10 on screen, which is the lag.
            const double shift = latestDelta_ < 0 ? std::max(latestDelta_, latestDelta_ * resistance)
                                                  : std::min(latestDelta_, latestDelta_ * resistance);
            QPointF c = spring.item.center();
            c.rx() += shift;
            spring.item.setCenter(c);
        }
        springs_.push_back(spring);
        visible_.insert(a.item);
    }
    // Tiles that came in displaced need the display link running to bring them back to their
    // anchors.
    if (springsMoving()) startSprings();
}

// Answers from the springs, so only tiles within the prepared region can appear. Centring works on
// copies and leaves the springs' own positions alone.
std::vector<LayoutAttributes> StyleSpringFlowLayout::layoutAttributesForElementsInRect(const QRectF& rect) {
    std::vector<LayoutAttributes> out;
    const double height = host() ? host()->layoutBounds().height() : 0;
    // The row sits in the middle of the band between the section insets.
    const double middle = sectionInset.top() + (height - sectionInset.bottom() - sectionInset.top()) / 2;
    for (const ItemSpring& s : springs_) {
        if (!s.item.frame.intersects(rect)) continue;
        LayoutAttributes a = s.item;
        if (horizontal) a.setCenter(QPointF(a.center().x(), middle));
        out.push_back(a);
    }
    // springs_ is in order of arrival, which depends on the scroll direction; sorting gives
    // callers item order.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.item < b.item; });
    if (centerLayout_) centreStrip(out);
    return out;
}

// A tile with a spring answers with its moving frame, any other with its resting frame.
std::optional<LayoutAttributes> StyleSpringFlowLayout::layoutAttributesForItem(int item) {
    for (const ItemSpring& s : springs_)
        if (s.item.item == item) return s.item;
    return flowAttributesForItem(item);
}

// Turns a scroll step into a push on the springs and answers false, so the flow is not prepared
// again for it. The host must still report the old bounds during the call, because the step is the
// difference between the new and the current origin.
bool StyleSpringFlowLayout::shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) {
    if (!enabled_ || !host()) return true;
    const QRectF current = host()->layoutBounds();
    latestDelta_ = horizontal ? newBounds.x() - current.x() : newBounds.y() - current.y();
    const QPointF touch = host()->panLocation();
    for (ItemSpring& s : springs_) updateItemInSpringBehavior(s, touch);
    if (springsMoving()) startSprings();
    return false;
}

LayoutAttributes StyleSpringFlowLayout::updateItemInSpringBehavior(ItemSpring& spring, QPointF touch) {
    // The origin stands for no finger: scrolling that goes on without a touch does not push the
    // tiles.
    if (touch == QPointF(0, 0)) return spring.item;
    const double distance = horizontal ? std::fabs(touch.x() - spring.anchor.x())
                                       : std::fabs(touch.y() - spring.anchor.y());
    const double resistance = distance / kScrollResistance;
    double shift = 0;
    if (latestDelta_ < 0) shift = std::max(latestDelta_, latestDelta_ * resistance);
    else if (latestDelta_ > 0) shift = std::min(latestDelta_, latestDelta_ * resistance);
    // Whole steps, rounded down: 2.5 becomes 2 and -2.5 becomes -3.
    const double step = std::floor(static_cast<float>(shift));
    QPointF c = spring.item.center();
    if (horizontal) c.rx() += step;
    else c.ry() += step;
    spring.item.setCenter(c);
    return spring.item;
}

// Integrates a damped spring in slices of at most 1/240 second, which keeps a long frame stable:
// 0.01 seconds gives 3 slices. Velocity is updated before position in each slice, and the new
// velocity moves the tile.
void StyleSpringFlowLayout::stepSprings(double seconds) {
    const double omega = 2 * std::numbers::pi * kFrequency;
    const int substeps = std::max(1, static_cast<int>(std::ceil(seconds * 240)));
    const double dt = seconds / substeps;
    for (ItemSpring& s : springs_) {
        QPointF c = s.item.center();
        for (int k = 0; k < substeps; ++k) {
            const QPointF a = -(omega * omega) * (c - s.anchor) - (2 * kDamping * omega) * s.velocity;
            s.velocity += a * dt;
            c += s.velocity * dt;
        }
        // Close enough and slow enough: at rest on its anchor.
        if (std::hypot(c.x() - s.anchor.x(), c.y() - s.anchor.y()) < 0.05 &&
            std::hypot(s.velocity.x(), s.velocity.y()) < 0.5) {
            // Snapping ends the motion as springsMoving sees it; otherwise the ever smaller swing
            // would keep the display link running.
            c = s.anchor;
            s.velocity = QPointF();
        }
        s.item.setCenter(c);
    }
}

bool StyleSpringFlowLayout::springsMoving() const {
    return std::any_of(springs_.begin(), springs_.end(), [](const ItemSpring& s) {
        return s.item.center() != s.anchor || s.velocity != QPointF();
    });
}

// May be called on each scroll step: the link is created once and started only if it is not
// already running.
void StyleSpringFlowLayout::startSprings() {
    if (!link_) {
        link_ = std::make_unique<ui::DisplayLink>([this] {
            const double now = ui::MediaClock::now();
            // The first tick has no predecessor and counts as one frame at 60 per second. Later
            // ones are limited to 0.1 seconds, so a stall does not throw the tiles forward.
            const double dt = lastTick_ < 0 ? 1 / 60.0 : std::clamp(now - lastTick_, 0.0, 0.1);
            lastTick_ = now;
            stepSprings(dt);
            // The host is told before the check for rest, so the final positions are placed too.
            if (host()) host()->layoutDidAnimate();
            if (!springsMoving()) {
                link_->stop();
                // Forgets the time so that the pause until the next start is not taken for a
                // frame.
                lastTick_ = -1;
            }
        });
    }
    if (link_->state() != QAbstractAnimation::Running) link_->start();
}

// ---- centred layout ----

std::vector<LayoutAttributes> StyleCenteredFlowLayout::layoutAttributesForElementsInRect(const QRectF& rect) {
    // Kept as a member so that centeredLayoutAttributes can return the result of the latest query.
    centered_ = flowAttributesInRect(rect);
    centreStrip(centered_);
    return centered_;
}

// ---- reverse layout ----

std::optional<LayoutAttributes> ReverseCollectionLayout::layoutAttributesForItem(int item) {
    // Item and position mirror each other: with 5 items, item 0 takes the frame of position 4 and
    // item 4 that of position 0. An item outside the range maps outside the flow and gives no
    // value.
    const int n = host() ? host()->numberOfItems() : 0;
    std::optional<LayoutAttributes> a = flowAttributesForItem(n - 1 - item);
    if (a) a->item = item;
    return a;
}

std::vector<LayoutAttributes> ReverseCollectionLayout::layoutAttributesForElementsInRect(const QRectF& rect) {
    std::vector<LayoutAttributes> out;
    const int n = host() ? host()->numberOfItems() : 0;
    // The flow is walked from its start, so the results come out with falling item numbers.
    for (const LayoutAttributes& a : flowAttributesInRect(rect)) {
        // The frame stays in its place and is labelled with the item that now sits there.
        LayoutAttributes mirrored = a;
        mirrored.item = n - 1 - a.item;
        out.push_back(mirrored);
    }
    return out;
}

}  // namespace screens
