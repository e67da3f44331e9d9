// The grid's flights: an item's picture flying from its cell to an image view elsewhere and from
// an image view back into its cell, and between the grid and the pager when the layout changes.
// The cell stays empty under the flying picture until it lands; the views it flies between are
// made transparent at their points and shown again before the completion.
#pragma once

#include "ui/ImageTransitions.h"
#include "ui/ImageView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace library {

class PhotoCellFlights : public QObject {
    Q_OBJECT
public:
    // The cells the pictures fly from and to.
    struct Cells {
        std::function<QRect(int)> rect;         // the row's cell in the grid's coordinates; empty when none
        std::function<QImage(int)> image;       // the picture the cell shows now; null while none
        std::function<ui::ContentMode()> mode;  // how the cells show their pictures now
    };
    // `grid`: the view of the cells; `list`: the list inside it whose cells change with a layout.
    PhotoCellFlights(QWidget& grid, QWidget& list, Cells cells);

    bool cellHidden(int row) const { return hiddenRow_ && *hiddenRow_ == row; }
    // A layout change's picture is in the air (taps on cells wait for it to land).
    bool flying() const { return flying_; }
    // The picture flying in a layout change, while it flies.
    ui::ImageView* transitioningImageView() const { return transitioningImageView_; }

    // The item's picture flies from its cell to an image view elsewhere (the grid is transparent
    // from the layout change on, the destination and the cell while it flies), or from an image
    // view into its cell (the source and the grid are transparent while it starts; the grid shows
    // again with the layout change). The flight's callbacks run at their points; the completion
    // gets false at once when there is no cell, picture or view to fly between.
    void animatePhotoToImageView(int row, ui::ImageView* to, ui::ImageTransitions::Flight flight);
    void animateToPhotoFromImageView(int row, ui::ImageView* from, ui::ImageTransitions::Flight flight);
    // A layout change: `image` flies from the row's cell, shown with `fromMode`, to the frame `to`
    // gives once the change is made (in the grid's coordinates), shown with `toMode`, while
    // `change` makes it under the list's cross-dissolve; the flight is over `inView`.
    void animateLayoutChange(int row, const QImage& image, QWidget* inView, ui::ContentMode fromMode,
                             std::function<QRect()> to, ui::ContentMode toMode, std::function<void()> change,
                             std::function<void(bool)> completion);

signals:
    // A cell was emptied under a flying picture or shows its picture again.
    void cellHiddenChanged();

private:
    void setCellHidden(std::optional<int> row);

    QWidget& grid_;
    QWidget& list_;
    Cells cells_;
    std::optional<int> hiddenRow_;
    bool flying_ = false;
    QPointer<ui::ImageView> transitioningImageView_;
};

}  // namespace library
