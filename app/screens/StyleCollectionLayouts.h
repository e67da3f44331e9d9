// The layouts of the style carousel. A flow layout places equal tiles in rows along one scroll
// axis; `StyleSpringFlowLayout` hangs every tile near the visible region on a damped spring
// anchored at its resting centre, so that while the strip is dragged the tiles lag behind the
// finger (the more, the farther they are from it) and swing back; `StyleCenteredFlowLayout` only
// centres a strip narrower than the view; `ReverseCollectionLayout` shows a section's items in
// reverse order. Geometry is in content coordinates (the view's bounds origin is its scroll offset).
#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace ui {
class DisplayLink;
}

namespace screens {

struct LayoutAttributes {
    int item = 0;
    QRectF frame;
    QPointF center() const { return frame.center(); }
    void setCenter(QPointF c) { frame.moveCenter(c); }
};

// What a layout reads of the view it lays out.
class CollectionLayoutHost {
public:
    virtual ~CollectionLayoutHost() = default;
    // Origin = the content offset, size = the view's size.
    virtual QRectF layoutBounds() const = 0;
    virtual int numberOfItems() const = 0;
    virtual QMarginsF contentInset() const { return {}; }
    // Where the finger dragging the view is, in content coordinates; (0, 0) when none is.
    virtual QPointF panLocation() const { return {}; }
    // The layout's items moved on their own (springs): place the tiles again.
    virtual void layoutDidAnimate() {}
};

class CollectionFlowLayout {
public:
    virtual ~CollectionFlowLayout();

    void setHost(CollectionLayoutHost* host) { host_ = host; }
    CollectionLayoutHost* host() const { return host_; }

    bool horizontal = true;
    QSizeF itemSize{50, 50};
    double minimumInteritemSpacing = 10;
    double minimumLineSpacing = 10;
    QMarginsF sectionInset;

    // Recomputes the flow for the host's current size and item count.
    virtual void prepareLayout();
    virtual std::vector<LayoutAttributes> layoutAttributesForElementsInRect(const QRectF& rect);
    virtual std::optional<LayoutAttributes> layoutAttributesForItem(int item);
    // True: the whole layout is to be prepared again for these bounds.
    virtual bool shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds);
    QSizeF collectionViewContentSize() const { return contentSize_; }

protected:
    // The flow's own answers (what the subclasses start from).
    std::vector<LayoutAttributes> flowAttributesInRect(const QRectF& rect) const;
    std::optional<LayoutAttributes> flowAttributesForItem(int item) const;
    // Moves a strip narrower than the view to its middle when every item is among `attributes`.
    void centreStrip(std::vector<LayoutAttributes>& attributes) const;

private:
    CollectionLayoutHost* host_ = nullptr;
    std::vector<LayoutAttributes> flow_;
    QSizeF contentSize_;
};

// A tile on its spring: the item as it is drawn, the resting centre it is pulled to and its speed.
struct ItemSpring {
    LayoutAttributes item;
    QPointF anchor;
    QPointF velocity;
};

class StyleSpringFlowLayout : public CollectionFlowLayout {
public:
    // Spring of every tile: rest length 0, damping ratio 0.6, 1 oscillation per second.
    static constexpr double kDamping = 0.6;
    static constexpr double kFrequency = 1;
    // Tiles within this distance of the visible region have springs.
    static constexpr double kRegionMargin = 100;
    static constexpr double kNewSpringResistance = 500;
    static constexpr double kScrollResistance = 2000;

    StyleSpringFlowLayout();
    ~StyleSpringFlowLayout() override;

    void prepareLayout() override;
    std::vector<LayoutAttributes> layoutAttributesForElementsInRect(const QRectF& rect) override;
    std::optional<LayoutAttributes> layoutAttributesForItem(int item) override;
    bool shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) override;
    // Moves the spring's item by the last scroll step damped by its distance from the touch;
    // answers the item.
    LayoutAttributes updateItemInSpringBehavior(ItemSpring& spring, QPointF touch);

    double latestDelta() const { return latestDelta_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool centerLayout() const { return centerLayout_; }
    void setCenterLayout(bool on) { centerLayout_ = on; }
    const std::set<int>& visibleIndexPathsSet() const { return visible_; }
    const std::vector<ItemSpring>& springs() const { return springs_; }
    // Advances every spring by `seconds` (also run once per display frame while any moves).
    void stepSprings(double seconds);
    bool springsMoving() const;

private:
    void startSprings();

    std::vector<ItemSpring> springs_;
    std::set<int> visible_;
    double latestDelta_ = 0;
    bool enabled_ = true;
    bool centerLayout_ = true;
    std::unique_ptr<ui::DisplayLink> link_;
    double lastTick_ = -1;
};

class StyleCenteredFlowLayout : public CollectionFlowLayout {
public:
    std::vector<LayoutAttributes> layoutAttributesForElementsInRect(const QRectF& rect) override;
    bool shouldInvalidateLayoutForBoundsChange(const QRectF&) override { return true; }
    const std::vector<LayoutAttributes>& centeredLayoutAttributes() const { return centered_; }

private:
    std::vector<LayoutAttributes> centered_;
};

class ReverseCollectionLayout : public CollectionFlowLayout {
public:
    std::optional<LayoutAttributes> layoutAttributesForItem(int item) override;
    std::vector<LayoutAttributes> layoutAttributesForElementsInRect(const QRectF& rect) override;
};

}  // namespace screens
