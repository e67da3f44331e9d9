/*
 * Feeds the shown collection to a Qt list view, lays that view out as a grid or as pages, and puts
 * a message over it when it is empty. `PhotoItemModel` keeps its own row count and moves it step
 * by step in `apply`, so that the view and its selection can follow a change. `PhotoListView`
 * hides Qt's scroll bar and lays a second one over the items, with the two values tied together.
 * `PhotoListMessage` stores its text and waiting state, which take effect at the next `showFor`.
 */
#include "library/screens/PhotoListView.h"

#include "ui/AppAppearance.h"

#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace library {

// The count is kept here and not asked of the collection each time, because the collection has
// already changed when `apply` runs, and Qt needs the count to change only between its begin and
// end calls.
PhotoItemModel::PhotoItemModel(PhotoCollectionModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model), rows_(static_cast<int>(model.assets().count())) {}

int PhotoItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant PhotoItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    auto asset = model_.assetAtIndex(index.row());
    // The collection can be shorter than `rows_` until a change has been applied; such a row
    // yields no data.
    if (!asset) return {};
    switch (role) {
    case Qt::DisplayRole:
    case PathRole: return QString::fromStdString(asset->relativePath);
    case IdentifierRole: return QString::fromStdString(asset->localIdentifier);
    default: return {};
    }
}

// To be called after the collection has changed: its present count is what the steps must arrive
// at.
void PhotoItemModel::apply(const CollectionViewUpdate& update) {
    const int count = static_cast<int>(model_.assets().count());
    if (update.kind == CollectionViewUpdate::Kind::Reload) {
        beginResetModel();
        rows_ = count;
        endResetModel();
        return;
    }
    // Removals from the highest position down (positions before the change), then insertions
    // from the lowest up (positions after it), then the changed rows.
    std::vector<int> deleted = update.deleted, inserted = update.inserted;
    // Descending order keeps the positions still to come valid. Of five rows, deleting 1 and 3
    // takes 3 first; had 1 gone first, the old row 3 would be at 2.
    std::sort(deleted.rbegin(), deleted.rend());
    std::sort(inserted.begin(), inserted.end());
    for (int row : deleted) {
        if (row < 0 || row >= rows_) continue;
        beginRemoveRows({}, row, row);
        --rows_;
        endRemoveRows();
    }
    for (int row : inserted) {
        // A row equal to the count is allowed and appends. With three rows left, inserting 0 and 4
        // makes four rows, and then 4 is the new end.
        if (row < 0 || row > rows_) continue;
        beginInsertRows({}, row, row);
        ++rows_;
        endInsertRows();
    }
    if (rows_ != count) {
        // The batch did not add up (it never should): start again from the collection.
        beginResetModel();
        rows_ = count;
        endResetModel();
        return;
    }
    // Comes last, so these rows are read as positions in the finished list. After a reset they are
    // not needed, as the view reads everything again.
    for (int row : update.reloaded)
        if (row >= 0 && row < rows_) emit dataChanged(index(row), index(row));
}

PhotoListView::PhotoListView(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setViewMode(QListView::ListMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(false);
    // A press for the menu is given out as a signal, with a point in the viewport's coordinates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    repaint_ = new QTimer(this);
    repaint_->setSingleShot(true);
    // With no interval the timer fires when control is back in the event loop, after the events
    // already waiting.
    repaint_->setInterval(0);
    connect(repaint_, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    overlay_ = new QScrollBar(Qt::Vertical, this);
    overlay_->hide();
    // A thin light indicator over the dark grid.
    overlay_->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 1px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 90); border-radius: 2px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    QScrollBar* own = verticalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, [this] { updateOverlay(); });
    // The bars drive each other. This does not go round in circles, because a scroll bar signals
    // only when its value really changes.
    connect(own, &QScrollBar::valueChanged, overlay_, &QScrollBar::setValue);
    connect(overlay_, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
}

QSize PhotoListView::layOutPages() {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOverlayScrollBar(false);
    // Clears the margins a grid layout may have left; without them, and with no frame or bars, the
    // viewport is as large as the list and a page fills it.
    setMargins(0, 0, 0, 0);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setSpacing(0);
    const QSize page = size();
    setGridSize(page);
    return page;
}

// `columns` must be at least 1, as the width is divided by it. The result depends on the list's
// width at the time of the call, so a new width needs a new call.
int PhotoListView::layOutGrid(int columns, int spacing, int inset) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOverlayScrollBar(true);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setSpacing(0);
    const int w = std::max(1, width() - 2 * inset);
    // Rounded down so that the row fits. A width of 400 with three columns, a spacing of 2 and no
    // inset gives (400 - 4) / 3 = 132. The cells are then 134 and take 402, and the right margin
    // of -3 makes the viewport 403.
    side_ = std::max(1, static_cast<int>(std::floor(static_cast<float>(w - spacing * (columns - 1)) /
                                                    static_cast<float>(columns))));
    // Each item's grid cell holds the item and the gap after it, the same gap across as down.
    // The list wraps an item whose cell reaches the viewport's last pixel, so the viewport
    // reaches past the right edge by the last gap and one pixel (clipped by the list).
    setMargins(inset, inset, inset - spacing - 1, inset);
    setGridSize(QSize(side_ + spacing, side_ + spacing));
    return side_;
}

void PhotoListView::setOverlayScrollBar(bool on) {
    overlayOn_ = on;
    updateOverlay();
}

void PhotoListView::updateOverlay() {
    const QScrollBar* own = verticalScrollBar();
    // The range is set before the value, since a scroll bar clamps its value to the range it has.
    overlay_->setRange(own->minimum(), own->maximum());
    overlay_->setPageStep(own->pageStep());
    overlay_->setSingleStep(own->singleStep());
    overlay_->setValue(own->value());
    const int barWidth = overlay_->sizeHint().width();
    overlay_->setGeometry(width() - barWidth, 0, barWidth, height());
    overlay_->setVisible(overlayOn_ && own->maximum() > own->minimum());
    // Raised because the bar shares its parent with the viewport and would otherwise lie under it.
    overlay_->raise();
}

bool PhotoListView::rowVisible(int row) const {
    if (!model() || row < 0 || row >= model()->rowCount()) return false;
    const QRect r = visualRect(model()->index(row, 0));
    // One shared pixel is enough, so a cell cut by the edge counts as visible.
    return !r.isEmpty() && viewport()->rect().intersects(r);
}

void PhotoListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // Sent after the base class has drawn the cells, so a listener hears of a finished pass.
    emit painted();
}

void PhotoListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // The base class goes first so that the bar copied here has the new page step. A resize can
    // change that step without changing the range, which alone would not update the overlay.
    updateOverlay();
}

std::optional<int> PhotoListView::middleRow() const {
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0) return std::nullopt;
    const QRect area = viewport()->rect();
    const QModelIndex middle = indexAt(area.center());
    if (middle.isValid()) return middle.row();
    // No cell under the middle: the last of the visible items.
    const QModelIndex first = indexAt(QPoint(1, 1));
    // Starting at the top left cell spares a walk from the first row. If no cell is there, the
    // walk begins at row 0 and finds the same answer.
    int row = first.isValid() ? first.row() : 0;
    std::optional<int> last;
    // Rows are laid out in order, so the first one outside after some inside ends the search. With
    // five cells in rows of three and the middle below them, it runs through 0 to 4 and returns 4.
    for (; row < rows; ++row) {
        const QRect r = visualRect(model()->index(row, 0));
        if (r.intersects(area))
            last = row;
        else if (last)
            break;
    }
    return last;
}

void PhotoListView::scrollToStart() {
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

void PhotoListView::updateSoon() {
    // Further calls while the timer runs are absorbed by the repaint already due.
    if (!repaint_->isActive()) repaint_->start();
}

PhotoListMessage::PhotoListMessage(QWidget* parent)
    : QLabel(parent), message_(ui::Localization::string(QStringLiteral("No Photos"))) {
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFont(ui::AppAppearance::defaultFontOfSize(17));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ui::AppAppearance::defaultNeutralColor());
    setPalette(palette);
    // The label covers the list, so presses and scrolling have to pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PhotoListMessage::setMessage(const QString& text) {
    message_ = text.isEmpty() ? ui::Localization::string(QStringLiteral("No Photos")) : text;
}

void PhotoListMessage::showFor(int rows) {
    // No rows while still waiting does not count as empty, which keeps the message from flashing
    // up before the folders are read.
    const bool empty = rows == 0 && !waiting_;
    setText(message_);
    setVisible(empty);
    if (empty) raise();
}

}  // namespace library
