// The animation and style pickers (what they list, what a tap reports, what a reset applies) and
// the example photos with their presets.
#include "app/screens/ExamplePresets.h"
#include "app/screens/StylePickers.h"
#include "app/screens/WaveView.h"
#include "parameters/AdjustmentController.h"
#include "styles/StyleRegistry.h"
#include "tests/parameters/support/AdjustmentTargets.h"
#include "tests/ui/support/UiTestSupport.h"
#include "ui/AppAppearance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWheelEvent>

#include <set>
#include <string>

namespace {

using screens::AnimationStyleViewController;
using screens::StyleViewController;

// The pickers' tiles in the carousel's middle for a tap.
QPointF tileCentre(screens::StyleCollectionView* view, int item) {
    view->scrollItemToCentre(item, false);
    return view->cellForItem(item)->tileFrame().center();
}

class Pickers : public ::testing::Test {
protected:
    uitest::FakeClock clock;
    testing_support::FakeTarget engine;
    parameters::AdjustmentController queue;
    parameters::AdjustmentStyleController looks{&queue};
    parameters::AdjustmentAnimationController animations{&queue};
};

TEST_F(Pickers, TheyListTheirEntriesWithTheSecondChosen) {
    AnimationStyleViewController animationPicker(nullptr, &animations);
    StyleViewController stylePicker(nullptr, &looks);
    // Chosen before any callback is set, and nothing applied yet.
    ASSERT_TRUE(animationPicker.style());
    EXPECT_EQ(animationPicker.style(), &animations.animations()[1]);
    ASSERT_TRUE(stylePicker.style());
    EXPECT_EQ(stylePicker.style()->title(), "Smooth");
    EXPECT_TRUE(engine.log.empty());

    struct Case {
        const screens::StylePickerBase* picker;
        std::size_t count;
        int index;
        const char* title;
        double titleSize;
        std::string description;
        double cornerRadius;
    } cases[] = {
        {&animationPicker, animations.animations().size(), 0, "OFF", 0.8, animations.animations()[0].title, 0.3},
        {&animationPicker, animations.animations().size(), 1, "1", 1.0, animations.animations()[1].title, 0.3},
        {&stylePicker, looks.styles().size(), 0, "1", 1.0, "Original", 0.5},
        {&stylePicker, looks.styles().size(), 11, "12", 1.0, "B/W", 0.5},
    };
    for (const Case& c : cases) {
        const auto& tiles = c.picker->styleCollectionViewObjects();
        ASSERT_EQ(tiles.size(), c.count);
        const auto& tile = *tiles[c.index];
        EXPECT_EQ(tile.title, QString::fromLatin1(c.title));
        EXPECT_NEAR(tile.relativeTitleSize, c.titleSize, 1e-6);
        EXPECT_EQ(tile.styleDescription.toStdString(), c.description);
        EXPECT_NEAR(tile.relativeCornerRadius, c.cornerRadius, 1e-6);
        EXPECT_FALSE(tile.maskImage.isNull());
        EXPECT_FALSE(tile.maskSelectedImage.isNull());
        EXPECT_EQ(c.picker->collectionView()->selectedIndex(), 1);
    }
    EXPECT_EQ(animations.animations().size(), 25u);
}

TEST_F(Pickers, ATapReportsTheEntryAndAResetAppliesItSilently) {
    StyleViewController picker(nullptr, &looks);
    picker.resize(375, 160);
    picker.show();
    std::vector<std::string> told;
    picker.valueBlock = [&](const parameters::AdjustmentStyle& style) { told.push_back(style.title()); };

    picker.collectionView()->tapAt(tileCentre(picker.collectionView(), 7));
    EXPECT_EQ(told, (std::vector<std::string>{"Marker"}));
    EXPECT_EQ(picker.style()->title(), "Marker");
    EXPECT_TRUE(engine.log.empty());  // the edit screen applies what it is told
    // The chosen tile again: told again.
    picker.collectionView()->tapAt(tileCentre(picker.collectionView(), 7));
    EXPECT_EQ(told.size(), 2u);

    // The reset to the default: "Smooth" chosen and applied, nobody told.
    picker.resetStyleToDefault();
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(picker.style()->title(), "Smooth");
    EXPECT_EQ(picker.collectionView()->selectedIndex(), 1);
    EXPECT_EQ(looks.style(), looks.styles()[1].get());
    EXPECT_FALSE(engine.log.empty());
    auto* layout = dynamic_cast<screens::StyleSpringFlowLayout*>(picker.collectionView()->collectionViewLayout());
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->isEnabled());
    // Out of the list: nothing changes.
    picker.resetStyleToIndex(40);
    EXPECT_EQ(picker.style()->title(), "Smooth");

    // The animation picker's reset hands its completion to the applied animation.
    AnimationStyleViewController animationPicker(nullptr, &animations);
    animationPicker.resize(375, 160);
    int completions = 0;
    animationPicker.resetStyleToIndex(3, [&] { ++completions; });
    uitest::settle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(animations.animation(), &animations.animations()[3]);
    EXPECT_EQ(animationPicker.style(), &animations.animations()[3]);

    // Shown, the carousel sways with the app's tempo; hidden, it stops.
    animationPicker.viewWillAppear();
    animationPicker.viewWillDisappear();
    EXPECT_FALSE(animationPicker.collectionView()->isSwaying());
}

// A list with a section heading at position 2: "Alpha", "Beta", "Heading", "Gamma".
class HeadedPicker : public screens::StylePickerBase {
public:
    HeadedPicker()
        : StylePickerBase(nullptr, Qt::black, Qt::red, 0.5, QStringLiteral("collectionStyleMask"),
                          QStringLiteral("collectionStyleMaskSelected")) {
        load(4);
    }
    std::vector<std::string> told;

protected:
    std::string entryTitle(int index) const override { return names[index]; }
    bool entryIsCategory(int index) const override { return index == 2; }
    QString tileTitle(int index) const override { return QString::number(index + 1); }
    void applyEntry(int, std::function<void()>) override {}
    void reportSelection() override { told.push_back(names[selectedIndex()]); }

private:
    const char* names[4] = {"Alpha", "Beta", "heading", "Gamma"};
};

// A picker made before its final size (the carousel first laid out at a default width) shows its
// chosen tile in the middle once sized, and again after every resize; shown again, it stays where
// the user scrolled it.
TEST_F(Pickers, TheChosenTileSitsInTheMiddleAtEverySize) {
    // Made inside a window on screen, at a child's default size, as the edit screen makes them.
    QWidget window;
    window.resize(1600, 400);
    window.show();
    auto* animationPicker = new AnimationStyleViewController(&window, &animations);
    auto* stylePicker = new StyleViewController(&window, &looks);
    for (screens::StylePickerBase* picker : {static_cast<screens::StylePickerBase*>(animationPicker),
                                             static_cast<screens::StylePickerBase*>(stylePicker)}) {
        picker->show();
        screens::StyleCollectionView* carousel = picker->collectionView();
        const int chosen = carousel->selectedIndex();
        ASSERT_GE(chosen, 0);
        // Where the tile sits when centred at the current size (as far as the strip's ends allow).
        const auto centredX = [&] {
            const QPointF before = carousel->contentOffset();
            carousel->scrollItemToCentre(chosen, false);
            const double x = carousel->contentOffset().x();
            carousel->setContentOffset(before, false);
            return x;
        };
        for (int width : {1280, 420, 900, 320, 1600}) {
            SCOPED_TRACE(testing::Message() << "width " << width);
            picker->resize(width, 140);
            const double shown = carousel->contentOffset().x();
            EXPECT_DOUBLE_EQ(shown, centredX());
            // The first tile is on screen beside the chosen one, which is not at the edge.
            if (width >= 420) {
                const QRectF tile = carousel->frameForItem(chosen).translated(-carousel->contentOffset());
                EXPECT_GT(tile.left(), 0);
                EXPECT_NEAR(tile.center().x(), width / 2.0, width / 2.0 - tile.width());
            }
        }
        // Narrow enough to scroll, scrolled away to the last tile, then shown again: the strip
        // stays where it was left.
        picker->resize(320, 140);
        carousel->scrollItemToCentre(static_cast<int>(picker->styleCollectionViewObjects().size()) - 1,
                                     false);
        const double left = carousel->contentOffset().x();
        ASSERT_NE(left, centredX());
        picker->scrollToSelectedObject();
        EXPECT_DOUBLE_EQ(carousel->contentOffset().x(), left);
    }
}

// A click on a tile of a strip the user scrolled away from the chosen tile picks the tile under
// the pointer and leaves the strip where it is (but for the nudge that shows the next tile
// whole): a second click at the same place picks the same tile. Clicked with the mouse, on a
// window that has the focus, as the user clicks.
TEST_F(Pickers, ClicksAtOnePlaceOfAScrolledStripPickTheSameTile) {
    QWidget window;
    window.resize(375, 160);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* picker = new AnimationStyleViewController(&window, &animations);
    picker->setGeometry(0, 0, 375, 160);
    picker->show();
    std::vector<int> told;
    picker->valueBlock = [&](const parameters::AdjustmentAnimation& animation) {
        const auto& all = animations.animations();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (&all[i] == &animation) told.push_back(static_cast<int>(i));
    };
    screens::StyleCollectionView* carousel = picker->collectionView();
    ASSERT_EQ(carousel->selectedIndex(), 1);
    // Scrolled by the wheel until the chosen tile is far out of view.
    for (int turn = 0; turn < 8; ++turn) {
        QWheelEvent wheel(QPointF(180, 80), carousel->mapToGlobal(QPointF(180, 80)), QPoint(), QPoint(0, -240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(carousel, &wheel);
    }
    ASSERT_EQ(carousel->cellForItem(1), nullptr) << "the strip did not scroll";
    // The tile nearest the middle of the strip, whole in view.
    int aimed = -1;
    double nearest = 1e9;
    for (int item = 0; item < carousel->numberOfItems(); ++item)
        if (screens::StyleCollectionViewCell* cell = carousel->cellForItem(item);
            cell && QRectF(carousel->rect()).contains(cell->tileFrame()) &&
            std::abs(cell->tileFrame().center().x() - carousel->width() / 2.0) < nearest) {
            aimed = item;
            nearest = std::abs(cell->tileFrame().center().x() - carousel->width() / 2.0);
        }
    ASSERT_GE(aimed, 0);
    const QPoint at = carousel->cellForItem(aimed)->tileFrame().center().toPoint();
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(testing::Message() << "click " << click + 1);
        const double before = carousel->contentOffset().x();
        QTest::mouseClick(carousel, Qt::LeftButton, {}, at);
        clock.advance(1);
        EXPECT_EQ(carousel->selectedIndex(), aimed);
        EXPECT_EQ(carousel->itemAt(at), aimed) << "the strip moved from " << before << " to "
                                               << carousel->contentOffset().x();
    }
    EXPECT_EQ(told, (std::vector<int>{aimed, aimed}));
}

// Counts the paints of every tile body in a widget tree.
class TilePaints : public QObject {
public:
    explicit TilePaints(QWidget* root) {
        for (auto* blob : root->findChildren<screens::TileBlobView*>()) blob->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// A picker on screen with the edit screen's tempo pulse on its carousel: while no tile moves
// (nothing scrolled, nothing tapped, the carousel's own sway off), no tile is drawn again.
TEST_F(Pickers, AnIdlePickerDrawsNothing) {
    QWidget window;
    window.resize(900, 200);
    window.show();
    auto* picker = new AnimationStyleViewController(&window, &animations);
    picker->setGeometry(0, 40, 900, 140);
    picker->show();
    picker->collectionView()->removeSway();
    screens::WaveView::applyDefaultWaveViewAnimation(picker->collectionView(), 1);
    const auto turn = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    turn(200);
    TilePaints paints(picker);
    turn(500);
    EXPECT_EQ(paints.count, 0);
    // The carousel's own sway with the tempo moves the tiles by about a point: they are drawn
    // again as it moves them, not at every frame.
    const int tiles = static_cast<int>(picker->findChildren<screens::TileBlobView*>().size());
    ASSERT_GT(tiles, 0);
    picker->collectionView()->applyDefaultSway(1);
    clock.advance(1.6);  // two swings at this speed, 96 frames
    EXPECT_GT(paints.count, 0);
    EXPECT_LT(paints.count, 40 * tiles);
    picker->collectionView()->removeSway();
    paints.count = 0;
    // A tile that does move is drawn.
    picker->collectionView()->cellForItem(picker->collectionView()->selectedIndex())->performSelectionAnimation();
    QElapsedTimer waited;
    waited.start();
    while (paints.count == 0 && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_GT(paints.count, 0);
    screens::WaveView::removeWaveViewAnimation(picker->collectionView());
}

// Made hidden at its size, as the edit screen makes it, the picker's first layout at that size may
// come while Qt draws a picture of the window (a screen's flight grabs the edit screen), which
// holds the strip's drawing meanwhile: every tile made then draws once the picker shows.
TEST_F(Pickers, TilesLaidOutWhileTheWindowIsGrabbedDrawWhenShown) {
    for (const bool grabbed : {false, true}) {
        SCOPED_TRACE(grabbed ? "laid out by a grab of the window" : "laid out when shown");
        QWidget window;
        window.resize(1280, 400);
        window.show();
        auto* picker = new StyleViewController(&window, &looks);
        picker->setGeometry(0, 200, 1280, 140);
        picker->hide();
        picker->resetStyleToDefault();
        if (grabbed) (void)window.grab();
        picker->show();
        clock.advance(0.5);
        screens::StyleCollectionView* carousel = picker->collectionView();
        const QImage shown = picker->grab().toImage();
        const QColor background = ui::AppAppearance::defaultStyleColor();
        int tiles = 0;
        for (int item = 0; item < carousel->numberOfItems(); ++item) {
            screens::StyleCollectionViewCell* cell = carousel->cellForItem(item);
            if (!cell || !QRectF(carousel->rect()).contains(cell->tileFrame())) continue;
            ++tiles;
            EXPECT_TRUE(cell->updatesEnabled()) << "tile " << item;
            // Something of the tile (its ring, its number) differs from the strip behind it.
            const QRect tile = cell->tileFrame().toAlignedRect().intersected(shown.rect());
            bool drawn = false;
            for (int y = tile.top(); y <= tile.bottom() && !drawn; y += 2)
                for (int x = tile.left(); x <= tile.right() && !drawn; x += 2) {
                    const QColor c = shown.pixelColor(x, y);
                    drawn = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                                std::abs(c.blue() - background.blue()) > 60;
                }
            EXPECT_TRUE(drawn) << "tile " << item << " shows nothing";
        }
        EXPECT_GE(tiles, 10);
    }
}

TEST(StylePicker, AHeadingTileChoosesTheEntryAfterIt) {
    uitest::FakeClock clock;
    HeadedPicker picker;
    picker.resize(600, 160);
    const auto& heading = *picker.styleCollectionViewObjects()[2];
    EXPECT_TRUE(heading.category);
    EXPECT_FALSE(heading.selectable);
    EXPECT_EQ(heading.title, QStringLiteral("H"));
    EXPECT_TRUE(heading.maskImage.isNull());
    EXPECT_TRUE(heading.styleDescription.isEmpty());

    picker.collectionView()->tapAt(tileCentre(picker.collectionView(), 2));
    uitest::settle();
    EXPECT_EQ(picker.told, (std::vector<std::string>{"Gamma"}));
    EXPECT_EQ(picker.selectedIndex(), 3);
    EXPECT_EQ(picker.collectionView()->selectedIndex(), 3);
    EXPECT_TRUE(picker.collectionView()->cellForItem(3)->isSelected());
    EXPECT_FALSE(picker.collectionView()->cellForItem(2)->isSelected());
}

TEST(ExamplePresets, EveryPresetNamesAListedLookAndAPublishedAnimation) {
    styles::registerStylePresets();
    parameters::AdjustmentController queue;
    parameters::AdjustmentStyleController looks{&queue};
    parameters::AdjustmentAnimationController animations{&queue};
    std::set<std::string> animationTitles;
    for (const auto& a : animations.animations()) animationTitles.insert(a.title);
    for (const screens::ExamplePreset& preset : screens::examplePresets()) {
        EXPECT_TRUE(looks.indexOfStyleClass(preset.styleClass)) << preset.identifier;
        EXPECT_TRUE(animationTitles.count(preset.animation)) << preset.identifier;
        EXPECT_TRUE(ui::AppAppearance::colorWithHex(preset.color).isValid()) << preset.identifier;
    }
    EXPECT_EQ(screens::examplePresets().size(), 27u);
}

TEST(ExamplePresets, PreloadValuesFollowTheIdentifier) {
    screens::PreloadStyles preload;
    screens::applyPreloadStyles(preload, "photoCollectionExample15");
    EXPECT_TRUE(preload.shouldPreloadStyles);
    EXPECT_EQ(preload.preloadTitle, QStringLiteral("Light Pulse"));
    EXPECT_EQ(preload.preloadColor, QColor(0x62, 0xd8, 0xff));
    EXPECT_EQ(preload.preloadAnimationStyleName, QStringLiteral("Ripple"));
    EXPECT_EQ(preload.preloadStyleName, QStringLiteral("NewSmoothStyle"));
    EXPECT_EQ(preload.preloadTempoValue, static_cast<double>(0.405f));
    EXPECT_EQ(preload.preloadAmplitudeValue, static_cast<double>(0.9f));
    EXPECT_FALSE(preload.preloadFrequencyValue);

    // Example 5's tempo is the one double; the others are single precision.
    screens::applyPreloadStyles(preload, "photoCollectionExample5");
    EXPECT_EQ(preload.preloadTempoValue, 0.418667);
    EXPECT_EQ(preload.preloadAmplitudeValue, static_cast<double>(0.9f));  // kept from before
    screens::applyPreloadStyles(preload, "photoCollectionExample1");
    EXPECT_EQ(preload.preloadTempoValue, static_cast<double>(0.15f));
    EXPECT_NE(preload.preloadTempoValue, 0.15);

    // Unknown identifiers (4 and 8 among them): off, names cleared, the rest as it was.
    for (const char* unknown : {"photoCollectionExample4", "photoCollectionExample8", "photoCollectionExample",
                                "PhotoCollectionExample0", ""}) {
        screens::applyPreloadStyles(preload, "photoCollectionExample0");
        screens::applyPreloadStyles(preload, unknown);
        EXPECT_FALSE(preload.shouldPreloadStyles) << unknown;
        EXPECT_TRUE(preload.preloadAnimationStyleName.isEmpty());
        EXPECT_TRUE(preload.preloadStyleName.isEmpty());
        EXPECT_EQ(preload.preloadTitle, QStringLiteral("Toon Vision"));
    }
}

TEST(ExamplePresets, TheShippedPhotosLoad) {
    ASSERT_FALSE(screens::examplePhotos().empty());
    for (const screens::ExamplePhoto& photo : screens::examplePhotos()) {
        EXPECT_TRUE(screens::examplePresetForIdentifier(photo.identifier)) << photo.identifier;
        const QImage image = screens::loadExamplePhoto(photo.identifier);
        ASSERT_FALSE(image.isNull()) << photo.resourceName;
        EXPECT_LE(std::max(image.width(), image.height()), 1280);
        EXPECT_GE(std::min(image.width(), image.height()), 256);
    }
    EXPECT_TRUE(screens::loadExamplePhoto("photoCollectionExample1").isNull());
    EXPECT_TRUE(screens::loadExamplePhoto("../exampleCoffee").isNull());
}

}  // namespace
