#include "library/screens/PhotoCollectionView.h"

#include "foundation/AppConstants.h"
#include "library/Access.h"
#include "library/EditingInput.h"
#include "library/Thumbnails.h"
#include "library/screens/MediaImages.h"
#include "library/screens/PhotoCollectionViewHeader.h"
#include "library/screens/VideoPlayerView.h"
#include "media/ImageFiles.h"
#include "media/VideoAsset.h"
#include "ui/AnimationUtility.h"
#include "ui/AppAppearance.h"
#include "ui/CircularProgressView.h"
#include "ui/ImageTransitions.h"
#include "ui/KeyboardControls.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <cmath>

namespace library {

namespace {

QString localized(const char* text) { return ui::Localization::string(QString::fromUtf8(text)); }

QString identity(const Asset& asset) {
    return QStringLiteral("%1@%2.%3")
        .arg(QString::fromStdString(asset.localIdentifier))
        .arg(asset.fileModified)
        .arg(asset.fileSize);
}

// A cell whose picture cannot be made: a dim tile with a picture frame struck through.
void paintPlaceholder(QPainter& p, const QRectF& r, bool failed) {
    p.fillRect(r, QColor(255, 255, 255, failed ? 18 : 10));
    if (!failed) return;
    const double s = std::min(r.width(), r.height()) * 0.2;
    const QRectF frame(r.center().x() - s, r.center().y() - s * 0.8, 2 * s, 1.6 * s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor mark(255, 255, 255, 80);
    p.setPen(QPen(mark, std::max(1.0, s / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, s / 8, s / 8);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(QPointF(frame.left() + s * 0.55, frame.top() + s * 0.5), s * 0.2, s * 0.2);
    QPolygonF mountains;
    mountains << QPointF(frame.left() + s * 0.15, frame.bottom() - s * 0.15) << QPointF(frame.left() + s * 0.8, frame.top() + s * 0.75)
              << QPointF(frame.left() + s * 1.15, frame.bottom() - s * 0.5) << QPointF(frame.left() + s * 1.4, frame.top() + s * 0.95)
              << QPointF(frame.right() - s * 0.15, frame.bottom() - s * 0.15);
    p.drawPolygon(mountains);
    p.setPen(QPen(QColor(255, 255, 255, 110), std::max(1.5, s / 6), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(frame.left() - s * 0.3, frame.bottom() + s * 0.3), QPointF(frame.right() + s * 0.3, frame.top() - s * 0.3));
    p.restore();
}

// A small busy ring in the corner of a page whose full picture is still on its way.
void paintProgressRing(QPainter& p, const QRectF& image) {
    if (image.isEmpty()) return;
    const QRectF ring(image.right() - 10 - 40, image.bottom() - 10 - 40, 40, 40);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::AppAppearance::defaultLightColor(), 2));
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(ring);
    p.drawArc(ring.adjusted(6, 6, -6, -6), 90 * 16, -120 * 16);
    p.restore();
}

// The edit badge: a light patch with a small sun and "HDR".
void paintEditBadge(QPainter& p, const QPointF& origin) {
    const QRectF badge(origin.x() + 8, origin.y() + 8, 58, 24);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(badge, 4, 4);
    const QColor dark = ui::AppAppearance::defaultDarkColor();
    p.setPen(QPen(dark, 1.5));
    p.setBrush(Qt::NoBrush);
    const QPointF sun = badge.topLeft() + QPointF(12, 12);
    p.drawEllipse(sun, 4, 4);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        p.drawLine(sun + QPointF(std::cos(a) * 6, std::sin(a) * 6), sun + QPointF(std::cos(a) * 8, std::sin(a) * 8));
    }
    p.setFont(ui::AppAppearance::defaultFontOfSize(13));
    p.drawText(QRectF(badge.left() + 24, badge.top() + 2, 40, 20), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("HDR"));
    p.restore();
}

// The video strip: a shadow across the bottom 20 points with the duration on the right.
void paintVideoStrip(QPainter& p, const QRectF& bottomOf, const QString& duration) {
    const QRectF strip(bottomOf.left(), bottomOf.bottom() - 20, bottomOf.width(), 20);
    QLinearGradient shade(strip.topLeft(), strip.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 178));
    p.fillRect(strip, shade);
    p.setPen(ui::AppAppearance::defaultLightColor());
    p.setFont(ui::AppAppearance::defaultFontOfSize(12));
    p.drawText(strip.adjusted(0, 0, -5, 0), Qt::AlignRight | Qt::AlignVCenter, duration);
}

class PhotoCellDelegate : public QStyledItemDelegate {
public:
    explicit PhotoCellDelegate(PhotoCollectionView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return view_->photoCollectionLayout() == PhotoCollectionLayout::Single ? view_->collectionView()->viewport()->size()
                                                   : QSize(view_->gridSide(), view_->gridSide());
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        if (view_->cellHidden(row)) return;  // its picture is flying elsewhere
        const PhotoCollectionLayout layout = view_->photoCollectionLayout();
        const QRectF cell = layout == PhotoCollectionLayout::Single ? QRectF(option.rect)
                                        : QRectF(option.rect.topLeft(), QSizeF(view_->gridSide(), view_->gridSide()));
        view_->requestCell(row, true);
        const QImage image = view_->cellImage(row);
        p->save();
        p->setClipRect(cell);
        if (image.isNull()) {
            paintPlaceholder(*p, cell, view_->cellFailed(row));
        } else {
            p->setRenderHint(QPainter::SmoothPixmapTransform, layout == PhotoCollectionLayout::Single);
            ui::drawImage(*p, image, cell, view_->contentModeForLayout(layout));
        }
        const QRectF fitted = image.isNull() ? cell
                                             : ui::imageRectForContentMode(QSizeF(image.size()), cell,
                                                                           ui::ContentMode::AspectFit);
        if (auto duration = view_->videoDecoratorDuration(row, layout)) {
            const bool fit = view_->contentModeForLayout(layout) == ui::ContentMode::AspectFit;
            paintVideoStrip(*p, fit ? fitted : cell, *duration);
        }
        if (layout == PhotoCollectionLayout::Single) {
            const bool full = !view_->loader().cached(view_->pageKey(row)).isNull();
            const bool fetching = view_->progressView() && row == view_->selectedIndexPath();
            if (!full && !fetching && !view_->cellFailed(row)) paintProgressRing(*p, fitted);
            if (view_->shouldShowEditDecorator(row, layout)) paintEditBadge(*p, cell.topLeft());
        }
        if ((option.state & QStyle::State_HasFocus) && ui::keyboardFocusShown()) ui::drawFocusRing(*p, cell, 4);
        p->restore();
    }

private:
    PhotoCollectionView* view_;
};

}  // namespace

// ---- the item model ----

PhotoItemModel::PhotoItemModel(PhotoCollectionModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model), rows_(static_cast<int>(model.assets().count())) {}

int PhotoItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant PhotoItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    auto asset = model_.assetAtIndex(index.row());
    if (!asset) return {};
    switch (role) {
    case Qt::DisplayRole:
    case PathRole: return QString::fromStdString(asset->relativePath);
    case IdentifierRole: return QString::fromStdString(asset->localIdentifier);
    default: return {};
    }
}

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
    std::sort(deleted.rbegin(), deleted.rend());
    std::sort(inserted.begin(), inserted.end());
    for (int row : deleted) {
        if (row < 0 || row >= rows_) continue;
        beginRemoveRows({}, row, row);
        --rows_;
        endRemoveRows();
    }
    for (int row : inserted) {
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
    for (int row : update.reloaded)
        if (row >= 0 && row < rows_) emit dataChanged(index(row), index(row));
}

PhotoListView::PhotoListView(QWidget* parent) : QListView(parent) {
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
    connect(own, &QScrollBar::valueChanged, overlay_, &QScrollBar::setValue);
    connect(overlay_, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
}

void PhotoListView::setOverlayScrollBar(bool on) {
    overlayOn_ = on;
    updateOverlay();
}

void PhotoListView::updateOverlay() {
    const QScrollBar* own = verticalScrollBar();
    overlay_->setRange(own->minimum(), own->maximum());
    overlay_->setPageStep(own->pageStep());
    overlay_->setSingleStep(own->singleStep());
    overlay_->setValue(own->value());
    const int barWidth = overlay_->sizeHint().width();
    overlay_->setGeometry(width() - barWidth, 0, barWidth, height());
    overlay_->setVisible(overlayOn_ && own->maximum() > own->minimum());
    overlay_->raise();
}

void PhotoListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (painted) painted();
}

void PhotoListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    updateOverlay();
}

// ---- the view ----

PhotoCollectionView::PhotoCollectionView(PhotoLibrary& library, AssetSaver& saver, QWidget* parent)
    : QWidget(parent), library_(library), model_(library, saver), loader_(library.paths().thumbnails) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::AppAppearance::defaultPhotoCollectionBackgroundColor());
    palette.setColor(QPalette::Base, ui::AppAppearance::defaultPhotoCollectionBackgroundColor());
    setPalette(palette);

    items_ = new PhotoItemModel(model_, this);
    list_ = new PhotoListView(this);
    list_->setObjectName(QStringLiteral("photoCollection"));
    list_->setModel(items_);
    list_->setItemDelegate(new PhotoCellDelegate(this));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setViewMode(QListView::ListMode);
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(false);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setPalette(palette);
    list_->viewport()->setAutoFillBackground(true);
    list_->viewport()->setPalette(palette);

    empty_ = new QLabel(this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setFont(ui::AppAppearance::defaultFontOfSize(17));
    QPalette labelPalette = empty_->palette();
    labelPalette.setColor(QPalette::WindowText, ui::AppAppearance::defaultNeutralColor());
    empty_->setPalette(labelPalette);
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyMessage_ = localized("No Photos");

    model_.applyUpdate = [this](const CollectionViewUpdate& update) {
        items_->apply(update);
        updateEmptyState();
        // Rows moved or changed under the preheated area: the cache starts again from what is there.
        resetCachedAssets();
    };
    model_.visibleIndex = [this] { return visibleIndexPath(); };
    model_.selectItemInView = [this](int row) { selectItem(row, false); };
    model_.resetScrollPosition = [this] {
        list_->verticalScrollBar()->setValue(0);
        list_->horizontalScrollBar()->setValue(0);
    };
    model_.selectedBlock = [this](int row) {
        if (selectedBlock) selectedBlock(row);
    };
    model_.selectedChangedBlock = [this](int row) {
        // Choosing an item ends the choice of an example.
        selectedHeaderView_ = nullptr;
        if (selectedChangedBlock) selectedChangedBlock(row);
    };

    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || flying_) return;
        openItem(index.row());
    });
    // Arrow keys move the current cell (marked while the keyboard is in use); Enter or Space opens it.
    ui::setDrawsOwnFocusMark(list_);
    ui::makeKeyboardTappable(list_, [this] {
        if (list_->currentIndex().isValid()) emit list_->clicked(list_->currentIndex());
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { showContextMenu(pos); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateCachedAssets(); });
    auto* settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(150);
    connect(settle, &QTimer::timeout, this, [this] { pagerSettled(); });
    connect(list_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this, settle] {
        if (photoCollectionLayout() == PhotoCollectionLayout::Single) settle->start();
    });
    // A picture that arrives repaints the cells (only those on screen are drawn).
    auto* repaint = new QTimer(this);
    repaint->setSingleShot(true);
    repaint->setInterval(0);
    connect(repaint, &QTimer::timeout, list_->viewport(), qOverload<>(&QWidget::update));
    connect(&loader_, &ThumbnailLoader::pictureReady, this, [this, repaint](const QString& key) {
        if (transitioningImageView_ && photoCollectionLayout() == PhotoCollectionLayout::Single && key == pageKey(selectedIndexPath())) {
            // While a picture flies into the pager, the page's picture goes to it too.
            const QImage page = loader_.cached(key);
            if (!page.isNull()) transitioningImageView_->setImage(page);
        }
        if (!repaint->isActive()) repaint->start();
    });

    applyGeometry();
    updateEmptyState();
}

PhotoCollectionView::~PhotoCollectionView() {
    if (progressView_) foundation::ApplicationUtility::endIgnoringInteractionEvents();
    model_.applyUpdate = nullptr;
    model_.visibleIndex = nullptr;
    model_.selectItemInView = nullptr;
    model_.resetScrollPosition = nullptr;
    model_.selectedBlock = nullptr;
    model_.selectedChangedBlock = nullptr;
}

void PhotoCollectionView::setPhotoCollectionAssetsGroup(const AssetCollection& collection, bool selectFirstAsset) {
    model_.setAssetsGroup(collection, selectFirstAsset);
    layoutChildren();
    updateEmptyState();
}

void PhotoCollectionView::setPhotoCollectionAssetsSavedPhotosGroup() {
    model_.setSavedPhotosGroup();
    layoutChildren();
    updateEmptyState();
}

QString PhotoCollectionView::assetGroupName() const {
    const auto& group = model_.assetsGroup();
    return group ? QString::fromStdString(group->localizedTitle) : QString();
}

ui::ContentMode PhotoCollectionView::contentModeForLayout(PhotoCollectionLayout layout) const {
    if (layout == PhotoCollectionLayout::Single || foundation::DeviceUtility::isIPad()) return ui::ContentMode::AspectFit;
    return ui::ContentMode::AspectFill;
}

void PhotoCollectionView::resizeEvent(QResizeEvent*) {
    layoutChildren();
    if (size() != lastSize_ && !size().isEmpty()) {
        lastSize_ = size();
        invalidatePhotoCollectionLayout();
    }
}

void PhotoCollectionView::layoutChildren() {
    const bool showHeader = photoCollectionLayout() == PhotoCollectionLayout::Grid && model_.assetsGroupIsSavedPhotos();
    int top = 0;
    if (showHeader) {
        if (!header_) {
            header_ = new PhotoCollectionViewHeader(this);
            QPalette palette = header_->palette();
            palette.setColor(QPalette::Window, ui::AppAppearance::defaultPhotoCollectionBackgroundColor().lighter(110));
            header_->setPalette(palette);
            header_->setAutoFillBackground(true);
            header_->block = [this](QWidget* view, const QImage& image, const QString& name) {
                selectedHeaderView_ = view;
                if (headerSelectedBlock) headerSelectedBlock(view, image, name);
            };
        }
        header_->setGeometry(0, 0, width(), PhotoCollectionViewHeader::defaultHeaderHeight());
        header_->show();
        top = header_->height();
    } else if (header_) {
        header_->hide();
    }
    // The toolbar, when there is one, shows below the pager only; its own frame is its owner's.
    int bottom = 0;
    if (toolbar_) {
        const bool pager = photoCollectionLayout() == PhotoCollectionLayout::Single;
        toolbar_->setVisible(pager);
        if (pager) {
            bottom = toolbar_->height();
            toolbar_->raise();
        }
    }
    list_->setGeometry(0, top, width(), height() - top - bottom);
    empty_->setGeometry(list_->geometry().adjusted(24, 0, -24, 0));
    if (playButton_) playButton_->setGeometry(list_->geometry());
    if (inlinePlayer_) inlinePlayer_->setGeometry(list_->geometry());
}

void PhotoCollectionView::invalidatePhotoCollectionLayout() {
    applyGeometry();
    if (photoCollectionLayout() == PhotoCollectionLayout::Single) selectItem(selectedIndexPath(), true);
}

void PhotoCollectionView::applyGeometry() {
    const double scale = foundation::AppConstants::screenScale();
    if (photoCollectionLayout() == PhotoCollectionLayout::Single) {
        list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->setOverlayScrollBar(false);
        list_->setMargins(0, 0, 0, 0);
        list_->setFlow(QListView::LeftToRight);
        list_->setWrapping(false);
        list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
        list_->setSpacing(0);
        const QSize page = list_->size();
        list_->setGridSize(page);
        singlePixels_ = QSize(static_cast<int>(page.width() * scale), static_cast<int>(page.height() * scale));
    } else {
        const bool pad = foundation::DeviceUtility::isIPad();
        // The window's shape stands for the device's orientation.
        const bool landscape = window()->width() > window()->height();
        columns_ = landscape ? 5 : (pad ? 4 : 3);
        if (foundation::DeviceUtility::has12Point9InchDisplay()) columns_ += 2;
        spacing_ = pad ? 20 : 2;
        const int inset = pad ? 20 : 0;
        // The items have the view's whole width: the indicator lies over them.
        list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->setOverlayScrollBar(true);
        list_->setFlow(QListView::LeftToRight);
        list_->setWrapping(true);
        list_->setSpacing(0);
        const int w = std::max(1, list_->width() - 2 * inset);
        gridSide_ = std::max(1, static_cast<int>(std::floor(static_cast<float>(w - spacing_ * (columns_ - 1)) /
                                                            static_cast<float>(columns_))));
        // Each item's grid cell holds the item and the gap after it, the same gap across as down.
        // The list wraps an item whose cell reaches the viewport's last pixel, so the viewport
        // reaches past the right edge by the last gap and one pixel (clipped by the list).
        list_->setMargins(inset, inset, inset - spacing_ - 1, inset);
        list_->setGridSize(QSize(gridSide_ + spacing_, gridSide_ + spacing_));
        gridPixels_ = QSize(static_cast<int>(gridSide_ * scale), static_cast<int>(gridSide_ * scale));
    }
    list_->doItemsLayout();
}

void PhotoCollectionView::updateEmptyState() {
    const bool empty = items_->rowCount() == 0;
    empty_->setText(emptyMessage_);
    empty_->setVisible(empty);
    if (empty) empty_->raise();
}

void PhotoCollectionView::setEmptyMessage(const QString& text) {
    emptyMessage_ = text.isEmpty() ? localized("No Photos") : text;
    updateEmptyState();
}

// ---- items ----

QString PhotoCollectionView::thumbnailKey(int row) const {
    auto asset = model_.assetAtIndex(row);
    return asset ? ThumbnailLoader::keyFor(identity(*asset), gridPixels_, ThumbnailLoader::Kind::Thumbnail) : QString();
}

QString PhotoCollectionView::pageKey(int row) const {
    auto asset = model_.assetAtIndex(row);
    return asset ? ThumbnailLoader::keyFor(identity(*asset), singlePixels_, ThumbnailLoader::Kind::Page) : QString();
}

void PhotoCollectionView::requestCell(int row, bool urgent) {
    auto asset = model_.assetAtIndex(row);
    if (!asset) return;
    const auto file = library_.absolutePath(*asset);
    ThumbnailLoader::Request thumb{thumbnailKey(row), file, gridPixels_, ThumbnailLoader::Kind::Thumbnail};
    if (photoCollectionLayout() == PhotoCollectionLayout::Single) {
        // The page picture first; the thumbnail stands in while it is read.
        loader_.request({pageKey(row), file, singlePixels_, ThumbnailLoader::Kind::Page}, urgent);
        if (loader_.cached(thumb.key).isNull()) loader_.request(thumb, urgent);
    } else {
        loader_.request(thumb, urgent);
    }
}

QImage PhotoCollectionView::cellImage(int row) const {
    if (photoCollectionLayout() == PhotoCollectionLayout::Single) {
        QImage page = loader_.cached(pageKey(row));
        if (!page.isNull()) return page;
    }
    return loader_.cached(thumbnailKey(row));
}

bool PhotoCollectionView::cellFailed(int row) const {
    if (photoCollectionLayout() == PhotoCollectionLayout::Single) return loader_.failed(pageKey(row));
    return loader_.failed(thumbnailKey(row));
}

QRect PhotoCollectionView::cellRect(int row) const {
    if (row < 0 || row >= items_->rowCount()) return {};
    QRect r = list_->visualRect(items_->index(row));
    if (r.isEmpty()) return {};
    if (photoCollectionLayout() == PhotoCollectionLayout::Grid) r.setSize(QSize(gridSide_, gridSide_));
    return QRect(list_->viewport()->mapTo(const_cast<PhotoCollectionView*>(this), r.topLeft()), r.size());
}

bool PhotoCollectionView::cellVisible(int row) const {
    if (row < 0 || row >= items_->rowCount()) return false;
    const QRect r = list_->visualRect(items_->index(row));
    return !r.isEmpty() && list_->viewport()->rect().intersects(r);
}

std::optional<int> PhotoCollectionView::visibleIndexPath() const {
    const int rows = items_->rowCount();
    if (rows == 0) return std::nullopt;
    const QRect area = list_->viewport()->rect();
    QModelIndex middle = list_->indexAt(area.center());
    if (middle.isValid()) return middle.row();
    // No cell under the middle: the last of the visible items.
    QModelIndex first = list_->indexAt(QPoint(1, 1));
    int row = first.isValid() ? first.row() : 0;
    std::optional<int> last;
    for (; row < rows; ++row) {
        const QRect r = list_->visualRect(items_->index(row));
        if (r.intersects(area))
            last = row;
        else if (last)
            break;
    }
    return last;
}

void PhotoCollectionView::selectItem(int row, bool scroll) {
    if (row < 0 || row >= items_->rowCount()) return;
    const QModelIndex index = items_->index(row);
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (scroll) list_->scrollTo(index, photoCollectionLayout() == PhotoCollectionLayout::Single ? QAbstractItemView::PositionAtCenter
                                                                    : QAbstractItemView::EnsureVisible);
    selectedHeaderView_ = nullptr;
    model_.setLastSelectedIndex(row);
}

QImage PhotoCollectionView::savedPhotoGroupImage(bool fromCache) {
    if (fromCache && model_.assetsGroupIsSavedPhotos() && items_->rowCount() > 0) {
        const QImage cached = loader_.cached(thumbnailKey(0));
        if (!cached.isNull()) return cached;
    }
    const FetchResult all =
        PhotoCollectionModel::assetsInAssetCollection(library_, library_.smartAlbum(kSmartAlbumUserLibrary));
    if (all.assets.empty()) return {};
    auto thumbnail = thumbnailForFile(library_.paths().thumbnails, ThumbnailSize::Normal, library_.absolutePath(all.assets.back()));
    return thumbnail ? *thumbnail : QImage();
}

// ---- decorator rules ----

bool PhotoCollectionView::shouldShowEditDecorator(int row, PhotoCollectionLayout layout) const {
    if (layout != PhotoCollectionLayout::Single) return false;
    auto asset = model_.assetAtIndex(row);
    if (!asset) return false;
    // The rule reads the file's metadata: it is asked once per picture version.
    const QString key = identity(*asset);
    auto found = editedKnown_.find(key);
    if (found != editedKnown_.end()) return found->second;
    auto metadata = model_.metadataForIndex(row);
    const bool edited = metadata && metadata->hasSoftwareMetadata("Quillora") && metadata->hasKeyword("Quillora Edit");
    editedKnown_.emplace(key, edited);
    return edited;
}

bool PhotoCollectionView::shouldShowVideoDecorator(int row, PhotoCollectionLayout layout) const {
    auto asset = model_.assetAtIndex(row);
    return layout == PhotoCollectionLayout::Grid && asset && asset->mediaType == MediaType::Video;
}

bool PhotoCollectionView::shouldShowVideoPlayDecorator(int row, PhotoCollectionLayout layout) const {
    auto asset = model_.assetAtIndex(row);
    return layout == PhotoCollectionLayout::Single && asset && asset->mediaType == MediaType::Video;
}

QString PhotoCollectionView::durationText(double seconds) {
    const long total = static_cast<long>(std::floor(seconds + 0.5));
    const long h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (total >= 3600) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(total / 60).arg(s, 2, 10, QLatin1Char('0'));
}

std::optional<QString> PhotoCollectionView::videoDecoratorDuration(int row, PhotoCollectionLayout layout) const {
    if (!shouldShowVideoDecorator(row, layout)) return std::nullopt;
    auto asset = model_.assetAtIndex(row);
    const QString key = identity(*asset);
    auto found = durations_.find(key);
    if (found == durations_.end()) {
        auto video = media::VideoAsset::open(library_.absolutePath(*asset));
        found = durations_.emplace(key, video ? video->facts().duration : 0.0).first;
    }
    return durationText(found->second);
}

// ---- layout switching ----

void PhotoCollectionView::setPhotoCollectionLayout(PhotoCollectionLayout layout, std::optional<int> index, bool animated,
                                                   std::function<void(bool)> completion) {
    const bool wasAnimated = ui::AnimationUtility::imageTransitionsAnimated();
    if (!animated) ui::AnimationUtility::animateImageTransitions(false);
    const PhotoCollectionLayout old = photoCollectionLayout();
    // Leaving the grid keeps its scroll position for the way back.
    if (old == PhotoCollectionLayout::Grid) gridLayoutContentOffset_ = QPoint(0, list_->verticalScrollBar()->value());
    int row = index.value_or(selectedIndexPath());
    if (!cellVisible(row)) row = visibleIndexPath().value_or(0);
    const bool any = row >= 0 && row < items_->rowCount();
    if (any) selectItem(row, false);

    auto apply = [this, layout, row, any] {
        model_.photoCollectionLayout = layout;
        if (inlinePlayer_) inlinePlayer_->stop(false);
        layoutChildren();
        applyGeometry();
        if (!any) return;
        if (layout == PhotoCollectionLayout::Grid) {
            list_->verticalScrollBar()->setValue(gridLayoutContentOffset_.y());
            if (!cellVisible(row)) list_->scrollTo(items_->index(row), QAbstractItemView::PositionAtCenter);
            selectItem(row, false);
        } else {
            selectItem(row, true);
            requestCell(row, true);
        }
        updatePagerDecorators();
    };
    const QImage image = any ? cellImage(row) : QImage();
    QWidget* inView = parentWidget();
    if (image.isNull() || !inView || !isVisible()) {
        apply();
        ui::AnimationUtility::animateImageTransitions(wasAnimated);
        if (completion) completion(true);
        return;
    }
    const QRectF from(QRect(mapTo(inView, cellRect(row).topLeft()), cellRect(row).size()));
    flying_ = true;
    ui::ImageTransitions::animateImage(
        {.image = image,
         .frame = from,
         .mode = contentModeForLayout(old),
         .toFrame =
             [this, layout, row, inView] {
                 const QRect to = layout == PhotoCollectionLayout::Single ? list_->geometry() : cellRect(row);
                 return QRectF(QRect(mapTo(inView, to.topLeft()), to.size()));
             },
         .toMode = contentModeForLayout(layout)},
        {.inView = inView,
         .withTransition = apply,
         .dissolveView = list_,
         .start =
             [this, row](ui::ImageView* moving) {
                 // The cell stays empty under the flying picture until it lands.
                 transitioningImageView_ = moving;
                 setCellHidden(row);
             },
         .completion =
             [this, self = QPointer<PhotoCollectionView>(this), wasAnimated, completion](bool finished) {
                 ui::AnimationUtility::animateImageTransitions(wasAnimated);
                 if (self) {
                     transitioningImageView_ = nullptr;
                     setCellHidden(std::nullopt);
                     flying_ = false;
                     list_->viewport()->update();
                 }
                 if (completion) completion(finished);
             }});
}

void PhotoCollectionView::setToolbar(QWidget* toolbar) {
    if (toolbar_ && toolbar_ != toolbar) delete toolbar_.data();
    toolbar_ = toolbar;
    if (toolbar_) toolbar_->setParent(this);
    layoutToolbar();
}

void PhotoCollectionView::layoutToolbar() {
    layoutChildren();
    applyGeometry();
}

namespace {

// A view made transparent, or opaque again, at once.
void setTransparent(QWidget* view, bool transparent) {
    if (!view) return;
    if (transparent) {
        auto* effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(0);
        view->setGraphicsEffect(effect);
    } else {
        view->setGraphicsEffect(nullptr);
    }
}

}  // namespace

void PhotoCollectionView::setCellHidden(std::optional<int> row) {
    hiddenRow_ = row;
    list_->viewport()->update();
}

void PhotoCollectionView::animatePhotoToImageView(int row, ui::ImageView* to, ui::ImageTransitions::Flight flight) {
    QWidget* inView = flight.inView;
    const QRect cell = cellRect(row);
    const QImage image = cellImage(row);
    if (!to || !inView || cell.isEmpty() || image.isNull()) {
        if (flight.completion) flight.completion(false);
        return;
    }
    QPointer<ui::ImageView> destination(to);
    QPointer<PhotoCollectionView> self(this);
    ui::ImageTransitions::Path path{
        .image = image,
        .frame = QRectF(QRect(mapTo(inView, cell.topLeft()), cell.size())),
        .mode = contentModeForLayout(photoCollectionLayout()),
        .toFrame =
            [destination, inView] {
                if (!destination) return QRectF();
                return QRectF(QRect(destination->mapTo(inView, QPoint(0, 0)), destination->size()));
            },
        .toMode = to->contentMode()};
    auto transition = std::move(flight.withTransition);
    flight.withTransition = [self, transition] {
        setTransparent(self, true);
        if (transition) transition();
    };
    auto start = std::move(flight.start);
    flight.start = [self, destination, row, start](ui::ImageView* moving) {
        if (start) start(moving);
        setTransparent(destination, true);
        if (self) self->setCellHidden(row);
    };
    auto completion = std::move(flight.completion);
    flight.completion = [self, destination, completion](bool finished) {
        setTransparent(self, false);
        setTransparent(destination, false);
        if (self) self->setCellHidden(std::nullopt);
        if (completion) completion(finished);
    };
    if (!flight.dissolveView) flight.dissolveView = list_;
    ui::ImageTransitions::animateImage(path, std::move(flight));
}

void PhotoCollectionView::animateToPhotoFromImageView(int row, ui::ImageView* from, ui::ImageTransitions::Flight flight) {
    QWidget* inView = flight.inView;
    const QRect cell = cellRect(row);
    if (!from || !inView || cell.isEmpty()) {
        if (flight.completion) flight.completion(false);
        return;
    }
    QPointer<ui::ImageView> source(from);
    QPointer<PhotoCollectionView> self(this);
    ui::ImageTransitions::Path path{
        .image = from->image(),
        .frame = QRectF(QRect(from->mapTo(inView, QPoint(0, 0)), from->size())),
        .mode = from->contentMode(),
        .toFrame =
            [self, row, inView] {
                if (!self) return QRectF();
                const QRect to = self->cellRect(row);
                return QRectF(QRect(self->mapTo(inView, to.topLeft()), to.size()));
            },
        .toMode = contentModeForLayout(photoCollectionLayout())};
    auto start = std::move(flight.start);
    flight.start = [self, source, row, start](ui::ImageView* moving) {
        setTransparent(source, true);
        setTransparent(self, true);
        if (self) self->setCellHidden(row);
        if (start) start(moving);
    };
    auto transition = std::move(flight.withTransition);
    flight.withTransition = [self, transition] {
        setTransparent(self, false);
        if (transition) transition();
    };
    auto completion = std::move(flight.completion);
    flight.completion = [self, source, completion](bool finished) {
        if (completion) completion(finished);
        setTransparent(source, false);
        if (self) self->setCellHidden(std::nullopt);
    };
    if (!flight.dissolveView) flight.dissolveView = this;
    ui::ImageTransitions::animateImage(path, std::move(flight));
}

void PhotoCollectionView::pagerSettled() {
    if (photoCollectionLayout() != PhotoCollectionLayout::Single) return;
    // The page under the middle becomes the selection.
    auto row = visibleIndexPath();
    if (!row || *row == selectedIndexPath()) return;
    selectItem(*row, false);
    updatePagerDecorators();
    model_.didSelectAsset(*row);
}

void PhotoCollectionView::updatePagerDecorators() {
    // A video page gets the play button; a tap plays the movie over the page until the next touch.
    const int row = selectedIndexPath();
    const bool button = photoCollectionLayout() == PhotoCollectionLayout::Single && shouldShowVideoPlayDecorator(row, PhotoCollectionLayout::Single);
    if (!button) {
        delete playButton_.data();
        return;
    }
    if (!playButton_) {
        playButton_ = new VideoButtonView(this);
        playButton_->block = [this] {
            auto asset = model_.assetAtIndex(selectedIndexPath());
            if (!asset) return;
            auto* player = new VideoPlayerView(this);
            inlinePlayer_ = player;
            player->setGeometry(list_->geometry());
            player->setPlayerItem(library_.absolutePath(*asset));
            player->stoppedBlock = [this, player] {
                if (playButton_) playButton_->show();
                player->deleteLater();
            };
            playButton_->hide();
            player->show();
            player->raise();
            player->play();
        };
    }
    playButton_->setGeometry(list_->geometry());
    playButton_->show();
    playButton_->raise();
}

// ---- preheating ----

void PhotoCollectionView::updateCachedAssets() {
    if (!parentWidget() || photoCollectionLayout() != PhotoCollectionLayout::Grid || gridPixels_.isEmpty()) return;
    const int h = list_->viewport()->height();
    const int y = list_->verticalScrollBar()->value();
    const QRect preheat(0, y - h / 2, list_->viewport()->width(), 2 * h);
    if (!previousPreheatRect_.isNull() && std::abs(preheat.center().y() - previousPreheatRect_.center().y()) <= h / 3)
        return;
    // Rows of the grid within a vertical strip of content coordinates.
    const QSize pitch = list_->gridSize();
    const int columns = std::max(1, list_->viewport()->width() / std::max(1, pitch.width()));
    const int rows = items_->rowCount();
    auto rowsIn = [&](int top, int bottom) {
        std::vector<int> out;
        if (bottom <= top || pitch.height() <= 0) return out;
        const int first = std::max(0, top / pitch.height()) * columns;
        const int last = std::min(rows - 1, (bottom / pitch.height() + 1) * columns - 1);
        for (int r = first; r <= last; ++r) out.push_back(r);
        return out;
    };
    std::vector<int> added, removed;
    const QRect old = previousPreheatRect_;
    auto append = [](std::vector<int>& to, const std::vector<int>& from) { to.insert(to.end(), from.begin(), from.end()); };
    if (old.isNull() || !old.intersects(preheat)) {
        append(added, rowsIn(preheat.top(), preheat.bottom()));
        if (!old.isNull()) append(removed, rowsIn(old.top(), old.bottom()));
    } else {
        if (old.bottom() < preheat.bottom()) append(added, rowsIn(old.bottom(), preheat.bottom()));
        if (old.top() > preheat.top()) append(added, rowsIn(preheat.top(), old.top()));
        if (old.bottom() > preheat.bottom()) append(removed, rowsIn(preheat.bottom(), old.bottom()));
        if (old.top() < preheat.top()) append(removed, rowsIn(old.top(), preheat.top()));
    }
    std::vector<ThumbnailLoader::Request> start;
    for (int r : added) {
        auto asset = model_.assetAtIndex(r);
        if (asset) start.push_back({thumbnailKey(r), library_.absolutePath(*asset), gridPixels_, ThumbnailLoader::Kind::Thumbnail});
    }
    std::vector<QString> stop;
    for (int r : removed) stop.push_back(thumbnailKey(r));
    loader_.stopCaching(stop);
    loader_.startCaching(start);
    previousPreheatRect_ = preheat;
}

void PhotoCollectionView::resetCachedAssets() {
    loader_.stopCachingAll();
    previousPreheatRect_ = QRect();
    if (photoCollectionLayout() == PhotoCollectionLayout::Grid) updateCachedAssets();
}

// ---- fetching for editing ----

namespace {

// The light frame drawn over a progress decorator, 2 points wide, inside its bounds.
class DecoratorBorder : public QWidget {
public:
    explicit DecoratorBorder(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (parentWidget() && size() != parentWidget()->size()) resize(parentWidget()->size());
        QPainter painter(this);
        painter.setPen(QPen(ui::AppAppearance::defaultLightColor(), kBorderWidth, Qt::SolidLine, Qt::SquareCap,
                            Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2));
    }

private:
    static constexpr double kBorderWidth = 2;
};

// The faint black shadow under a progress decorator, without offset: the decorator's frame and
// disc blurred, spreading a few points around it. It sits behind the decorator in the
// decorator's parent, follows it and goes with it.
class DecoratorShadow : public QWidget {
public:
    static constexpr int kSpread = 4;

    explicit DecoratorShadow(ui::CircularProgressView* ring)
        : QWidget(ring->parentWidget()), ring_(ring), ringWidget_(ring) {
        setObjectName(QStringLiteral("progressShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ring->installEventFilter(this);
        connect(ring, &QObject::destroyed, this, &QObject::deleteLater);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == ringWidget_) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                follow();
                break;
            default: break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        if (!ring_) return;
        // The shape the shadow is cast by (the frame, and the disc as faint as it is drawn),
        // blurred by a box filter run twice.
        QImage shape(size(), QImage::Format_Alpha8);
        shape.fill(0);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF frame = QRectF(kSpread, kSpread, ring_->width(), ring_->height());
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(frame.adjusted(1, 1, -1, -1));
            // The disc casts as much shadow as it covers: as little as its faint colour.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, ring_->circleColor.alpha()));
            p.drawEllipse(frame);
        }
        const QImage blurred = boxBlurred(boxBlurred(shape));
        QImage shadow(size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        for (int y = 0; y < shadow.height(); ++y) {
            const uchar* a = blurred.constScanLine(y);
            auto* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
            for (int x = 0; x < shadow.width(); ++x)
                out[x] = qRgba(0, 0, 0, static_cast<int>(std::lround(a[x] * PhotoCollectionView::kDecoratorShadowOpacity)));
        }
        QPainter painter(this);
        painter.drawImage(0, 0, shadow);
    }

private:
    void follow() {
        if (!ringWidget_) return;
        setGeometry(ringWidget_->geometry().adjusted(-kSpread, -kSpread, kSpread, kSpread));
        setVisible(!ringWidget_->isHidden());
        stackUnder(ringWidget_);
    }

    static QImage boxBlurred(const QImage& alpha) {
        constexpr int r = kSpread / 2;
        QImage out = alpha;
        const int w = alpha.width(), h = alpha.height();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                            ++n;
                            continue;
                        }
                        sum += alpha.constScanLine(sy)[sx];
                        ++n;
                    }
                out.scanLine(y)[x] = static_cast<uchar>(sum / n);
            }
        return out;
    }

    QPointer<ui::CircularProgressView> ring_;
    // The same ring as a widget: its moves and its hiding are followed while it goes too, when its
    // QWidget part is all that is left of it.
    QPointer<QWidget> ringWidget_;
};

}  // namespace

ui::CircularProgressView* PhotoCollectionView::progressDecoratorViewOfSize(QSize size, QWidget* parent) {
    // A light pie filling clockwise from 12 o'clock, square ends, no label, framed in the light
    // colour over a faint shadow.
    auto* ring = new ui::CircularProgressView(parent);
    ring->setGeometry(QRect(QPoint(0, 0), size));
    ring->relativeThickness = 1;
    ring->clockwise = true;
    ring->inverted = false;
    ring->roundedCorners = false;
    ring->progressColor = ui::AppAppearance::defaultLightColor();
    ring->circleColor = QColor(0, 0, 0, 50);
    auto* border = new DecoratorBorder(ring);
    border->setObjectName(QStringLiteral("border"));
    border->raise();
    if (parent) new DecoratorShadow(ring);
    return ring;
}

void PhotoCollectionView::setProgressViewShowing(bool showing, double progress) {
    if (!showing) {
        if (!progressView_) return;
        delete progressView_.data();
        foundation::ApplicationUtility::endIgnoringInteractionEvents();
        list_->viewport()->update();
        return;
    }
    const int row = selectedIndexPath();
    if (!progressView_ && progress != 1 && cellVisible(row)) {
        foundation::ApplicationUtility::beginIgnoringInteractionEvents();
        // In the corner of the picture as it is shown: the cell, or the fitted picture in it.
        QRect reference = cellRect(row);
        const QImage image = cellImage(row);
        if (!image.isNull() && contentModeForLayout(photoCollectionLayout()) == ui::ContentMode::AspectFit)
            reference = ui::imageRectForContentMode(QSizeF(image.size()), QRectF(reference), ui::ContentMode::AspectFit)
                            .toAlignedRect();
        progressView_ = progressDecoratorViewOfSize(QSize(20, 20), this);
        progressView_->setObjectName(QStringLiteral("progressView"));
        progressView_->move(reference.right() + 1 - 20 - 5, reference.top() + 5);
        progressView_->show();
        progressView_->raise();
        list_->viewport()->update();
    }
    if (progressView_) progressView_->setProgress(progress);
}

void PhotoCollectionView::requestAssetEditingInputAtIndexPath(int row,
                                                              std::function<void(bool, const std::string&)> completion) {
    auto asset = model_.assetAtIndex(row);
    if (!asset) {
        if (completion) completion(false, "There is no picture at that place.");
        return;
    }
    // Touches pause for the whole request, with or without a ring on screen.
    foundation::ApplicationUtility::beginIgnoringInteractionEvents();
    setProgressViewShowing(true, 0);
    // What reports no progress before it arrives spins from the start.
    if (progressView_ && showsIndeterminateProgress(*asset)) progressView_->setIndeterminate(true);
    const std::filesystem::path file = library_.absolutePath(*asset);
    QPointer<PhotoCollectionView> self(this);
    QThreadPool::globalInstance()->start([self, asset = *asset, file, completion = std::move(completion)] {
        auto error = std::make_shared<std::string>();
        auto input = std::make_shared<std::optional<EditingInput>>(requestEditingInputForFile(asset, file, error.get()));
        QMetaObject::invokeMethod(qApp, [self, input, error, completion] {
            foundation::ApplicationUtility::endIgnoringInteractionEvents();
            if (self) {
                self->setProgressViewShowing(false, 1);
                self->model_.setAssetEditingInput(*input);
            } else if (*input) {
                clearEditingTemporaryFiles(**input);
            }
            if (completion) completion(input->has_value(), *error);
        }, Qt::QueuedConnection);
    });
}

QImage PhotoCollectionView::fullResolutionImageForIndexPath(int row) {
    auto asset = model_.assetAtIndex(row);
    if (!asset) return {};
    const std::filesystem::path file = library_.absolutePath(*asset);
    setProgressViewShowing(true, 0);
    // The task writes nothing of this frame: it hands its picture to a state it shares, on the
    // main thread. The loop below may end before the task does (the application quitting ends
    // every loop), and this view may be gone by then (something run by the loop deleted it).
    struct Load {
        media::ImageRef image;
        bool done = false;
        QEventLoop* loop = nullptr;  // while this frame waits
    };
    auto load = std::make_shared<Load>();
    const bool video = asset->mediaType == MediaType::Video;
    const std::uint32_t subtypes = asset->mediaSubtypes;
    QThreadPool::globalInstance()->start([load, file, video, subtypes] {
        // A video's picture is its first frame.
        media::ImageRef image =
            video ? imageForVideoAsset(file, subtypes, 2 * media::maximumHighResolutionImageSize())
                  : loadImageScaledToFit(file, 2 * media::maximumHighResolutionImageSize());
        QMetaObject::invokeMethod(
            qApp,
            [load, image = std::move(image)] {
                load->image = image;
                load->done = true;
                if (load->loop) load->loop->quit();
            },
            Qt::QueuedConnection);
    });
    QPointer<PhotoCollectionView> self(this);
    {
        QEventLoop wait;
        load->loop = &wait;
        if (!load->done) wait.exec();
        load->loop = nullptr;
    }
    if (self) self->setProgressViewShowing(false, 1);
    return qImageFromMediaImage(load->image);
}

void PhotoCollectionView::requestMetadataForIndexPath(int row,
                                                      std::function<void(std::shared_ptr<media::Metadata>)> completion) {
    auto asset = model_.assetAtIndex(row);
    if (!asset) {
        if (completion) completion(nullptr);
        return;
    }
    setProgressViewShowing(true, 0);
    const std::filesystem::path file = library_.absolutePath(*asset);
    QPointer<PhotoCollectionView> self(this);
    QThreadPool::globalInstance()->start([self, asset = *asset, file, completion = std::move(completion)] {
        std::shared_ptr<media::Metadata> metadata = metadataForAssetFile(asset, file);
        QMetaObject::invokeMethod(qApp, [self, metadata, completion] {
            if (self) self->setProgressViewShowing(false, 1);
            if (completion) completion(metadata);
        }, Qt::QueuedConnection);
    });
}

// ---- context menu ----

bool PhotoCollectionView::contextMenuIsActive() const {
    return parentWidget() && isVisible() && photoCollectionLayout() == PhotoCollectionLayout::Grid;
}

QImage PhotoCollectionView::imageForIndexPath(int row) const {
    auto asset = model_.assetAtIndex(row);
    if (!asset) return {};
    // The editing picture: upright and capped in size, so a huge file is never decoded whole.
    // The input is our own, not the one of an item being edited.
    std::optional<EditingInput> input = requestEditingInput(library_, *asset);
    if (!input) return {};
    const media::ImageRef image = imageForEditingFromInput(*input);
    clearEditingTemporaryFiles(*input);
    return qImageFromMediaImage(image);
}

void PhotoCollectionView::copyImageToClipboard(const QImage& image) {
    if (image.isNull()) return;
    auto* data = new QMimeData;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    data->setData(QStringLiteral("image/png"), png);
    data->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(data);
}

void PhotoCollectionView::copyAction(int row) {
    const QImage image = imageForIndexPath(row);
    if (image.isNull()) return;  // nothing readable: nothing is copied
    copyImageToClipboard(image);
}

void PhotoCollectionView::shareAction(int row) {
    auto asset = model_.assetAtIndex(row);
    if (!asset || !shareBlock) return;
    const QImage image = imageForIndexPath(row);
    if (image.isNull()) return;
    shareBlock(image, library_.absolutePath(*asset));
}

void PhotoCollectionView::favoriteAction(int row, bool favorite) {
    std::string error;
    if (!model_.favoriteItemAtIndex(row, favorite, &error))
        presentAlert(Alert{localized(favorite ? "The photo could not be made a favourite."
                                              : "The photo could not be removed from the favourites.")
                               .toStdString(),
                           error, {localized("OK").toStdString()}, nullptr});
}

void PhotoCollectionView::deleteAction(int row) {
    std::string error;
    if (!model_.deleteItemAtIndex(row, &error))
        presentAlert(Alert{localized("The photo could not be deleted.").toStdString(), error,
                           {localized("OK").toStdString()}, nullptr});
}

QMenu* PhotoCollectionView::contextMenuForIndexPath(int row, QWidget* parent) {
    const std::optional<Asset> asset = model_.assetAtIndex(row);
    if (!contextMenuIsActive() || !asset) return nullptr;
    auto* menu = new QMenu(parent ? parent : this);
    menu->setObjectName(QStringLiteral("photoContextMenu"));
    // The library may change while the menu is open (its own event loop runs the file watcher's
    // rescans): each action finds the menu's picture by its identity when it fires, and does
    // nothing when the picture has gone.
    const std::string identifier = asset->localIdentifier;
    auto add = [&](const QString& title, std::function<void(int)> run) {
        QAction* action = menu->addAction(localized(title.toUtf8().constData()));
        action->setObjectName(title);
        connect(action, &QAction::triggered, this, [this, identifier, run = std::move(run)] {
            Asset wanted;
            wanted.localIdentifier = identifier;
            if (const std::optional<int> now = model_.indexForAsset(wanted)) run(*now);
        });
        return action;
    };
    add(QStringLiteral("Copy"), [this](int now) { copyAction(now); });
    add(QStringLiteral("Share"), [this](int now) { shareAction(now); });
    if (model_.favoriteableAtIndex(row)) {
        const bool favorite = model_.favoritedAtIndex(row);
        add(favorite ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite"),
            [this, favorite](int now) { favoriteAction(now, !favorite); });
    }
    if (model_.deletableAtIndex(row)) {
        QAction* remove = add(QStringLiteral("Delete"), [this](int now) { deleteAction(now); });
        QFont font = remove->font();
        font.setBold(true);
        remove->setFont(font);
    }
    return menu;
}

ContextMenuPreview* PhotoCollectionView::previewingViewForIndexPath(int row, QWidget* parent) {
    if (!contextMenuIsActive() || !cellVisible(row)) return nullptr;
    auto* preview = new ContextMenuPreview(parent);
    preview->setContentMode(ui::ContentMode::AspectFit);
    preview->setImage(cellImage(row));
    // The full-screen picture replaces the cell's once it arrives, when it is wider.
    auto asset = model_.assetAtIndex(row);
    const QString key = pageKey(row);
    auto show = [preview, key, this] {
        const QImage page = loader_.cached(key);
        if (!page.isNull() && page.width() > preview->image().width()) preview->setImage(page);
    };
    show();
    connect(&loader_, &ThumbnailLoader::pictureReady, preview, [show, key](const QString& ready) {
        if (ready == key) show();
    });
    if (asset) loader_.request({key, library_.absolutePath(*asset), singlePixels_.isEmpty() ? size() : singlePixels_,
                                ThumbnailLoader::Kind::Page});
    return preview;
}

void PhotoCollectionView::openItem(int row) {
    selectItem(row, false);
    model_.didSelectAsset(row);
}

namespace {

// Watches the open menu for a press on the preview: the menu closes and the press is remembered.
class PreviewPressFilter : public QObject {
public:
    PreviewPressFilter(QMenu* menu, QWidget* preview) : QObject(menu), menu_(menu), preview_(preview) {}
    bool pressed = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == menu_ && event->type() == QEvent::MouseButtonPress && preview_) {
            const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
            const QRect area(preview_->mapToGlobal(QPoint(0, 0)), preview_->size());
            if (!menu_->rect().contains(menu_->mapFromGlobal(global.toPoint())) && area.contains(global.toPoint())) {
                pressed = true;
                menu_->close();
                return true;
            }
        }
        return false;
    }

private:
    QMenu* menu_;
    QPointer<QWidget> preview_;
};

}  // namespace

void PhotoCollectionView::showContextMenu(const QPoint& pos) {
    const QModelIndex index = list_->indexAt(pos);
    if (!index.isValid() || !contextMenuIsActive()) return;
    const int row = index.row();
    selectItem(row, false);
    QMenu* menu = contextMenuForIndexPath(row, this);
    if (!menu) return;
    const std::string identifier = model_.assetAtIndex(row)->localIdentifier;
    // The preview: the picture, larger, over the grid while the menu is open.
    QWidget* top = window();
    QPointer<ContextMenuPreview> preview = previewingViewForIndexPath(row, top);
    if (preview) {
        preview->setObjectName(QStringLiteral("contextMenuPreview"));
        const QRect area = top->rect().adjusted(top->width() / 8, top->height() / 8, -top->width() / 8, -top->height() / 8);
        preview->setGeometry(area);
        preview->setBackgroundColor(QColor(0, 0, 0, 160));
        preview->show();
        preview->raise();
    }
    // A press on the preview opens the item, as a tap on it would.
    auto* filter = new PreviewPressFilter(menu, preview);
    menu->installEventFilter(filter);
    menu->exec(list_->viewport()->mapToGlobal(pos));
    const bool open = filter->pressed;
    delete preview.data();
    menu->deleteLater();
    if (!open) return;
    Asset wanted;
    wanted.localIdentifier = identifier;
    if (const std::optional<int> now = model_.indexForAsset(wanted)) openItem(*now);
}

}  // namespace library
