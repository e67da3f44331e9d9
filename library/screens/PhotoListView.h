// The grid's list: the rows of the shown collection as a Qt item model, and the list view that
// shows them with its indicator laid over the items.
#pragma once

#include "library/PhotoCollectionModel.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>

#include <optional>

class QScrollBar;
class QTimer;

namespace library {

// The rows of the browser: one per asset of the shown collection, in display order.
class PhotoItemModel : public QAbstractListModel {
public:
    enum Role { IdentifierRole = Qt::UserRole + 1, PathRole };
    explicit PhotoItemModel(PhotoCollectionModel& model, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // A change of the collection model, applied row by row (or as a reset).
    void apply(const CollectionViewUpdate& update);

private:
    PhotoCollectionModel& model_;
    int rows_ = 0;
};

// The list view the browser uses: one selected item at a time, items of one size laid out as the
// grid or the pager asks; it announces each paint pass (for a frame counter) and keeps the
// pager's pages whole.
class PhotoListView : public QListView {
    Q_OBJECT
public:
    explicit PhotoListView(QWidget* parent = nullptr);
    void setMargins(int left, int top, int right, int bottom) { setViewportMargins(left, top, right, bottom); }
    // The vertical indicator laid over the right edge of the items rather than beside them, so
    // that the items have the list's whole width; shown while there is something to scroll.
    void setOverlayScrollBar(bool on);
    QScrollBar* overlayScrollBar() const { return overlay_; }
    // Whether the row is laid out and at least partly in the viewport.
    bool rowVisible(int row) const;
    // One picture a page, across: the page is the list's size (returned).
    QSize layOutPages();
    // `columns` squares a row with `spacing` between them across and down, inset from the edges;
    // the items have the list's whole width, the indicator lies over them. Returns the squares'
    // side (`gridSide`).
    int layOutGrid(int columns, int spacing, int inset);
    int gridSide() const { return side_; }
    // The row under the middle of the viewport, else the last of those in it; none without rows.
    std::optional<int> middleRow() const;
    // Back to the first row, across and down.
    void scrollToStart();
    // Repaints the cells once the events queued now have run (many pictures arriving at once
    // paint once).
    void updateSoon();

signals:
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateOverlay();

    QScrollBar* overlay_ = nullptr;
    bool overlayOn_ = false;
    QTimer* repaint_;
    int side_ = 100;
};

// The message over the list while it has no rows (the default says the album is empty).
class PhotoListMessage : public QLabel {
public:
    explicit PhotoListMessage(QWidget* parent);
    // The message to show; empty: the default.
    void setMessage(const QString& text);
    // Shown, over the list, when there are no rows; hidden otherwise, and while the first reading
    // of the folders has yet to tell whether there are any (`setWaiting`).
    void showFor(int rows);
    void setWaiting(bool waiting) { waiting_ = waiting; }

private:
    QString message_;
    bool waiting_ = false;
};

}  // namespace library
