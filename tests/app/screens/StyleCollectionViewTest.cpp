// The style carousel: its layouts' geometry, the springs, selection with its blocks, the after-tap
// nudge and the fixed-pitch scroll; and what a tile draws for its record.
#include "app/screens/StyleCollectionView.h"
#include "tests/ui/support/UiTestSupport.h"

#include <QFontInfo>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using screens::CollectionFlowLayout;
using screens::ItemSpring;
using screens::LayoutAttributes;
using screens::ReverseCollectionLayout;
using screens::StyleCenteredFlowLayout;
using screens::StyleCollectionView;
using screens::StyleCollectionViewCell;
using screens::StyleCollectionViewObject;
using screens::StyleCollectionViewObjectPtr;
using screens::StyleSpringFlowLayout;

class FakeHost : public screens::CollectionLayoutHost {
public:
    QRectF layoutBounds() const override { return bounds; }
    int numberOfItems() const override { return items; }
    QPointF panLocation() const override { return pan; }
    QMarginsF contentInset() const override { return inset; }
    QRectF bounds{0, 0, 375, 160};
    QMarginsF inset;
    int items = 12;
    QPointF pan;
};

std::vector<StyleCollectionViewObjectPtr> tiles(int n, std::vector<std::string>* log = nullptr) {
    std::vector<StyleCollectionViewObjectPtr> out;
    for (int i = 0; i < n; ++i)
        out.push_back(StyleCollectionViewObject::objectWithBlock([log, i] {
            if (log) log->push_back("block " + std::to_string(i));
        }));
    return out;
}

TEST(StyleCollectionLayouts, CarouselGeometryFollowsTheHeight) {
    struct Case {
        double height;
        double top, bottom;
    } cases[] = {{86, 0, 0}, {160, 22.2, 51.8}, {200, 34.2, 79.8}};
    for (const Case& c : cases) {
        FakeHost host;
        host.bounds = QRectF(0, 0, 375, c.height);
        CollectionFlowLayout layout;
        StyleCollectionView::applyStyleCollectionFlowLayout(layout, c.height);
        layout.setHost(&host);
        layout.prepareLayout();
        EXPECT_NEAR(layout.sectionInset.top(), c.top, 1e-9) << c.height;
        EXPECT_NEAR(layout.sectionInset.bottom(), c.bottom, 1e-9) << c.height;
        // One row: tile i at 16 + 114 i, all on the same line.
        for (int i : {0, 1, 11}) {
            const auto a = layout.layoutAttributesForItem(i);
            ASSERT_TRUE(a);
            EXPECT_EQ(a->frame, QRectF(16 + 114 * i, c.top, 104, 86)) << c.height << " item " << i;
        }
        EXPECT_EQ(layout.collectionViewContentSize(), QSizeF(16 + 12 * 104 + 11 * 10 + 16, c.height));
        EXPECT_FALSE(layout.layoutAttributesForItem(12));
    }
}

TEST(StyleCollectionLayouts, NarrowStripsAreCentredOnlyWhenWhole) {
    FakeHost host;
    host.bounds = QRectF(0, 0, 600, 160);
    host.items = 3;
    StyleCenteredFlowLayout layout;
    StyleCollectionView::applyStyleCollectionFlowLayout(layout, 160);
    layout.setHost(&host);
    layout.prepareLayout();
    // 3 tiles span 332 points: each moves by (600 - 332) / 2 = 134 from its place after the
    // 16-point section inset; with a content inset of 20 each moves 20 less.
    auto all = layout.layoutAttributesForElementsInRect(host.bounds);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_DOUBLE_EQ(all[0].frame.left(), 16 + 134);
    EXPECT_DOUBLE_EQ(all[2].frame.right(), 16 + 600 - 134);
    host.inset = QMarginsF(20, 0, 0, 0);
    EXPECT_DOUBLE_EQ(layout.layoutAttributesForElementsInRect(host.bounds)[0].frame.left(), 16 + 134 - 20);
    host.inset = {};
    EXPECT_EQ(layout.centeredLayoutAttributes().size(), 3u);
    // A rectangle that misses a tile leaves the pass uncentred.
    auto some = layout.layoutAttributesForElementsInRect(QRectF(0, 0, 200, 160));
    ASSERT_EQ(some.size(), 2u);
    EXPECT_DOUBLE_EQ(some[0].frame.left(), 16);
    // A strip wider than the view is left where it is.
    host.items = 12;
    layout.prepareLayout();
    EXPECT_DOUBLE_EQ(layout.layoutAttributesForElementsInRect(QRectF(0, 0, 2000, 160))[0].frame.left(), 16);

    // The spring layout centres the same way and puts the row in the middle of its band.
    host.items = 3;
    StyleSpringFlowLayout springs;
    StyleCollectionView::applyStyleCollectionFlowLayout(springs, 160);
    springs.setHost(&host);
    springs.prepareLayout();
    auto hung = springs.layoutAttributesForElementsInRect(host.bounds);
    ASSERT_EQ(hung.size(), 3u);
    EXPECT_DOUBLE_EQ(hung[0].frame.left(), 16 + 134);
    EXPECT_DOUBLE_EQ(hung[0].center().y(), 22.2 + 43);
    springs.setCenterLayout(false);
    EXPECT_DOUBLE_EQ(springs.layoutAttributesForElementsInRect(host.bounds)[0].frame.left(), 16);
}

TEST(StyleCollectionLayouts, ReverseLayoutMirrorsTheItems) {
    FakeHost host;
    host.items = 5;
    ReverseCollectionLayout layout;
    StyleCollectionView::applyStyleCollectionFlowLayout(layout, 160);
    layout.setHost(&host);
    layout.prepareLayout();
    // Item i takes the frame of item n - 1 - i.
    for (int i = 0; i < 5; ++i) {
        const auto a = layout.layoutAttributesForItem(i);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->item, i);
        EXPECT_DOUBLE_EQ(a->frame.left(), 16 + 114 * (4 - i));
    }
    // The first frame on screen is labelled with the last item.
    const auto shown = layout.layoutAttributesForElementsInRect(QRectF(0, 0, 130, 160));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].item, 4);
    EXPECT_DOUBLE_EQ(shown[0].frame.left(), 16);
}

TEST(StyleSpringFlowLayout, ScrollStepsMoveTilesByTheirDistanceFromTheTouch) {
    FakeHost host;
    StyleSpringFlowLayout layout;
    StyleCollectionView::applyStyleCollectionFlowLayout(layout, 160);
    layout.setHost(&host);
    layout.prepareLayout();
    // Springs for the tiles within 100 points of the view: 16 + 114 i < 475.
    EXPECT_EQ(layout.visibleIndexPathsSet(), (std::set<int>{0, 1, 2, 3, 4}));

    struct Case {
        double delta;
        double touchX;
        double shift;
    } cases[] = {
        {30, 400, 3},      // 200 points away: resistance 0.1
        {-30, 400, -3},
        {0.5, 400, 0},     // 0.05, floored
        {-0.5, 400, -1},   // -0.05, floored
        {30, 4200, 30},    // far away the tile moves the whole step
        {30, 200, 0},      // right under the finger it stays
    };
    for (const Case& c : cases) {
        host.bounds = QRectF(0, 0, 375, 160);
        layout.shouldInvalidateLayoutForBoundsChange(QRectF(c.delta, 0, 375, 160));  // no touch: nothing moves
        EXPECT_DOUBLE_EQ(layout.latestDelta(), c.delta);
        ItemSpring spring{{0, QRectF(148, 22, 104, 86)}, QPointF(200, 65), {}};
        const LayoutAttributes moved = layout.updateItemInSpringBehavior(spring, QPointF(c.touchX, 50));
        EXPECT_DOUBLE_EQ(moved.center().x(), 200 + c.shift) << c.delta << " " << c.touchX;
        const LayoutAttributes untouched = layout.updateItemInSpringBehavior(spring, QPointF(0, 0));
        EXPECT_EQ(untouched.frame, moved.frame);
    }

    // Dragged: the tiles lag behind and swing back to rest.
    host.pan = QPointF(40, 60);
    EXPECT_FALSE(layout.shouldInvalidateLayoutForBoundsChange(QRectF(40, 0, 375, 160)));
    const double lag = layout.springs()[4].item.center().x() - layout.springs()[4].anchor.x();
    EXPECT_GT(lag, 0);
    layout.stepSprings(0.1);
    EXPECT_LT(std::fabs(layout.springs()[4].item.center().x() - layout.springs()[4].anchor.x()), lag);
    layout.stepSprings(6);
    for (const ItemSpring& s : layout.springs()) EXPECT_EQ(s.item.center(), s.anchor);
    EXPECT_FALSE(layout.springsMoving());

    // Disabled, a bounds change re-lays everything and leaves the springs alone.
    layout.setEnabled(false);
    EXPECT_TRUE(layout.shouldInvalidateLayoutForBoundsChange(QRectF(80, 0, 375, 160)));
    EXPECT_FALSE(layout.springsMoving());

    // Tiles that leave the region lose their springs.
    layout.setEnabled(true);
    host.pan = QPointF();
    host.bounds = QRectF(600, 0, 375, 160);
    layout.prepareLayout();
    EXPECT_EQ(layout.visibleIndexPathsSet(), (std::set<int>{4, 5, 6, 7, 8, 9}));
}

class Carousel : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(375, 160);
        view.setObjects(tiles(12, &log));
        view.willSelectBlock = [this](StyleCollectionViewCell*, const StyleCollectionViewObjectPtr& o) {
            log.push_back("will " + std::to_string(indexOf(o)));
        };
        view.didSelectBlock = [this](StyleCollectionViewCell* cell, const StyleCollectionViewObjectPtr& o) {
            log.push_back("did " + std::to_string(indexOf(o)) + (cell ? "" : " without cell"));
        };
        view.layoutIfNeeded();
    }
    int indexOf(const StyleCollectionViewObjectPtr& o) const {
        const auto& all = view.objects();
        return static_cast<int>(std::find(all.begin(), all.end(), o) - all.begin());
    }
    // The middle of an item's tile in the view.
    QPointF tileCentre(int item) {
        view.layoutIfNeeded();
        StyleCollectionViewCell* cell = view.cellForItem(item);
        return cell ? cell->tileFrame().center() : QPointF(-1, -1);
    }

    uitest::FakeClock clock;
    std::vector<std::string> log;
    StyleCollectionView view;
};

TEST_F(Carousel, TapsSelectAndRunTheBlocksInOrder) {
    QTest::mouseClick(&view, Qt::LeftButton, {}, tileCentre(1).toPoint());
    EXPECT_EQ(log, (std::vector<std::string>{"will 1", "block 1", "did 1"}));
    EXPECT_EQ(view.selectedIndex(), 1);
    EXPECT_TRUE(view.cellForItem(1)->isSelected());

    // The selected tile tapped again runs everything again.
    log.clear();
    view.tapAt(tileCentre(1));
    EXPECT_EQ(log, (std::vector<std::string>{"will 1", "block 1", "did 1"}));

    // A heading tile: only the will-select block, and the previous tile stays selected.
    view.objects()[2]->selectable = false;
    log.clear();
    view.tapAt(tileCentre(2));
    uitest::settle();
    EXPECT_EQ(log, (std::vector<std::string>{"will 2"}));
    EXPECT_EQ(view.selectedIndex(), 1);
    EXPECT_TRUE(view.cellForItem(1)->isSelected());
    EXPECT_FALSE(view.cellForItem(2)->isSelected());

    // Preselecting runs no block and centres the tile.
    log.clear();
    view.setSelectedObject(view.objects()[6]);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(view.selectedIndex(), 6);
    EXPECT_DOUBLE_EQ(view.contentOffset().x(), 16 + 114 * 6 + 52 - 187.5);
    // A drag is no tap.
    log.clear();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 60));
    QTest::mouseMove(&view, QPoint(150, 60));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(150, 60));
    EXPECT_TRUE(log.empty());
}

TEST_F(Carousel, AfterATapTheNeighbourComesIntoView) {
    struct Case {
        double offset;
        int item;
        double expected;
    } cases[] = {
        {0, 2, 87 + 16},     // the next tile is cut off on the right
        {0, 0, 0},           // the next tile is whole: nothing moves
        {200, 2, 130 - 16},  // the next is whole, the previous cut off on the left
        {900, 11, 1015},     // the last tile is its own next: fully into view, 16 beyond
        {1015, 11, 1015},    // ...and once it is, the strip stays
    };
    for (const Case& c : cases) {
        view.setContentOffset(QPointF(c.offset, 0));
        view.tapAt(tileCentre(c.item));
        clock.advance(0.5);
        EXPECT_DOUBLE_EQ(view.contentOffset().x(), c.expected) << c.offset << " item " << c.item;
    }

    // A single tile never moves the strip.
    view.setObjects(tiles(1));
    view.setContentOffset(QPointF(0, 0));
    view.tapAt(tileCentre(0));
    clock.advance(0.5);
    EXPECT_EQ(view.contentOffset(), QPointF(0, 0));
    EXPECT_EQ(view.selectedIndex(), 0);
}

TEST_F(Carousel, FixedPitchScrollAndHeightChanges) {
    struct Case {
        int item;
        double offset;
    } cases[] = {{5, 600 - 219.5}, {0, 0}, {11, 1390 - 375}};
    for (const Case& c : cases) {
        view.scrollToIndexPath(c.item, false);
        EXPECT_DOUBLE_EQ(view.contentOffset().x(), c.offset) << c.item;
    }
    // A taller carousel moves the row down: insets 0.3 and 0.7 of the free height.
    view.setContentOffset(QPointF(0, 0));
    view.resize(375, 286);
    view.layoutIfNeeded();
    EXPECT_DOUBLE_EQ(view.frameForItem(0).top(), 60);
    EXPECT_DOUBLE_EQ(view.cellForItem(0)->tileFrame().top(), 60);

    // After reloadAndDisableLayout a scroll re-lays the strip without moving springs.
    view.reloadAndDisableLayout();
    auto* layout = dynamic_cast<StyleSpringFlowLayout*>(view.collectionViewLayout());
    ASSERT_TRUE(layout);
    EXPECT_FALSE(layout->isEnabled());
    view.scrollToIndexPath(4, false);
    EXPECT_FALSE(layout->springsMoving());
    view.setIsEnabled(true);
    EXPECT_TRUE(layout->isEnabled());

    // The sway stretches the strip and stops with the offset left as it was.
    view.applyDefaultSway(1);
    clock.advance(0.2);
    EXPECT_GT(view.swayScale(), 1);
    EXPECT_LE(view.swayScale(), 1.025);
    view.removeSway();
    EXPECT_EQ(view.swayScale(), 1);
    view.applyDefaultSway(0);
    EXPECT_FALSE(view.isSwaying());
}

TEST(StyleCollectionViewCell, DrawsWhatItsRecordSays) {
    StyleCollectionViewCell cell;
    auto record = StyleCollectionViewObject::objectWithBlock({});
    record->title = QStringLiteral("OFF");
    record->relativeTitleSize = 0.8;
    record->highlightColor = QColor(Qt::red);
    record->styleDescription = QStringLiteral("noise MORPH");
    record->image = uitest::filledImage(4, 4, Qt::blue);
    record->imageName = QStringLiteral("popoverDownArrow");
    cell.setObject(record);
    // The picture wins over the image name; no mask means a 5-point border in the highlight.
    EXPECT_EQ(cell.shownPicture().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(cell.backgroundColorView()->borderColor(), QColor(Qt::red));
    EXPECT_EQ(cell.backgroundColorView()->borderWidth(), 5);
    EXPECT_EQ(QFontInfo(cell.shownTitleFont()).pixelSize(), std::lround(QFontInfo(cell.defaultFont).pixelSize() * 0.8));
    EXPECT_EQ(cell.descriptionText(), QStringLiteral("Noise Morph"));
    // A 104-wide capsule: the radius is the width's half, limited by the height when drawn.
    EXPECT_DOUBLE_EQ(cell.backgroundColorView()->cornerRadius(), 52);
    // Below the tile: the description's centre 16 points under its bottom edge.
    EXPECT_DOUBLE_EQ(cell.descriptionFrame().center().y(), 86 + 16);

    // Selected: the larger fonts and the selected mask.
    auto masked = StyleCollectionViewObject::objectWithBlock({});
    masked->title = QStringLiteral("3");
    masked->maskImage = screens::tileMaskImage(QStringLiteral("collectionStyleMask"));
    masked->maskSelectedImage = screens::tileMaskImage(QStringLiteral("collectionStyleMaskSelected"));
    masked->highlightColor = QColor(Qt::red);
    StyleCollectionViewCell other;
    other.setObject(masked);
    EXPECT_EQ(other.backgroundColorView()->borderWidth(), 0);  // a mask: no border
    EXPECT_EQ(other.backgroundColorView()->mask().cacheKey(), masked->maskImage.cacheKey());
    EXPECT_EQ(other.shownTitleFont(), other.defaultFont);  // a factor of 1 uses the font itself
    other.setSelected(true);
    EXPECT_EQ(other.shownTitleFont(), other.selectedFont);
    EXPECT_EQ(other.backgroundColorView()->mask().cacheKey(), masked->maskSelectedImage.cacheKey());
    other.prepareForReuse();
    EXPECT_FALSE(other.isSelected());
    EXPECT_TRUE(other.titleText().isEmpty());

    // A heading tile: a translucent white capsule, bordered, with the extra-bold title.
    auto heading = StyleCollectionViewObject::objectWithBlock({});
    heading->category = true;
    heading->selectable = false;
    heading->title = QStringLiteral("S");
    StyleCollectionViewCell head;
    head.setObject(heading);
    EXPECT_NEAR(head.backgroundColorView()->fillColor.alphaF(), 0.25, 1e-3);
    EXPECT_EQ(head.backgroundColorView()->borderWidth(), 5);
    EXPECT_EQ(head.shownTitleFont(), head.categoryFont);
    EXPECT_TRUE(screens::tileMaskImage(QStringLiteral("somethingElse")).isNull());
}

}  // namespace
