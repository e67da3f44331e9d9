// The adjustment screen: a strip of the thirty line-boil adjustments' names under one slider;
// tapping a name binds the slider to that adjustment, moving the slider hands the host an action
// that sets it. "Crop" hides the slider and asks the host to open cropping; "Save to Clipboard"
// puts every entry's value on the clipboard as text. A dot under a name marks a value that differs
// from its default.
#pragma once

#include "parameters/AdjustmentObject.h"
#include "ui/SliderView.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace screens {

struct AdjustmentCollectionViewObject {
    QString title;
    std::function<void()> block;
    bool hasValue = false;
    bool selectable = true;
};

// The strip: one text entry per adjustment, the selected one centred, the last points fading.
class AdjustmentCollectionView : public QWidget {
public:
    static constexpr double kLeftInset = 18;
    static constexpr double kRightInset = 24;
    static constexpr double kFadeWidth = 18;

    explicit AdjustmentCollectionView(QWidget* parent = nullptr);
    static QFont defaultCollectionCellFont();
    static QSizeF sizeForObject(const AdjustmentCollectionViewObject& object);
    // The gap between entries: by the display's size class; this desktop has no phone display, so
    // it is the table's "any other" phone value.
    static double adjustmentCollectionViewSpacing() { return 24; }

    void setObjects(std::vector<std::shared_ptr<AdjustmentCollectionViewObject>> objects);
    const std::vector<std::shared_ptr<AdjustmentCollectionViewObject>>& objects() const { return objects_; }
    // How many of the objects show (the last may be left out).
    void setVisibleCount(int count);
    int visibleCount() const { return visible_; }
    int selectedIndex() const { return selected_; }
    // Selects without animation and centres the entry; -1 selects none.
    void setSelectedIndex(int index);
    void refreshCell(int index) { update(); (void)index; }
    QRectF cellRect(int index) const;
    int indexAt(QPointF point) const;
    // A tap on the entry: its block, the did-select callback, and the after-tap nudge.
    void tapIndex(int index);
    double contentOffset() const { return offset_; }
    void setContentOffset(double offset);
    double cellScale(int index) const { return index == pulsing_ ? pulse_ : 1; }
    void pulse(int index);

    std::function<void(int index)> willSelectBlock;
    std::function<void(int index)> didSelectBlock;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    double contentWidth() const;
    std::vector<std::shared_ptr<AdjustmentCollectionViewObject>> objects_;
    int visible_ = 0;
    int selected_ = -1;
    double offset_ = 0;
    int pulsing_ = -1;
    double pulse_ = 1;
    QPointF press_;
    double pressOffset_ = 0;
    bool dragged_ = false;
};

class AdjustmentViewController : public QWidget {
public:
    // `controller`: the adjustment list (the process-wide one when null).
    explicit AdjustmentViewController(QWidget* parent = nullptr,
                                      parameters::AdjustmentObjectController* controller = nullptr);

    ui::SliderView* sliderView() const { return slider_; }
    AdjustmentCollectionView* collectionView() const { return strip_; }
    const std::shared_ptr<parameters::AdjustmentObject>& adjustment() const { return adjustment_; }
    const std::vector<std::shared_ptr<AdjustmentCollectionViewObject>>& adjustmentCollectionViewObjects() const {
        return entries_;
    }

    // Told about every slider value, with the action that sets it; the host runs the action.
    std::function<void(std::function<void()> apply)> valueBlock;
    std::function<void()> cropBlock;

    // Chooses the entry at the index as a tap does.
    void selectEntry(int index);
    void sliderValueChanged(double value);
    void setAdjustmentHasValue(bool hasValue);
    bool adjustmentShouldRender() const { return adjustment_ && adjustment_->shouldRender(); }
    // The clipboard text of every entry ("NAME = VALUE;" lines), and putting it on the clipboard.
    QString adjustmentsText() const;
    void saveAdjustmentsToClipboard();
    void resetAdjustmentsToDefault();
    bool cropAdjustmentHidden() const { return cropAdjustmentHidden_; }
    void setCropAdjustmentHidden(bool hidden);
    double sliderAlpha() const { return sliderAlpha_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void bind(const std::shared_ptr<parameters::AdjustmentObject>& adjustment);
    void setSliderAlpha(double alpha);
    int indexOfAdjustment(const std::shared_ptr<parameters::AdjustmentObject>& adjustment) const;

    parameters::AdjustmentObjectController& controller_;
    ui::SliderView* slider_;
    AdjustmentCollectionView* strip_;
    std::shared_ptr<parameters::AdjustmentObject> adjustment_;
    std::vector<std::shared_ptr<AdjustmentCollectionViewObject>> entries_;
    bool cropAdjustmentHidden_ = false;
    double sliderAlpha_ = 1;
};

}  // namespace screens
