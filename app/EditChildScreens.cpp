/*
 * Makes, shows and hides the child screens at the bottom edge and maps picks to changes run later.
 * A button's block is the way in: it makes its child if need be, then calls show(), which first
 * lets willShow() settle the gap, the button row and the child shown before, and then slides the
 * child. The picker table ties each picker to its factory, its pick and its example entry, so the
 * code that uses the table needs no case per picker. The member shown_ is the shared state that
 * nested hides and late animation callbacks check, so the order in which it changes matters.
 */
#include "app/EditChildScreens.h"

#include "app/screens/StylePickers.h"
#include "app/screens/WaveView.h"
#include "app/screens/WaveViewController.h"
#include "foundation/AppConstants.h"
#include "foundation/AppSounds.h"
#include "foundation/Positioning.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentStyle.h"
#include "render_view/GraphicsView.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "ui/Animation.h"
#include "ui/ButtonView.h"
#include "ui/Screen.h"

#include <algorithm>
#include <memory>

namespace app {

namespace {

// The position of a reported entry in its controller's list (-1: none).
int animationIndex(parameters::AdjustmentAnimationController& controller,
                   const parameters::AdjustmentAnimation& entry) {
    // An entry counts as found by address or by equal title, so a copy of a list element is still
    // located. With two equal titles the earlier position may be returned for the later entry.
    const auto& all = controller.animations();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (&all[i] == &entry || all[i].title == entry.title) return static_cast<int>(i);
    return -1;
}

int styleIndex(parameters::AdjustmentStyleController& controller,
               const parameters::AdjustmentStyle& entry) {
    // Looks are compared by address alone, unlike animations: a copy of a look gives -1 even when
    // its contents are equal.
    const auto& all = controller.styles();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].get() == &entry) return static_cast<int>(i);
    return -1;
}

// A carousel picker over `controller`'s list, reporting the position of the entry chosen.
template <class Picker, class Controller, class Entry>
EditPicker* carouselPicker(const std::shared_ptr<Controller>& controller,
                           int (*indexOf)(Controller&, const Entry&), QWidget* parent) {
    // The lambda holds the shared pointer, so the controller stays alive as long as the picker's
    // index function does.
    return new CarouselPicker<Picker>(
        std::function<int(const Entry&)>(
            [controller, indexOf](const Entry& entry) { return indexOf(*controller, entry); }),
        controller.get(), parent);
}

EditPicker* makeAnimationPicker(const EditSession& session, QWidget* parent) {
    return carouselPicker<screens::AnimationStyleViewController>(session.animations, &animationIndex, parent);
}

// The index is checked here, when the change is built, and -1 or a position past the end gives an
// empty function. The change itself may run later: it shares ownership of the controller but keeps
// only the address of the entry, so the list's elements must not move in between.
std::function<void()> animationPick(const EditSession& session, int index, std::function<void()> valuesIn) {
    const auto& all = session.animations->animations();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return {};
    const parameters::AdjustmentAnimation* animation = &all[static_cast<std::size_t>(index)];
    return [animations = session.animations, animation, valuesIn = std::move(valuesIn)] {
        animations->applyAnimation(*animation, valuesIn);
    };
}

EditPicker* makeStylePicker(const EditSession& session, QWidget* parent) {
    return carouselPicker<screens::StyleViewController>(session.styles, &styleIndex, parent);
}

// The values callback is left unnamed and never called, which matches the false carriesTheWave in
// this picker's row. Code that waits for the callback must therefore check that flag first.
std::function<void()> stylePick(const EditSession& session, int index, std::function<void()>) {
    const auto& all = session.styles->styles();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return {};
    const parameters::AdjustmentStyle* style = all[static_cast<std::size_t>(index)].get();
    return [styles = session.styles, container = session.graphicsView, style] {
        // The squiggle cache is told to update before the look is applied, within the same change.
        container->graphicsView()->view().squiggleCacheShouldUpdate();
        styles->applyStyle(*style);
    };
}

// An unknown or empty name ends up as index 1, not -1. In a list with a single entry that index is
// out of range, and the pick function then returns an empty change.
int animationOfExample(const EditSession& session, const screens::PreloadStyles& example) {
    return static_cast<int>(
        indexOfAdjustmentAnimationStyle(*session.animations, example.preloadAnimationStyleName.toStdString()));
}

int styleOfExample(const EditSession& session, const screens::PreloadStyles& example) {
    return static_cast<int>(indexOfAdjustmentStyle(*session.styles, example.preloadStyleName.toStdString()));
}

// In the order of a reset: the animation first, the look after it.
constexpr EditPickerRow kPickerRows[] = {
    {EditChild::Animation, EditUpdateThrottle::Kind::Animation, &makeAnimationPicker, &animationPick,
     &animationOfExample, true},
    {EditChild::Style, EditUpdateThrottle::Kind::Style, &makeStylePicker, &stylePick, &styleOfExample, false},
};

}  // namespace

unsigned indexOfAdjustmentStyle(parameters::AdjustmentStyleController& styles, std::string_view className) {
    // The match is exact and the first one wins: among the class names A, B, C, the name C gives 2
    // and D gives 1. An empty name skips the comparison, so it cannot match an entry whose own
    // name is empty. A caller cannot tell a miss from a real match at 1.
    const auto& list = styles.styles();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!className.empty() && list[i]->className() == className) return static_cast<unsigned>(i);
    return 1;
}

unsigned indexOfAdjustmentAnimationStyle(parameters::AdjustmentAnimationController& animations,
                                         std::string_view title) {
    const auto& list = animations.animations();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!title.empty() && list[i].title == title) return static_cast<unsigned>(i);
    return 1;
}

std::span<const EditPickerRow> pickerRows() {
    return kPickerRows;
}

// The null result for the wave control is what makes child() build that control instead of a
// picker.
const EditPickerRow* pickerRow(EditChild child) {
    for (const EditPickerRow& row : kPickerRows)
        if (row.child == child) return &row;
    return nullptr;
}

EditChildScreens::EditChildScreens(ui::Screen& screen, const EditSession& session, QWidget& container,
                                   std::function<QRect(double)> containerFrame)
    : screen_(screen), session_(session), container_(container), containerFrame_(std::move(containerFrame)) {
    for (const EditChildRow& entry : kEditChildRows) {
        ui::ButtonView* button = entry.child == EditChild::Animation ? new ui::AnimationButtonView(&screen_)
                                                                     : new ui::ButtonView(&screen_);
        button->setObjectName(QString::fromLatin1(entry.buttonName));
        button->resize(static_cast<int>(kButtonSize), static_cast<int>(kButtonSize));
        button->setColor(entry.color());
        button->setImage(ui::toolbarIcon(entry.icon));
        const EditChild which = entry.child;
        // The block is the link between a button's state and its child: it runs for showing and
        // for hiding alike, and child() makes a picker here the first time its button is used. The
        // sound is tied to the animated flag, so hideAll() stays silent.
        button->block = [this, which](bool showing, bool animated) {
            if (animated)
                foundation::AppSounds::playSound(showing ? foundation::Sound::Confirm
                                                         : foundation::Sound::Cancel);
            show(showing, child(which), animated);
            if (!showing) return;
            if (const char* banner = row(which).banner) emit bannerShown(ui::Localization::string(banner));
            else if (which == EditChild::Wave) emit waveShown();
        };
        buttons_[which] = button;
    }
    // Tab goes along the row as it is seen.
    for (std::size_t i = 1; i < std::size(kEditChildRows); ++i)
        QWidget::setTabOrder(buttons_.at(kEditChildRows[i - 1].child), buttons_.at(kEditChildRows[i].child));
    // Made right away so that waveControl() is not null once the constructor is done.
    child(EditChild::Wave);
}

const EditChildRow& EditChildScreens::row(EditChild which) const {
    // Indexing by the enum's value is right only while the table follows the enum's order, which
    // the static_assert in the header enforces.
    return kEditChildRows[static_cast<std::size_t>(which)];
}

ui::Screen* EditChildScreens::child(EditChild which) {
    if (auto found = children_.find(which); found != children_.end()) return found->second;
    ui::Screen* made = nullptr;
    // Whatever has no picker row is built as the wave control and overwrites wave_, so a new kind
    // of child needs either a picker row or a branch of its own here.
    if (const EditPickerRow* picker = pickerRow(which)) {
        made = picker->make(session_, &screen_);
    } else {
        wave_ = new screens::WaveViewController(&screen_);
        ui::fillBackground(wave_, row(which).color());
        made = wave_;
    }
    // Named, sized to the child frame and hidden until shown.
    made->setObjectName(QString::fromLatin1(row(which).screenName));
    made->setGeometry(childFrame());
    made->hide();
    screen_.addChildScreen(made, false);
    // The cast fails for a child that is no picker, which then gets no pick callback.
    if (auto* picker = dynamic_cast<EditPicker*>(made))
        picker->valueBlock = [this, which](int index) { emit picked(which, index); };
    children_[which] = made;
    return made;
}

std::vector<EditPicker*> EditChildScreens::madePickers() const {
    std::vector<EditPicker*> pickers;
    // The map is ordered by the enum, so the animation picker comes before the style picker.
    // Nothing is made by this call.
    for (const auto& [which, made] : children_)
        if (auto* picker = dynamic_cast<EditPicker*>(made)) pickers.push_back(picker);
    return pickers;
}

bool EditChildScreens::insideChild(const QWidget* widget) const {
    return std::any_of(children_.begin(), children_.end(), [widget](const auto& entry) {
        // Qt's isAncestorOf() is also true for the widget itself, hence the separate comparison: a
        // child screen does not count as inside itself. A null widget gives false.
        return entry.second != widget && entry.second->isAncestorOf(widget);
    });
}

QRect EditChildScreens::childFrame() const {
    const double bottom = foundation::AppConstants::defaultBottomSafeAreaInsetHeight();
    // With a screen 800 high and an inset of 34 the top is 800 - 140 - 34 = 626, and the frame
    // ends at 766, just above the inset.
    return QRect(0, static_cast<int>(screen_.height() - kHeight - bottom), screen_.width(),
                 static_cast<int>(kHeight));
}

void EditChildScreens::show(bool show, QWidget* child, bool animated) {
    if (!child) return;
    // Runs before the slide because it updates shown_, which the end of the slide reads.
    willShow(show, child, animated);
    const QRect end = childFrame();
    // The inset is added so that the child clears the screen's edge: with a height of 140 and an
    // inset of 34 it drops by 174, from 626 to 800 on a screen 800 high.
    const int drop =
        static_cast<int>(child->height() + foundation::AppConstants::defaultBottomSafeAreaInsetHeight());
    const QRect hidden = end.translated(0, drop);
    // A hide starts from where the child is now, so hiding it halfway through its entry does not
    // make it jump.
    const QRect from = show ? hidden : child->geometry();
    const QRect to = show ? end : hidden;
    if (show) {
        if (auto* screen = qobject_cast<ui::Screen*>(child)) screen_.setChildScreenShown(screen, true);
        child->show();
        child->raise();
        if (auto* picker = dynamic_cast<EditPicker*>(child)) {
            picker->scrollToSelectedObject();
            screens::WaveView::applyDefaultWaveViewAnimation(picker->collectionView(),
                                                             foundation::AppConstants::appAnimationSpeed());
        }
        // The child has just been raised above its siblings, so the buttons have to be raised
        // after it to stay on top.
        raiseButtons();
    }
    child->setGeometry(from);
    // The animation's callbacks may run after the child is gone; the guarded pointer turns null
    // then and they do nothing.
    QPointer<QWidget> guarded(child);
    ui::ViewAnimation::spring(
        child, animated ? 0.3 : 0, 0, 0.8, 1,
        [guarded, from, to](double t) {
            if (guarded) guarded->setGeometry(ui::lerpRect(from, to, t).toRect());
        },
        [this, guarded, show](bool) {
            if (!guarded || show) return;
            // A child shown again meanwhile stays.
            if (shown_ == guarded) return;
            if (auto* screen = qobject_cast<ui::Screen*>(guarded.data()))
                screen_.setChildScreenShown(screen, false);
            // Hidden only once the slide is over, then put back at its normal frame while out of
            // sight. The wave animation on a picker's list is also kept until this point.
            guarded->hide();
            guarded->setGeometry(childFrame());
            if (auto* picker = dynamic_cast<EditPicker*>(guarded.data()))
                screens::WaveView::removeWaveViewAnimation(picker->collectionView());
        });
    if (show && animated) feedback_.selectionChanged();
}

void EditChildScreens::willShow(bool show, QWidget* child, bool animated) {
    const double d = animated ? 0.4 : 0;
    auto animateGap = [this, d](double target, bool collapse) {
        // The gap starts from its current value, so a change of direction midway carries on from
        // there. The buttons' offset starts from the end position that collapsed_ stands for, and
        // the flag is switched before the animation begins. Opening from the collapsed state takes
        // the gap from 80 to 208 and the offset from 140 to 0; at t = 0.5 they are 144 and 70.
        const double fromGap = bottomGap_;
        const double fromOffset = collapsed_ ? kHeight : 0;
        const double toOffset = collapse ? kHeight : 0;
        collapsed_ = collapse;
        ui::ViewAnimation::spring(&screen_, d, 0, 0.8, 1,
                                  [this, fromGap, target, fromOffset, toOffset](double t) {
                                      bottomGap_ = ui::lerp(fromGap, target, t);
                                      container_.setGeometry(containerFrame_(bottomGap_));
                                      placeButtons(ui::lerp(fromOffset, toOffset, t));
                                  });
    };
    if (show) {
        lastSelected_ = child;
        animateGap(kLoadedBottom, false);
    } else if (child == shown_) {
        // Collapses only when the child going away is still the one recorded as shown. During a
        // switch shown_ has already been cleared, so the outgoing child's hide does not undo the
        // gap of the incoming one.
        animateGap(kCollapsedBottom, true);
    }
    if (shown_ && shown_ != child) {
        QWidget* other = shown_;
        // Must be cleared before toggle(), which comes back into this method through the button's
        // block. With Style open and Wave coming in, the nested hide of Style finds shown_ null,
        // skips both the collapse and this branch, and returns; Wave is recorded afterwards.
        shown_ = nullptr;
        toggle(other);
    }
    shown_ = show ? child : nullptr;
}

void EditChildScreens::toggle(QWidget* child) {
    if (!child) return;
    // The button is flipped, not set to a given state, so the caller has to know that it is on if
    // the child is to be hidden.
    for (const auto& [which, made] : children_)
        if (made == child) buttons_.at(which)->toggleShowing(true);
}

void EditChildScreens::hideAll() {
    // Buttons that are off must be skipped, since toggling them would open their children.
    for (const EditChildRow& entry : kEditChildRows)
        if (ui::ButtonView* button = buttons_.at(entry.child); button->showing())
            button->toggleShowing(false);
}

void EditChildScreens::setCollapsed(bool collapsed) {
    // Only records the state; the buttons move at the next layout() or gap animation.
    collapsed_ = collapsed;
}

void EditChildScreens::raiseButtons() {
    for (const EditChildRow& entry : kEditChildRows) buttons_.at(entry.child)->raise();
}

void EditChildScreens::placeButtons(double offset) {
    const double bottom = foundation::AppConstants::defaultBottomSafeAreaInsetHeight();
    const std::size_t count = std::size(kEditChildRows);
    // On a screen 800 high with an inset of 34 the height passed is 800 - 140 - 34 - 25 - 18 =
    // 583, which is 43 above the child frame's top at 626. The offset is added later and moves the
    // row down, by 140 when collapsed.
    const auto centres =
        foundation::PositioningUtility::rowCenters(static_cast<int>(count), kButtonSize, screen_.width(),
                                                   screen_.height() - kHeight - bottom - 25 - 18, true, 30);
    for (std::size_t i = 0; i < count; ++i)
        buttons_.at(kEditChildRows[i].child)
            ->move(static_cast<int>(centres[i].x - kButtonSize / 2),
                   static_cast<int>(centres[i].y - kButtonSize / 2 + offset));
}

void EditChildScreens::layout() {
    const QRect frame = childFrame();
    for (const auto& [which, made] : children_)
        made->setGeometry(made == shown_ ? frame : frame.translated(0, frame.height()));
    // The gap is set without animation and the container is not moved here; its owner has to read
    // bottomGap() and lay it out. The gap follows shown_ while the buttons follow collapsed_, so
    // the two have to agree before this call.
    bottomGap_ = shown_ ? kLoadedBottom : kCollapsedBottom;
    placeButtons(collapsed_ ? kHeight : 0);
}

}  // namespace app
