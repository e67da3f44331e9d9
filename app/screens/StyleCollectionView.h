// The style carousel: a horizontal strip of capsule tiles from which the user picks a style, a
// line-boil animation or a colour. It shows one record per tile, runs a tile's block when it is
// tapped, and after every tap nudges the strip so that the neighbouring tile comes fully into view.
// Its default layout hangs the tiles on springs (StyleSpringFlowLayout).
//
// Owners hand over the records with setObjects, install the will-select and did-select blocks,
// preselect a tile and scroll to it.
#pragma once

#include "app/screens/StyleCollectionLayouts.h"
#include "app/screens/StyleCollectionViewCell.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QVariantAnimation;

namespace ui {
class DisplayLink;
class ViewAnimation;
}  // namespace ui

namespace screens {

class StyleCollectionView : public QWidget, public CollectionLayoutHost {
public:
    static constexpr double kItemWidth = 104;
    static constexpr double kItemHeight = 86;
    static constexpr double kInteritemSpacing = 16;
    static constexpr double kSideInset = 16;
    // The pitch of the fixed-pitch scroll and the nudge's extra distance.
    static constexpr double kScrollPitch = 120;
    static constexpr double kNudge = 16;
    static constexpr double kNudgeDuration = 0.24;

    using SelectBlock = std::function<void(StyleCollectionViewCell*, const StyleCollectionViewObjectPtr&)>;

    explicit StyleCollectionView(QWidget* parent = nullptr);
    ~StyleCollectionView() override;

    void setObjects(std::vector<StyleCollectionViewObjectPtr> objects);
    const std::vector<StyleCollectionViewObjectPtr>& objects() const { return objects_; }
    // Run before a tapped tile is (or is not) selected, and after a tile was selected.
    SelectBlock willSelectBlock;
    SelectBlock didSelectBlock;

    // Selects the record's tile without animation, centred horizontally; no block runs.
    void setSelectedObject(const StyleCollectionViewObjectPtr& object);
    // -1: none.
    int selectedIndex() const { return selected_; }
    // Selects an item (no block runs); `centre` scrolls it to the horizontal middle.
    void selectItem(int item, bool centre);
    void deselectAll();
    // Scrolls so that the item's tile sits in the horizontal middle (as far as the strip allows).
    void scrollItemToCentre(int item, bool animated);
    void performSelectionAnimation(int item);
    // Scrolls by the fixed pitch to item `item`.
    void scrollToIndexPath(int item, bool animated);
    // After a tap: brings the next tile (or, failing that, the previous one) fully into view.
    void autoScrollToNextIndexPath(int item);
    // A fresh spring layout with the carousel geometry, disabled until setIsEnabled(true).
    void reloadAndDisableLayout();
    void setIsEnabled(bool enabled);

    // Writes the carousel geometry for a carousel `height` points high into the layout.
    static void applyStyleCollectionFlowLayout(CollectionFlowLayout& layout, double height);
    std::unique_ptr<StyleSpringFlowLayout> styleCollectionFlowLayout() const;
    void invalidateCollectionLayout();
    void setCollectionViewLayout(std::unique_ptr<CollectionFlowLayout> layout);
    CollectionFlowLayout* collectionViewLayout() const { return layout_.get(); }

    // What a tap at a point of the view does (a tap on no tile does nothing).
    void tapAt(QPointF point);
    // Should-select and did-select of the item, as a tap runs them.
    bool shouldSelectItem(int item);
    void didSelectItem(int item);

    void reloadData();
    void layoutIfNeeded();
    QPointF contentOffset() const { return offset_; }
    void setContentOffset(QPointF offset, bool animated = false);
    QSizeF contentSize() const;
    void setContentInset(const QMarginsF& inset) { inset_ = inset; }
    // The cell of an item while it is on screen, else null.
    StyleCollectionViewCell* cellForItem(int item) const;
    // The item's frame as laid out (content coordinates), or an empty rectangle.
    QRectF frameForItem(int item);
    // The item under a point of the view, or -1.
    int itemAt(QPointF point) const;

    // The gentle vertical pulse the pickers play with the wave's tempo (speed 0: none).
    void applyDefaultSway(double speed);
    void removeSway();
    double swayScale() const { return sway_; }
    bool isSwaying() const { return swayAnimation_ != nullptr; }
    // Seconds of one sway out and back (0 when still).
    double swayPeriod() const;

    // CollectionLayoutHost
    QRectF layoutBounds() const override { return QRectF(offset_, QSizeF(size())); }
    int numberOfItems() const override { return static_cast<int>(objects_.size()); }
    QMarginsF contentInset() const override { return inset_; }
    QPointF panLocation() const override { return panLocation_; }
    void layoutDidAnimate() override;

protected:
    void resizeEvent(QResizeEvent*) override;
    // Tiles made while Qt held the strip's drawing draw from now on.
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    // Left and Right move the keyboard's tile (marked, scrolled to the middle); Enter or Space taps it.
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void layoutTiles();
    // A tile made while Qt holds the strip's drawing (a picture of the window being taken sends
    // the strip's pending resize then) takes that hold as its own, and would never draw: it is
    // let go once the strip itself draws again.
    void releaseHeldDrawing(StyleCollectionViewCell* cell) const;
    void setOffset(QPointF offset);
    double minOffsetX() const;
    double maxOffsetX() const;
    void decelerate(double seconds);
    void stopScrolling();

    std::vector<StyleCollectionViewObjectPtr> objects_;
    std::unique_ptr<CollectionFlowLayout> layout_;
    bool layoutDirty_ = true;
    std::map<int, StyleCollectionViewCell*> cells_;
    std::vector<StyleCollectionViewCell*> reusable_;
    int selected_ = -1;
    // The tile the keyboard is on (-1 until the strip has the focus) and its mark.
    int keyItem_ = -1;
    QWidget* keyMark_ = nullptr;
    void placeKeyMark();
    QPointF offset_;
    QMarginsF inset_;
    QSize laidOut_;
    QPointer<ui::ViewAnimation> scrollAnimation_;

    // Dragging.
    bool pressed_ = false, dragging_ = false;
    QPointF pressPoint_, pressOffset_, panLocation_;
    double velocity_ = 0, lastMoveTime_ = 0, lastMoveX_ = 0;
    std::unique_ptr<ui::DisplayLink> deceleration_;
    double lastTick_ = -1;

    double sway_ = 1;
    QVariantAnimation* swayAnimation_ = nullptr;
};

}  // namespace screens
