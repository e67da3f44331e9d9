// The pickers of the edit screen, as the edit screen sees them: a child screen listing the
// line-boil animations or the styles, which reports the index of a tapped entry and can be moved
// to an entry directly (applying it without the report). `CarouselPicker` wraps a carousel screen
// (what `CarouselScreen` asks of it) as such a picker. Each picker has its row in the picker table
// (EditChildScreens.h).
#pragma once

#include "ui/Screen.h"

#include <QPointF>
#include <QWidget>

#include <concepts>
#include <functional>
#include <utility>

namespace app {

class EditPicker : public ui::Screen {
public:
    using ui::Screen::Screen;
    // Reports the index of the entry the user chose (also the one already chosen).
    std::function<void(int index)> valueBlock;
    // Moves to entry `index` and applies it, without calling the value callback.
    virtual void resetStyleToIndex(int index, std::function<void()> completion) = 0;
    void resetStyleToDefault() { resetStyleToIndex(1, {}); }
    virtual void scrollToSelectedObject() {}
    virtual int selectedIndex() const = 0;
    // The carousel that sways with the tempo.
    virtual QWidget* collectionView() const = 0;
    // The carousel's own sway at a tempo (0: still).
    virtual void applyDefaultSway(double speed) = 0;
    // A tap on entry `index`, as the user makes it.
    virtual void tap(int index) = 0;
};

// What a carousel screen gives to be a picker: made in a parent over the controller whose list
// it shows; reports a tapped entry through `valueBlock`; moves to an entry (with, optionally, a
// completion once its values are in); scrolls to the one selected and answers its position; its
// carousel sways at a tempo, scrolls an entry to the centre and answers an entry's cell, whose tile
// takes a tap.
template <class Picker, class Entry, class Controller>
concept CarouselScreen =
    std::derived_from<Picker, ui::Screen> && std::constructible_from<Picker, QWidget*, Controller*> &&
    requires(Picker& picker, const Picker& shown, std::function<void(const Entry&)> report, int index) {
        picker.valueBlock = report;
        picker.resetStyleToIndex(index);
        picker.scrollToSelectedObject();
        { shown.selectedIndex() } -> std::convertible_to<int>;
        picker.collectionView()->applyDefaultSway(0.0);
        picker.collectionView()->scrollItemToCentre(index, false);
        picker.collectionView()->tapAt(picker.collectionView()->cellForItem(index)->tileFrame().center());
    };

// A carousel screen (screens::AnimationStyleViewController, StyleViewController), filling this
// widget, reporting the position of the chosen entry in its list.
template <class Picker>
class CarouselPicker : public EditPicker {
public:
    // `indexOf` answers the position of a reported entry in the picker's list; `controller` is
    // what the picker lists and applies.
    template <class Entry, class Controller>
        requires CarouselScreen<Picker, Entry, Controller>
    CarouselPicker(std::function<int(const Entry&)> indexOf, Controller* controller, QWidget* parent = nullptr)
        : EditPicker(parent), picker_(new Picker(this, controller)) {
        // The carousel's sway follows this screen's appearance.
        addChildScreen(picker_);
        picker_->valueBlock = [this, indexOf](const Entry& entry) {
            if (valueBlock) valueBlock(indexOf(entry));
        };
    }
    Picker* picker() const { return picker_; }
    void resetStyleToIndex(int index, std::function<void()> completion) override {
        if constexpr (requires { picker_->resetStyleToIndex(index, completion); }) {
            picker_->resetStyleToIndex(index, std::move(completion));
        } else {
            picker_->resetStyleToIndex(index);
            if (completion) completion();
        }
    }
    void scrollToSelectedObject() override { picker_->scrollToSelectedObject(); }
    int selectedIndex() const override { return picker_->selectedIndex(); }
    QWidget* collectionView() const override { return picker_->collectionView(); }
    void applyDefaultSway(double speed) override { picker_->collectionView()->applyDefaultSway(speed); }
    void tap(int index) override {
        auto* carousel = picker_->collectionView();
        carousel->scrollItemToCentre(index, false);
        if (auto* cell = carousel->cellForItem(index)) carousel->tapAt(cell->tileFrame().center());
    }

protected:
    void resizeEvent(QResizeEvent*) override { picker_->setGeometry(rect()); }

private:
    Picker* picker_;
};

}  // namespace app
