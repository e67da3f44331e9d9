// A new picture moves every picker of the picker table, whatever the table holds: a reset takes each
// back to its default entry, an example to the entry its row says the example opens with. Each
// picker is first moved away by a tap, as the user does, so a picker the new picture left out keeps
// the tapped entry.
#include "app/EditChildScreens.h"
#include "app/EditPickers.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/OpenedFiles.h"
#include "app/ScreenStack.h"
#include "app/screens/ExamplePresets.h"
#include "tests/app/support/AppTestSupport.h"
#include "tests/app/support/EditScreenStage.h"
#include "tests/support/QtTestApp.h"
#include "ui/ButtonView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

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
    Stage f;
    const screens::ExamplePreset& preset = screens::examplePresets().front();
    screens::PreloadStyles example;
    screens::applyPreloadStyles(example, preset.identifier);
    ASSERT_TRUE(example.shouldPreloadStyles);
    std::map<app::EditChild, int> entries;
    for (const app::EditPickerRow& row : app::pickerRows()) entries[row.child] = row.exampleEntry(f.session, example);

    f.open(QColor(90, 140, 200));
    f.tapAwayFrom(entries);
    f.back();
    // The road from the library's examples header.
    ASSERT_TRUE(f.root->examplePresetBlock);
    f.root->examplePresetBlock(QString::fromUtf8(preset.identifier));
    f.open(QColor(120, 180, 90));
    f.expectEntries(entries);
}

}  // namespace
