#include "library/screens/PhotoCollectionView.h"

#include "foundation/AppConstants.h"
#include "library/screens/PhotoCollectionViewHeader.h"
#include "library/screens/VideoPlayerView.h"
#include "ui/AnimationUtility.h"
#include "ui/AppAppearance.h"
#include "ui/KeyboardControls.h"

#include <QLabel>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace library {

namespace {

QString localized(const char* text) { return ui::Localization::string(QString::fromUtf8(text)); }

}  // namespace

PhotoCollectionView::PhotoCollectionView(PhotoLibrary& library, AssetSaver& saver, QWidget* parent)
    : QWidget(parent), library_(library), model_(library, saver) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::AppAppearance::defaultPhotoCollectionBackgroundColor());
    palette.setColor(QPalette::Base, ui::AppAppearance::defaultPhotoCollectionBackgroundColor());
    setPalette(palette);

    items_ = new PhotoItemModel(model_, this);
    list_ = new PhotoListView(this);
    list_->setObjectName(QStringLiteral("photoCollection"));
    list_->setModel(items_);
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

    // The parts.
    ring_ = std::make_unique<PhotoSelectionRing>(*this, [this]() -> std::optional<QRect> {
        const int row = selectedIndexPath();
        if (!cellVisible(row)) return std::nullopt;
        // In the corner of the picture as it is shown: the cell, or the fitted picture in it.
        QRect reference = cellRect(row);
        const QImage image = cellImage(row);
        if (!image.isNull() && contentModeForLayout(photoCollectionLayout()) == ui::ContentMode::AspectFit)
            reference = ui::imageRectForContentMode(QSizeF(image.size()), QRectF(reference), ui::ContentMode::AspectFit)
                            .toAlignedRect();
        return reference;
    });
    requests_ = std::make_unique<PhotoAssetRequests>(library_, model_, *ring_);
    painter_ = std::make_unique<PhotoCellPainter>(model_, library_);
    menu_ = std::make_unique<PhotoContextMenu>(*this, *list_, library_, model_, *requests_);
    flights_ = std::make_unique<PhotoCellFlights>(
        *this, *list_,
        PhotoCellFlights::Cells{.rect = [this](int row) { return cellRect(row); },
                                .image = [this](int row) { return cellImage(row); },
                                .mode = [this] { return contentModeForLayout(photoCollectionLayout()); }});
    list_->setItemDelegate(new PhotoCellDelegate(
        [this] {
            return photoCollectionLayout() == PhotoCollectionLayout::Single ? list_->viewport()->size()
                                                                            : QSize(gridSide_, gridSide_);
        },
        [this](int row) { return cellContent(row); }, this));
    // The ring and a flight's emptied cell change what the cells draw.
    connect(ring_.get(), &PhotoSelectionRing::shownChanged, list_->viewport(), qOverload<>(&QWidget::update));
    connect(flights_.get(), &PhotoCellFlights::cellHiddenChanged, list_->viewport(), qOverload<>(&QWidget::update));
    connect(menu_.get(), &PhotoContextMenu::itemPressed, this, [this](int row) { selectItem(row, false); });
    connect(menu_.get(), &PhotoContextMenu::itemOpened, this, [this](int row) { openItem(row); });
    connect(menu_.get(), &PhotoContextMenu::shareRequested, this, &PhotoCollectionView::shareRequested);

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
        if (!index.isValid() || flights_->flying()) return;
        openItem(index.row());
    });
    // Arrow keys move the current cell (marked while the keyboard is in use); Enter or Space opens it.
    ui::setDrawsOwnFocusMark(list_);
    ui::makeKeyboardTappable(list_, [this] {
        if (list_->currentIndex().isValid()) emit list_->clicked(list_->currentIndex());
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { menu_->showContextMenu(pos); });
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
    connect(&loader(), &ThumbnailLoader::pictureReady, this, [this, repaint](const QString& key) {
        ui::ImageView* moving = flights_->transitioningImageView();
        if (moving && photoCollectionLayout() == PhotoCollectionLayout::Single && key == pageKey(selectedIndexPath())) {
            // While a picture flies into the pager, the page's picture goes to it too.
            const QImage page = loader().cached(key);
            if (!page.isNull()) moving->setImage(page);
        }
        if (!repaint->isActive()) repaint->start();
    });

    applyGeometry();
    updateEmptyState();
}

PhotoCollectionView::~PhotoCollectionView() {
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
        requests_->setSingleLayoutItemSize(
            QSize(static_cast<int>(page.width() * scale), static_cast<int>(page.height() * scale)));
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
        const int pixels = static_cast<int>(gridSide_ * scale);
        requests_->setGridLayoutItemSize(QSize(pixels, pixels));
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

std::optional<PhotoCellContent> PhotoCollectionView::cellContent(int row) const {
    if (cellHidden(row)) return std::nullopt;  // its picture is flying elsewhere
    requests_->requestCell(row, true);
    const PhotoCollectionLayout layout = photoCollectionLayout();
    PhotoCellContent content{.image = cellImage(row),
                             .failed = cellFailed(row),
                             .layout = layout,
                             .videoDuration = videoDecoratorDuration(row, layout)};
    if (layout == PhotoCollectionLayout::Single) {
        const bool full = !requests_->loader().cached(pageKey(row)).isNull();
        const bool fetching = progressView() && row == selectedIndexPath();
        content.pictureOnItsWay = !full && !fetching && !content.failed;
        content.editBadge = shouldShowEditDecorator(row, layout);
    }
    return content;
}

QRect PhotoCollectionView::cellRect(int row) const {
    if (row < 0 || row >= items_->rowCount()) return {};
    QRect r = list_->visualRect(items_->index(row));
    if (r.isEmpty()) return {};
    if (photoCollectionLayout() == PhotoCollectionLayout::Grid) r.setSize(QSize(gridSide_, gridSide_));
    return QRect(list_->viewport()->mapTo(const_cast<PhotoCollectionView*>(this), r.topLeft()), r.size());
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
    return requests_->savedPhotoGroupImage(fromCache && items_->rowCount() > 0);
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
    flights_->animateLayoutChange(
        row, image, inView, contentModeForLayout(old),
        [this, layout, row] { return layout == PhotoCollectionLayout::Single ? list_->geometry() : cellRect(row); },
        contentModeForLayout(layout), std::move(apply), [wasAnimated, completion = std::move(completion)](bool finished) {
            ui::AnimationUtility::animateImageTransitions(wasAnimated);
            if (completion) completion(finished);
        });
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
    if (!parentWidget() || photoCollectionLayout() != PhotoCollectionLayout::Grid || gridLayoutItemSize().isEmpty())
        return;
    const QWidget* viewport = list_->viewport();
    requests_->updateCachedAssets(QRect(0, list_->verticalScrollBar()->value(), viewport->width(), viewport->height()),
                                  list_->gridSize());
}

void PhotoCollectionView::resetCachedAssets() {
    requests_->resetCachedAssets();
    if (photoCollectionLayout() == PhotoCollectionLayout::Grid) updateCachedAssets();
}

void PhotoCollectionView::openItem(int row) {
    selectItem(row, false);
    model_.didSelectAsset(row);
}

}  // namespace library
