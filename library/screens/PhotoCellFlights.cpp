/*
 * Flies a copy of a picture between a grid cell and an image view, or between two layouts, on top
 * of `ui::ImageTransitions::animateImage`. The two flights to and from an image view take the
 * caller's flight, wrap its callbacks with steps that hide and show the real views, and pass it
 * on. Start frames are measured at once in `inView` coordinates, while end frames are functions,
 * because the views may move in between. The flights share one hidden row, so they are meant to
 * run one at a time. Callbacks that can outlive a view hold it through a `QPointer`.
 */
#include "library/screens/PhotoCellFlights.h"

#include <QGraphicsOpacityEffect>

namespace library {

namespace {

// A view made transparent, or opaque again, at once.
void setTransparent(QWidget* view, bool transparent) {
    // A guarded pointer may have become null during the flight; there is then nothing to restore.
    if (!view) return;
    if (transparent) {
        // An opacity effect leaves the view's visibility and geometry alone, so its frame can
        // still be mapped during the flight. The view owns the effect, and setting null deletes
        // it.
        auto* effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(0);
        view->setGraphicsEffect(effect);
    } else {
        view->setGraphicsEffect(nullptr);
    }
}

}  // namespace

PhotoCellFlights::PhotoCellFlights(QWidget& grid, QWidget& list, Cells cells)
    : grid_(grid), list_(list), cells_(std::move(cells)) {}

// The signal goes out on every call, even when the row stays the same.
void PhotoCellFlights::setCellHidden(std::optional<int> row) {
    hiddenRow_ = row;
    emit cellHiddenChanged();
}

void PhotoCellFlights::animateLayoutChange(int row, const QImage& image, QWidget* inView, ui::ContentMode fromMode,
                                           std::function<QRect()> to, ui::ContentMode toMode,
                                           std::function<void()> change, std::function<void(bool)> completion) {
    // Read before `change` runs, since the new layout may put the cell elsewhere.
    const QRect cell = cells_.rect(row);
    QPointer<QWidget> grid(&grid_);
    // Set before the animation is asked for, so `flying()` already holds when `start` has not yet
    // run.
    flying_ = true;
    ui::ImageTransitions::animateImage(
        {.image = image,
         .frame = QRectF(QRect(grid_.mapTo(inView, cell.topLeft()), cell.size())),
         .mode = fromMode,
         .toFrame =
             [grid, inView, to = std::move(to)] {
                 if (!grid) return QRectF();
                 // Asked for only when the end frame is needed, so it can describe the new layout.
                 const QRect frame = to();
                 return QRectF(QRect(grid->mapTo(inView, frame.topLeft()), frame.size()));
             },
         .toMode = toMode},
        {.inView = inView,
         .withTransition = std::move(change),
         .dissolveView = &list_,
         .start =
             [this, row](ui::ImageView* moving) {
                 // The cell stays empty under the flying picture until it lands.
                 transitioningImageView_ = moving;
                 setCellHidden(row);
             },
         .completion =
             [this, self = QPointer<PhotoCellFlights>(this), completion = std::move(completion)](bool finished) {
                 // The state is cleared before the caller's completion, which therefore finds
                 // `flying()` false and the cell shown. `self` tells whether the members may still
                 // be touched.
                 if (self) {
                     transitioningImageView_ = nullptr;
                     flying_ = false;
                     setCellHidden(std::nullopt);
                 }
                 if (completion) completion(finished);
             }});
}

void PhotoCellFlights::animatePhotoToImageView(int row, ui::ImageView* to, ui::ImageTransitions::Flight flight) {
    QWidget* inView = flight.inView;
    const QRect cell = cells_.rect(row);
    const QImage image = cells_.image(row);
    // Turned away before any view is changed, so the completion with false is the only callback
    // that runs.
    if (!to || !inView || cell.isEmpty() || image.isNull()) {
        if (flight.completion) flight.completion(false);
        return;
    }
    QPointer<ui::ImageView> destination(to);
    QPointer<PhotoCellFlights> self(this);
    QPointer<QWidget> grid(&grid_);
    ui::ImageTransitions::Path path{
        .image = image,
        .frame = QRectF(QRect(grid_.mapTo(inView, cell.topLeft()), cell.size())),
        .mode = cells_.mode(),
        .toFrame =
            [destination, inView] {
                if (!destination) return QRectF();
                return QRectF(QRect(destination->mapTo(inView, QPoint(0, 0)), destination->size()));
            },
        .toMode = to->contentMode()};
    // The caller's callback is taken out first because the wrapper replaces it in the same field.
    auto transition = std::move(flight.withTransition);
    flight.withTransition = [grid, transition] {
        // The grid vanishes before the caller's change is made.
        setTransparent(grid, true);
        if (transition) transition();
    };
    auto start = std::move(flight.start);
    flight.start = [self, destination, row, start](ui::ImageView* moving) {
        // The caller's start comes first, and only then are the destination and the cell emptied
        // under the moving picture.
        if (start) start(moving);
        setTransparent(destination, true);
        if (self) self->setCellHidden(row);
    };
    auto completion = std::move(flight.completion);
    flight.completion = [self, grid, destination, completion](bool finished) {
        // Everything hidden is restored before the caller hears of the end, whether the flight
        // finished or not.
        setTransparent(grid, false);
        setTransparent(destination, false);
        if (self) self->setCellHidden(std::nullopt);
        if (completion) completion(finished);
    };
    if (!flight.dissolveView) flight.dissolveView = &list_;
    ui::ImageTransitions::animateImage(path, std::move(flight));
}

void PhotoCellFlights::animateToPhotoFromImageView(int row, ui::ImageView* from, ui::ImageTransitions::Flight flight) {
    QWidget* inView = flight.inView;
    const QRect cell = cells_.rect(row);
    if (!from || !inView || cell.isEmpty()) {
        if (flight.completion) flight.completion(false);
        return;
    }
    QPointer<ui::ImageView> source(from);
    QPointer<PhotoCellFlights> self(this);
    QPointer<QWidget> grid(&grid_);
    ui::ImageTransitions::Path path{
        .image = from->image(),
        .frame = QRectF(QRect(from->mapTo(inView, QPoint(0, 0)), from->size())),
        .mode = from->contentMode(),
        .toFrame =
            [self, grid, row, inView] {
                if (!self || !grid) return QRectF();
                // The cell is looked up again here, since the caller's change may have moved it
                // after the check above.
                const QRect to = self->cells_.rect(row);
                return QRectF(QRect(grid->mapTo(inView, to.topLeft()), to.size()));
            },
        .toMode = cells_.mode()};
    auto start = std::move(flight.start);
    flight.start = [self, grid, source, row, start](ui::ImageView* moving) {
        // The source and the grid disappear before the caller's start runs, the other way round
        // from the flight out of the grid.
        setTransparent(source, true);
        setTransparent(grid, true);
        if (self) self->setCellHidden(row);
        if (start) start(moving);
    };
    auto transition = std::move(flight.withTransition);
    flight.withTransition = [grid, transition] {
        // The grid is opaque again before the caller's change, while the landing cell stays empty
        // through `hiddenRow_`.
        setTransparent(grid, false);
        if (transition) transition();
    };
    auto completion = std::move(flight.completion);
    flight.completion = [self, source, completion](bool finished) {
        // The caller's completion runs while the source is still transparent and the cell empty.
        // It may delete either object, which the guarded pointers allow for.
        if (completion) completion(finished);
        setTransparent(source, false);
        if (self) self->setCellHidden(std::nullopt);
    };
    // The whole grid dissolves by default here, not just the list inside it.
    if (!flight.dissolveView) flight.dissolveView = &grid_;
    ui::ImageTransitions::animateImage(path, std::move(flight));
}

}  // namespace library
