/*
 * Builds two carousels of tiles from a controller's list and turns a choice in them into a
 * callback or an applied entry. A tile, its record and its list entry share one position, so a
 * single index links them all. A record's block is what moves that index, which is why code that
 * selects a tile itself also runs the block before the selection is reported or read. Subclasses
 * supply titles, headings and the apply step through virtual methods, and must bind their
 * controller before they call load.
 */
#include "app/screens/StylePickers.h"

#include "foundation/AppConstants.h"
#include "foundation/AppSounds.h"
#include "styles/StyleRegistry.h"
#include "ui/AppAppearance.h"

#include <QPainter>

namespace screens {

// ---- shared ----

StylePickerBase::StylePickerBase(QWidget* parent, QColor background, QColor highlight, double cornerRadius,
                                 QString mask, QString selectedMask)
    : ui::Screen(parent), background_(std::move(background)), highlight_(std::move(highlight)),
      cornerRadius_(cornerRadius), mask_(tileMaskImage(mask)), selectedMask_(tileMaskImage(selectedMask)) {
    collectionView_ = new StyleCollectionView(this);
    collectionView_->setGeometry(rect());
}

StylePickerBase::~StylePickerBase() {
    // Both callbacks capture this picker, and the carousel is a child widget that is destroyed
    // only after the picker's own members are gone, so they are cleared first.
    collectionView_->willSelectBlock = nullptr;
    collectionView_->didSelectBlock = nullptr;
    objects_.clear();
    // The strip belongs to the picker's parent and would otherwise outlive the picker. If the
    // parent has already destroyed it, the QPointer is null and the delete does nothing.
    delete filler_;
}

StyleCollectionViewObjectPtr StylePickerBase::makeObject(int index) {
    // The block captures the picker by bare pointer, so a record kept through its shared pointer
    // must not have its block run once the picker is gone.
    auto object = StyleCollectionViewObject::objectWithColor(ui::AppAppearance::defaultLightColor(),
                                                             [this, index] { index_ = index; });
    object->highlightColor = highlight_;
    if (entryIsCategory(index)) {
        // A section heading: the first letter of its title, not selectable.
        object->category = true;
        object->selectable = false;
        // A heading "film" gives "F"; an empty title gives an empty tile. The early return leaves
        // a heading without masks and description.
        const QString title = QString::fromStdString(entryTitle(index));
        object->title = title.left(1).toUpper();
        return object;
    }
    object->styleDescription = QString::fromStdString(entryTitle(index));
    object->title = tileTitle(index);
    object->relativeTitleSize = tileTitleSize(index);
    object->maskImage = mask_;
    object->maskSelectedImage = selectedMask_;
    return object;
}

// Runs from the subclass constructor, because the virtual methods behind makeObject do not reach
// the subclass while the base is being constructed. Records are appended, so a second call would
// add to the list. With fewer than two entries nothing is preselected and the index stays at -1.
void StylePickerBase::load(int count) {
    for (int i = 0; i < count; ++i) {
        StyleCollectionViewObjectPtr object = makeObject(i);
        object->relativeCornerRadius = cornerRadius_;
        objects_.push_back(object);
    }
    collectionView_->setObjects(objects_);
    if (objects_.size() > 1) {
        collectionView_->setSelectedObject(objects_[1]);
        objects_[1]->block();
    }
    // The callbacks are set after the preselection, so entry 1 is chosen without a sound or a
    // report.
    collectionView_->didSelectBlock = [this](StyleCollectionViewCell*, const StyleCollectionViewObjectPtr&) {
        foundation::AppSounds::playSound(foundation::Sound::Confirm);
        reportSelection();
    };
    collectionView_->willSelectBlock = [this](StyleCollectionViewCell*, const StyleCollectionViewObjectPtr& object) {
        if (!object->category) return;
        // A heading chooses the entry after it.
        const auto found = std::find(objects_.begin(), objects_.end(), object);
        // A heading at position 4 leads to entry 5. A heading at the end has no entry after it,
        // and a record not found gives the size plus one; both stop at the check below.
        const int next = static_cast<int>(found - objects_.begin()) + 1;
        if (next >= static_cast<int>(objects_.size())) return;
        collectionView_->selectItem(next, false);
        collectionView_->scrollItemToCentre(next, true);
        collectionView_->performSelectionAnimation(next);
        // This moves the index to the new entry; reportSelection reads it, so the order matters.
        if (objects_[next]->block) objects_[next]->block();
        reportSelection();
    };
}

// An index outside the list changes nothing, and the completion is then not called.
void StylePickerBase::resetToIndex(int index, std::function<void()> completion) {
    if (index < 0 || index >= static_cast<int>(objects_.size())) return;
    collectionView_->layoutIfNeeded();
    collectionView_->reloadAndDisableLayout();
    // The entry is applied before the index moves, so a completion that runs inside this call
    // still sees the previous selectedIndex.
    applyEntry(index, std::move(completion));
    collectionView_->setSelectedObject(objects_[index]);
    if (objects_[index]->block) objects_[index]->block();
    collectionView_->scrollToIndexPath(index, false);
    collectionView_->setIsEnabled(true);
}

StyleCollectionViewObjectPtr StylePickerBase::collectionViewObjectForStyle() const {
    if (index_ < 0 || index_ >= static_cast<int>(objects_.size())) return nullptr;
    return objects_[index_];
}

void StylePickerBase::scrollToSelectedObject() {}

void StylePickerBase::viewWillAppear() {
    collectionView_->applyDefaultSway(foundation::AppConstants::appAnimationSpeed());
}

void StylePickerBase::viewWillDisappear() { collectionView_->removeSway(); }

void StylePickerBase::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), background_);
}

void StylePickerBase::resizeEvent(QResizeEvent*) {
    // A repeated event for the same size is skipped, so the layout is redone only when the size
    // has changed.
    if (size() == laidOut_) return;
    laidOut_ = size();
    collectionView_->setGeometry(0, 0, width(), height());
    const double inset = foundation::AppConstants::defaultBottomSafeAreaInsetHeight();
    if (inset != 0 && parentWidget()) {
        if (!filler_) {
            filler_ = new QWidget(parentWidget());
            filler_->setAutoFillBackground(true);
            QPalette p = filler_->palette();
            p.setColor(QPalette::Window, background_);
            filler_->setPalette(p);
            // A child made after its parent is already on screen stays hidden until it is shown
            // explicitly.
            filler_->show();
        }
        // Placed in the parent's coordinates, directly under the picker: a picker at y 600 with
        // height 120 and an inset of 34 gets a strip from 720 to 754.
        filler_->setGeometry(x(), y() + height(), width(), static_cast<int>(inset));
    }
}

// ---- animations ----

AnimationStyleViewController::AnimationStyleViewController(QWidget* parent,
                                                           parameters::AdjustmentAnimationController* controller)
    : StylePickerBase(parent, ui::AppAppearance::defaultAnimationStyleColor(),
                      ui::AppAppearance::defaultAnimationStyleHighlightColor(), static_cast<double>(0.3f),
                      QStringLiteral("collectionAnimationMask"), QStringLiteral("collectionAnimationMaskSelected")),
      controller_(controller ? *controller : parameters::AdjustmentAnimationController::shared()) {
    load(static_cast<int>(controller_.animations().size()));
}

AnimationStyleViewController::~AnimationStyleViewController() { valueBlock = nullptr; }

// Null while nothing is selected. The caller does not own the entry and should not keep the
// pointer past a change of the controller's list.
const parameters::AdjustmentAnimation* AnimationStyleViewController::style() const {
    const auto& list = controller_.animations();
    return selectedIndex() >= 0 && selectedIndex() < static_cast<int>(list.size()) ? &list[selectedIndex()] : nullptr;
}

std::string AnimationStyleViewController::entryTitle(int index) const { return controller_.animations()[index].title; }

// Entry 0 reads "OFF" and entry 3 reads "3"; the longer word is drawn smaller by tileTitleSize.
QString AnimationStyleViewController::tileTitle(int index) const {
    return index == 0 ? QStringLiteral("OFF") : QString::number(index);
}

double AnimationStyleViewController::tileTitleSize(int index) const {
    return index == 0 ? static_cast<double>(0.8f) : 1.0;
}

void AnimationStyleViewController::applyEntry(int index, std::function<void()> completion) {
    controller_.applyAnimation(controller_.animations()[index], std::move(completion));
}

void AnimationStyleViewController::reportSelection() {
    if (valueBlock && style()) valueBlock(*style());
}

// ---- looks ----

StyleViewController::StyleViewController(QWidget* parent, parameters::AdjustmentStyleController* controller)
    : StylePickerBase(parent, ui::AppAppearance::defaultStyleColor(), ui::AppAppearance::defaultStyleHighlightColor(),
                      0.5, QStringLiteral("collectionStyleMask"), QStringLiteral("collectionStyleMaskSelected")),
      controller_(controller ? *controller : parameters::AdjustmentStyleController::shared()) {
    // The looks' dictionaries come from the compiled-in tables.
    styles::registerStylePresets();
    load(static_cast<int>(controller_.styles().size()));
}

StyleViewController::~StyleViewController() { valueBlock = nullptr; }

const parameters::AdjustmentStyle* StyleViewController::style() const {
    const auto& list = controller_.styles();
    return selectedIndex() >= 0 && selectedIndex() < static_cast<int>(list.size()) ? list[selectedIndex()].get()
                                                                                   : nullptr;
}

std::string StyleViewController::entryTitle(int index) const { return controller_.styles()[index]->title(); }

// A heading is recognised by its class, so a new kind of heading has to derive from the category
// class to be treated as one.
bool StyleViewController::entryIsCategory(int index) const {
    return dynamic_cast<const parameters::AdjustmentStyleCategory*>(controller_.styles()[index].get()) != nullptr;
}

// Headings use up a number although they show a letter: with a heading at position 3, its
// neighbours read "3" and "5".
QString StyleViewController::tileTitle(int index) const { return QString::number(index + 1); }

void StyleViewController::applyEntry(int index, std::function<void()> completion) {
    // applyStyle takes no completion, so it is called here, as soon as that call returns.
    controller_.applyStyle(*controller_.styles()[index]);
    if (completion) completion();
}

void StyleViewController::reportSelection() {
    if (valueBlock && style()) valueBlock(*style());
}

}  // namespace screens
