// The edit screen's two pickers: the line-boil animations and the looks, each a carousel of
// numbered tiles. A tap reports the chosen entry through `valueBlock` (the edit screen applies it);
// a reset moves the picker to an entry and applies it without the callback.
#pragma once

#include "ui/Screen.h"

#include "app/screens/StyleCollectionView.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentStyle.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace screens {

// What the twins share: the carousel, the tile records, the selected entry's index and the layout.
class StylePickerBase : public ui::Screen {
public:
    StyleCollectionView* collectionView() const { return collectionView_; }
    const std::vector<StyleCollectionViewObjectPtr>& styleCollectionViewObjects() const { return objects_; }
    // The position of the selected tile's entry in the list.
    int selectedIndex() const { return index_; }
    void resetStyleToDefault() { resetToIndex(1, {}); }
    // The edit screen calls it when it shows a picker; the carousel stays where the user left it
    // (it keeps its chosen tile in the middle by itself when laid out).
    void scrollToSelectedObject();
    // The carousel's sway at the app's animation speed while shown.
    void viewWillAppear() override;
    void viewWillDisappear() override;
    // The record of the selected entry.
    StyleCollectionViewObjectPtr collectionViewObjectForStyle() const;
    // The strip below the picker that carries its colour to the screen's edge, when the screen
    // has a bottom safe-area inset (made in the parent, so it can show outside the picker).
    QWidget* bottomFiller() const { return filler_; }

protected:
    StylePickerBase(QWidget* parent, QColor background, QColor highlight, double cornerRadius,
                    QString mask, QString selectedMask);
    ~StylePickerBase() override;
    // Builds the records and preselects entry 1; called by the subclass once its list is known.
    void load(int count);
    void resetToIndex(int index, std::function<void()> completion);

    virtual std::string entryTitle(int index) const = 0;
    virtual bool entryIsCategory(int index) const { return false; }
    virtual QString tileTitle(int index) const = 0;
    virtual double tileTitleSize(int index) const { return 1.0; }
    virtual void applyEntry(int index, std::function<void()> completion) = 0;
    // Reports the selected entry through the subclass's value callback.
    virtual void reportSelection() = 0;

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    StyleCollectionViewObjectPtr makeObject(int index);

    QColor background_, highlight_;
    double cornerRadius_;
    QImage mask_, selectedMask_;
    StyleCollectionView* collectionView_;
    std::vector<StyleCollectionViewObjectPtr> objects_;
    int index_ = -1;
    QSize laidOut_;
    QPointer<QWidget> filler_;
};

class AnimationStyleViewController : public StylePickerBase {
public:
    // `controller`: the animations listed and applied (the process-wide one when null).
    explicit AnimationStyleViewController(QWidget* parent = nullptr,
                                          parameters::AdjustmentAnimationController* controller = nullptr);
    ~AnimationStyleViewController() override;

    std::function<void(const parameters::AdjustmentAnimation&)> valueBlock;
    // Kept for callers; nothing here sets or calls them.
    std::function<void()> detailValueBlock, detailWillShowBlock;
    // The entry of the selected tile.
    const parameters::AdjustmentAnimation* style() const;
    void resetStyleToIndex(int index) { resetToIndex(index, {}); }
    void resetStyleToIndex(int index, std::function<void()> completion) { resetToIndex(index, std::move(completion)); }

protected:
    std::string entryTitle(int index) const override;
    QString tileTitle(int index) const override;
    double tileTitleSize(int index) const override;
    void applyEntry(int index, std::function<void()> completion) override;
    void reportSelection() override;

private:
    parameters::AdjustmentAnimationController& controller_;
};

class StyleViewController : public StylePickerBase {
public:
    // `controller`: the looks listed and applied (the process-wide one when null).
    explicit StyleViewController(QWidget* parent = nullptr, parameters::AdjustmentStyleController* controller = nullptr);
    ~StyleViewController() override;

    std::function<void(const parameters::AdjustmentStyle&)> valueBlock;
    std::function<void()> detailValueBlock, detailWillShowBlock;
    const parameters::AdjustmentStyle* style() const;
    void resetStyleToIndex(int index) { resetToIndex(index, {}); }

protected:
    std::string entryTitle(int index) const override;
    bool entryIsCategory(int index) const override;
    QString tileTitle(int index) const override;
    void applyEntry(int index, std::function<void()> completion) override;
    void reportSelection() override;

private:
    parameters::AdjustmentStyleController& controller_;
};

}  // namespace screens
