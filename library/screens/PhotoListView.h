// The grid's list: the rows of the shown collection as a Qt item model, and the list view that
// shows them with its indicator laid over the items.
#pragma once

#include "library/PhotoCollectionModel.h"

#include <QAbstractListModel>
#include <QListView>

#include <optional>

class QScrollBar;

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

// The list view the browser uses: it announces each paint pass (for a frame counter) and keeps
// the pager's pages whole.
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
    // The row under the middle of the viewport, else the last of those in it; none without rows.
    std::optional<int> middleRow() const;

signals:
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateOverlay();

    QScrollBar* overlay_ = nullptr;
    bool overlayOn_ = false;
};

}  // namespace library
