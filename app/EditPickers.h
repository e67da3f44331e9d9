// The two pickers of the edit screen, as the edit screen sees them: a child screen listing the
// line-boil animations or the styles, which reports the index of a tapped entry and can be moved
// to an entry directly (applying it without the report). `TilePicker` is a plain strip of
// numbered tiles that serves until the style carousel's pickers take its place.
#pragma once

#include <QColor>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace app {

class EditPicker : public QWidget {
public:
    using QWidget::QWidget;
    // Reports the index of the entry the user chose (also the one already chosen).
    std::function<void(int index)> valueBlock;
    // Moves to entry `index` and applies it, without calling the value callback.
    virtual void resetStyleToIndex(int index, std::function<void()> completion) = 0;
    void resetStyleToDefault() { resetStyleToIndex(1, {}); }
    virtual void scrollToSelectedObject() {}
    virtual int selectedIndex() const = 0;
    // The carousel that sways with the tempo.
    virtual QWidget* collectionView() const = 0;
};

class TilePicker : public EditPicker {
public:
    // The titles of the tiles; `apply` applies an entry (with its completion, for animations).
    TilePicker(QStringList titles, QColor color, QColor highlight,
               std::function<void(int, std::function<void()>)> apply, QWidget* parent = nullptr);
    void resetStyleToIndex(int index, std::function<void()> completion) override;
    void scrollToSelectedObject() override;
    int selectedIndex() const override { return selected_; }
    QWidget* collectionView() const override;
    QPushButton* tile(int index) const { return tiles_.value(index); }
    // A tap on tile `index`, as the user makes it.
    void tap(int index);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void select(int index);
    QScrollArea* scroll_;
    QWidget* strip_;
    QList<QPushButton*> tiles_;
    QColor highlight_;
    std::function<void(int, std::function<void()>)> apply_;
    int selected_ = 1;
};

}  // namespace app
