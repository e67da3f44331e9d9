// A new picture moves every picker of the picker table, whatever the table holds: a reset takes each
// back to its default entry, an example to the animation and the look it opens with. Each picker is
// first moved away by a tap, as the user does, so a picker the new picture left out keeps the tapped
// entry. What an example opens with is written here, as the example cards give it, and the amplitude
// is read both where the wave shows it and in the engine that draws with it; the first example of a
// session is among them.
#include "app/EditChildScreens.h"
#include "app/EditPickers.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/OpenedFiles.h"
#include "app/ScreenStack.h"
#include "app/screens/ExamplePresets.h"
#include "app/screens/WaveView.h"
#include "app/screens/WaveViewController.h"
#include "engine/MoxelGraphicsController.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentStyle.h"
#include "render_view/GraphicsView.h"
#include "render_view/RendererCore.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "tests/app/support/AppTestSupport.h"
#include "tests/app/support/EditScreenStage.h"
#include "tests/support/QtTestApp.h"
#include "ui/AnimatedImageView.h"
#include "ui/ButtonView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

// Examples whose animation is not the default one and whose amplitude is not the default's: one
// with the animation's own amplitude, one with an amplitude of its own. The amplitude is the wave's
// value (0 to 1 over the engine's 0 to 4).
struct Example {
    const char* identifier;
    const char* title;
    const char* animation;
    const char* lookClass;
    double amplitude;
};
constexpr Example kEnergy{"photoCollectionExample2", "Energy", "Texture", "NewMessyStyle", 0.58363 / 4};
constexpr Example kLightPulse{"photoCollectionExample15", "Light Pulse", "Ripple", "NewSmoothStyle", 0.9};
// The default animation's amplitude, which neither example shows.
constexpr double kNoiseAmplitude = 1.281139 / 4;

struct Stage : apptest::EditScreenStage {
    Stage() : EditScreenStage(QSize(420, 560)) { root->show(); }

    // Opens a picture from the root screen and waits until the edit screen has it.
    void open(QColor tint) {
        QImage image(300, 40, QImage::Format_RGB32);
        image.fill(tint);
        app::OpenedPicture picture;
        picture.image = app::imageFromQImage(image);
        root->openPicture(picture);
        ASSERT_TRUE(apptest::waitFor([&] { return root->isEditScreenOnTop(); }, 10000));
        edit->document().images().waitForImageLoading();
        settle();
    }
    void back() {
        root->popEditScreen();
        settle();
    }
    void settle() const {
        ASSERT_TRUE(apptest::waitFor([&] { return !root->screenStack()->isTransitioning(); }, 10000));
    }
    // The picker of a table row, made through its button as the user makes it.
    app::EditPicker* picker(const app::EditPickerRow& row) const {
        const app::EditChildRow& child = app::kEditChildRows[static_cast<std::size_t>(row.child)];
        if (auto* made = edit->findChild<app::EditPicker*>(QString::fromLatin1(child.screenName))) return made;
        auto* button = edit->findChild<ui::ButtonView*>(QString::fromLatin1(child.buttonName));
        if (!button) return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        return edit->findChild<app::EditPicker*>(QString::fromLatin1(child.screenName));
    }
    // Taps an entry other than `avoid` on every picker of the table; the entries tapped.
    std::map<app::EditChild, int> tapAwayFrom(const std::map<app::EditChild, int>& avoid) const {
        std::map<app::EditChild, int> tapped;
        for (const app::EditPickerRow& row : app::pickerRows()) {
            app::EditPicker* shown = picker(row);
            EXPECT_NE(shown, nullptr);
            if (!shown) continue;
            const int entry = avoid.at(row.child) == 0 ? 2 : 0;
            shown->tap(entry);
            EXPECT_TRUE(apptest::waitFor([&] { return shown->selectedIndex() == entry; }, 5000));
            tapped[row.child] = entry;
        }
        return tapped;
    }
    // Every picker of the table reaches the entry `expected` gives it.
    void expectEntries(const std::map<app::EditChild, int>& expected) const {
        for (const app::EditPickerRow& row : app::pickerRows()) {
            SCOPED_TRACE(app::kEditChildRows[static_cast<std::size_t>(row.child)].screenName);
            app::EditPicker* shown = picker(row);
            ASSERT_NE(shown, nullptr);
            const int entry = expected.at(row.child);
            EXPECT_TRUE(apptest::waitFor([&] { return shown->selectedIndex() == entry; }, 30000))
                << "at " << shown->selectedIndex() << ", not " << entry;
        }
    }
    // The entries an example's animation and look have in the session's lists, by their names.
    std::map<app::EditChild, int> entriesOf(const Example& example) const {
        std::map<app::EditChild, int> entries;
        const auto& animations = session.animations->animations();
        for (std::size_t i = 0; i < animations.size(); ++i)
            if (animations[i].title == example.animation) entries[app::EditChild::Animation] = static_cast<int>(i);
        const auto& looks = session.styles->styles();
        for (std::size_t i = 0; i < looks.size(); ++i)
            if (looks[i]->className() == example.lookClass) entries[app::EditChild::Style] = static_cast<int>(i);
        EXPECT_EQ(entries.size(), 2u) << example.title << ": its animation or look is not listed";
        for (const app::EditPickerRow& row : app::pickerRows())
            EXPECT_TRUE(entries.count(row.child)) << "a picker this test does not know of";
        return entries;
    }
    // Opens an example as the library's examples header does.
    void openExample(const Example& example, QColor tint) {
        ASSERT_TRUE(root->examplePresetBlock);
        root->examplePresetBlock(QString::fromUtf8(example.identifier));
        open(tint);
    }
    // The amplitude the engine draws with, asked of it on the renderer queue.
    double engineAmplitude() const {
        return session.graphicsView->graphicsView()->view().renderer().ask(
            [](engine::MoxelGraphicsController& engine) {
                return static_cast<double>(engine.getAdjustment("Update Squiggle Amplitude"));
            });
    }
    double shownAmplitude() const {
        return edit->changes().waveBinding().adjustmentForWaveType(screens::WaveType::Amplitude)->value();
    }
    // The example's animation, look and amplitude are in: on the pickers, on the wave and in the
    // engine, and they stay so.
    void expectExample(const Example& example) const {
        SCOPED_TRACE(example.title);
        expectEntries(entriesOf(example));
        ASSERT_EQ(session.animations->animation()->title, example.animation);
        const auto near = [&](double value) { return std::abs(value - example.amplitude) < 1e-4; };
        EXPECT_TRUE(apptest::waitFor([&] { return near(shownAmplitude()) && near(engineAmplitude()); }, 30000))
            << "shown " << shownAmplitude() << ", drawn with " << engineAmplitude() << ", not " << example.amplitude;
        if (::testing::Test::HasFailure()) return;
        screens::WaveViewController* wave = edit->waveViewController();
        EXPECT_TRUE(apptest::waitFor([&] { return near(wave->waveView()->value()); }, 5000))
            << "the wave shows " << wave->waveView()->value();
        // Once the example's boil plays, the settings after (the look's, the drawing's own) have
        // left it so.
        EXPECT_TRUE(apptest::waitFor(
            [&] {
                ui::AnimatedImageView* output = session.graphicsView->graphicsView()->outputWidget();
                return output && output->isAnimating() && output->animationImages().size() >= 2;
            },
            60000))
            << "the boil never played";
        EXPECT_NEAR(shownAmplitude(), example.amplitude, 1e-4);
        EXPECT_NEAR(engineAmplitude(), example.amplitude, 1e-4);
    }
};

TEST(EditPickerReset, ANewPictureTakesEveryPickerOfTheTableBackToItsDefault) {
    ASSERT_FALSE(app::pickerRows().empty());
    Stage f;
    f.settings.resetOnNewImage = true;
    f.open(QColor(90, 140, 200));
    std::map<app::EditChild, int> defaults;
    for (const app::EditPickerRow& row : app::pickerRows()) defaults[row.child] = 1;
    f.tapAwayFrom(defaults);
    f.back();
    f.open(QColor(120, 180, 90));
    f.expectEntries(defaults);
}

TEST(EditPickerReset, AnExampleMovesEveryPickerOfTheTableToItsEntry) {
    for (const Example& example : {kEnergy, kLightPulse}) {
        SCOPED_TRACE(example.title);
        Stage f;
        const std::map<app::EditChild, int> entries = f.entriesOf(example);
        f.open(QColor(90, 140, 200));
        f.tapAwayFrom(entries);
        f.back();
        f.openExample(example, QColor(120, 180, 90));
        f.expectExample(example);
        if (HasFailure()) return;  // each wait would run out again
    }
}

// The first example a session opens, before any other picture, and another after it.
TEST(EditPickerReset, TheFirstExampleOfASessionOpensWithItsAnimationAndAmplitude) {
    ASSERT_GT(std::abs(kEnergy.amplitude - kNoiseAmplitude), 1e-2);
    const std::pair<Example, Example> orders[] = {{kEnergy, kLightPulse}, {kLightPulse, kEnergy}};
    for (const auto& [first, second] : orders) {
        SCOPED_TRACE(std::string("first ") + first.title);
        Stage f;
        f.openExample(first, QColor(90, 140, 200));
        f.expectExample(first);
        if (HasFailure()) return;  // each wait would run out again
        f.back();
        f.openExample(second, QColor(120, 180, 90));
        f.expectExample(second);
        if (HasFailure()) return;
    }
}

}  // namespace
