// The edit screen's child screens and their buttons. At most one child screen shows at a time at
// the bottom edge, slid up from below with a spring above the row of buttons; with none shown the
// buttons are collapsed out of sight and the render view's container reaches further down. Each
// child has its row in `kEditChildRows` (its button, its name, its banner); a picker has its row
// in the picker table as well (`EditPickerRow`) and is made on first use, the wave control at once.
#pragma once

#include "app/EditPickers.h"
#include "app/EditSession.h"
#include "app/EditUpdateThrottle.h"
#include "app/screens/ExamplePresets.h"
#include "ui/AppAppearance.h"
#include "ui/Feedback.h"
#include "ui/ToolbarArtwork.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <iterator>
#include <map>
#include <span>
#include <string_view>
#include <vector>

namespace parameters {
class AdjustmentAnimationController;
class AdjustmentStyleController;
}  // namespace parameters
namespace screens {
class WaveViewController;
}
namespace ui {
class ButtonView;
class Screen;
}  // namespace ui

namespace app {

// The child screens, in the order of their buttons on the row.
enum class EditChild { Animation, Wave, Style };

struct EditChildRow {
    EditChild child;
    const char* buttonName;
    const char* screenName;
    ui::ToolbarIcon icon;
    QColor (*color)();
    // The banner's text while it shows (none: the child sets it itself).
    const char* banner;
};
// One row per child, in the order of the enum (the order on screen).
inline constexpr EditChildRow kEditChildRows[] = {
    {EditChild::Animation, "editAnimationButton", "editAnimationPicker", ui::ToolbarIcon::Animation,
     &ui::AppAppearance::defaultAnimationStyleColor, "Animate"},
    {EditChild::Wave, "editWaveButton", "editWaveScreen", ui::ToolbarIcon::Wave,
     &ui::AppAppearance::defaultAmplitudeColor, nullptr},
    {EditChild::Style, "editStyleButton", "editStylePicker", ui::ToolbarIcon::Style,
     &ui::AppAppearance::defaultStyleColor, "Style"},
};
constexpr bool childRowsInOrder() {
    for (std::size_t i = 0; i < std::size(kEditChildRows); ++i)
        if (kEditChildRows[i].child != static_cast<EditChild>(i)) return false;
    return true;
}
static_assert(childRowsInOrder(), "the child rows follow the enum's order");

// A picker's row in the picker table (EditChildScreens.cpp): how it is made, the change a pick of
// its entry makes, the throttle's slot for that change and the entry an example opens with. The
// child screens make pickers, and the changes apply picks, reset the pickers for a new picture and
// move them to an example's entries, by this row alone. Every picker's default entry is its second
// (index 1).
struct EditPickerRow {
    EditChild child;
    // The throttle's slot for its picks.
    EditUpdateThrottle::Kind kind;
    // Makes the picker over the session's list, in `parent`.
    EditPicker* (*make)(const EditSession& session, QWidget* parent);
    // The change a pick of entry `index` makes, run through the throttle; it draws by itself and
    // calls `valuesIn` (on any thread) once the entry's values are in when it says so. Empty when
    // the list has no such entry.
    std::function<void()> (*pick)(const EditSession& session, int index, std::function<void()> valuesIn);
    // The entry of the session's list that `example` opens with (the default entry when it names
    // none of the list).
    int (*exampleEntry)(const EditSession& session, const screens::PreloadStyles& example);
    // Its entries carry the wave's values: on a reset or an example the wave follows once the
    // entry's values are in.
    bool carriesTheWave;
};
// The picker table, in the order a new picture resets the pickers and an example moves them.
std::span<const EditPickerRow> pickerRows();
// The row of the picker `child` is (null: `child` is no picker).
const EditPickerRow* pickerRow(EditChild child);

// The position of the first look whose class name is `className` (1, the default look, when none).
unsigned indexOfAdjustmentStyle(parameters::AdjustmentStyleController& styles, std::string_view className);
// The position of the first animation titled `title` (1 when none).
unsigned indexOfAdjustmentAnimationStyle(parameters::AdjustmentAnimationController& animations,
                                         std::string_view title);

class EditChildScreens : public QObject {
    Q_OBJECT
public:
    static constexpr double kHeight = 140;          // of a child screen (points)
    static constexpr double kCollapsedBottom = 80;  // the container's bottom gap with no child shown
    static constexpr double kLoadedBottom = 208;    // ... and with a child shown (above the buttons)
    static constexpr double kButtonSize = 50;

    // Makes the buttons and the wave control in `screen`; the pickers list the session's animations
    // and looks. `container` is the render view's container, laid out at `containerFrame(gap)`.
    EditChildScreens(ui::Screen& screen, const EditSession& session, QWidget& container,
                     std::function<QRect(double bottomGap)> containerFrame);
    EditChildScreens(const EditChildScreens&) = delete;
    EditChildScreens& operator=(const EditChildScreens&) = delete;

    // The child screen (a picker made on first use).
    ui::Screen* child(EditChild which);
    EditPicker* picker(EditChild which) { return dynamic_cast<EditPicker*>(child(which)); }
    screens::WaveViewController* waveControl() const { return wave_; }
    ui::ButtonView* button(EditChild which) const { return buttons_.at(which); }
    // The pickers made so far.
    std::vector<EditPicker*> madePickers() const;
    // `widget` is inside one of the child screens.
    bool insideChild(const QWidget* widget) const;

    void show(bool show, QWidget* child, bool animated);
    void willShow(bool show, QWidget* child, bool animated);
    // Toggles the button of `child` (which shows or hides it); nothing for anything else.
    void toggle(QWidget* child);
    // Every button showing goes off without animation, which hides its child.
    void hideAll();
    void setCollapsed(bool collapsed);
    bool collapsed() const { return collapsed_; }
    QWidget* shown() const { return shown_; }
    QWidget* lastSelected() const { return lastSelected_; }
    double bottomGap() const { return bottomGap_; }

    // The children at their frames (the one shown in place, the others below it), the buttons on
    // their row and the bottom gap as the shown child asks.
    void layout();
    void raiseButtons();

signals:
    // A picker reported the entry at `index` of its list.
    void picked(app::EditChild child, int index);
    // A child screen with a banner of its own came in: its text.
    void bannerShown(const QString& text);
    // The wave control came in through its button.
    void waveShown();

private:
    const EditChildRow& row(EditChild which) const;
    QRect childFrame() const;
    void placeButtons(double offset);

    ui::Screen& screen_;
    const EditSession session_;
    QWidget& container_;
    std::function<QRect(double)> containerFrame_;
    std::map<EditChild, ui::ButtonView*> buttons_;
    std::map<EditChild, ui::Screen*> children_;
    screens::WaveViewController* wave_ = nullptr;
    QPointer<QWidget> shown_;
    QPointer<QWidget> lastSelected_;
    double bottomGap_ = kCollapsedBottom;
    bool collapsed_ = false;
    ui::SelectionFeedback feedback_;
};

}  // namespace app
