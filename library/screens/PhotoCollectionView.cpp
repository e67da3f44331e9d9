/*
 * Shows one collection of the library either as a grid of square cells or as a pager of whole
 * pages, both drawn by one list view over the same rows. The collection model holds the layout and
 * the selection and announces changes; the constructor's connections turn these into row updates,
 * repaints and calls of the owner's blocks. Drawing a cell is also what requests its picture, and
 * a picture that arrives causes a repaint. Whenever frames change, the children are placed first,
 * then cell sizes are computed, and only then is anything scrolled, because each step measures the
 * result of the one before.
 */
#include "library/screens/PhotoCollectionView.h"

#include "foundation/AppConstants.h"
#include "library/screens/PhotoCollectionViewHeader.h"
#include "ui/AnimationUtility.h"
#include "ui/AppAppearance.h"
#include "ui/KeyboardControls.h"

#include <QScrollBar>

namespace library {

// The parts are built in order of dependence: the requests take the ring by reference, the menu
// takes the requests, and the pager takes the painter. Each must exist before the next one is made
// from it.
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
    list_->setPalette(palette);
    list_->viewport()->setAutoFillBackground(true);
    list_->viewport()->setPalette(palette);

    empty_ = new PhotoListMessage(this);

    // The parts.
    ring_ = std::make_unique<PhotoSelectionRing>(*this, [this]() -> std::optional<QRect> {
        const int row = selectedIndexPath();
        if (!cellVisible(row)) return std::nullopt;
        // In the corner of the picture as it is shown: the cell, or the fitted picture in it.
        QRect reference = cellRect(row);
        const QImage image = cellImage(row);
        // Example: a 400 by 300 picture fitted into the middle of a 100 by 100 cell covers 100 by
        // 75, from y 12.5 to 87.5. Rounding outwards gives y 12 to 88, so the reference never cuts
        // into the picture.
        if (!image.isNull() && contentModeForLayout(photoCollectionLayout()) == ui::ContentMode::AspectFit)
            reference = ui::imageRectForContentMode(QSizeF(image.size()), QRectF(reference), ui::ContentMode::AspectFit)
                            .toAlignedRect();
        return reference;
    });
    requests_ = std::make_unique<PhotoAssetRequests>(library_, model_, *ring_);
    painter_ = std::make_unique<PhotoCellPainter>(model_, library_);
    menu_ = std::make_unique<PhotoContextMenu>(*this, *list_, library_, model_, *requests_);
    pager_ = std::make_unique<PhotoPager>(*this, *list_, library_, model_, *painter_);
    flights_ = std::make_unique<PhotoCellFlights>(
        *this, *list_,
        PhotoCellFlights::Cells{.rect = [this](int row) { return cellRect(row); },
                                .image = [this](int row) { return cellImage(row); },
                                .mode = [this] { return contentModeForLayout(photoCollectionLayout()); }});
    // The delegate gets functions instead of values, so a change of layout or window size is seen
    // the next time it asks. A page is as large as the viewport, a grid cell a square of
    // gridSide().
    list_->setItemDelegate(new PhotoCellDelegate(
        [this] {
            return photoCollectionLayout() == PhotoCollectionLayout::Single ? list_->viewport()->size()
                                                                            : QSize(gridSide(), gridSide());
        },
        [this](int row) { return cellContent(row); }, this));
    // The ring and a flight's emptied cell change what the cells draw.
    connect(ring_.get(), &PhotoSelectionRing::shownChanged, list_->viewport(), qOverload<>(&QWidget::update));
    connect(flights_.get(), &PhotoCellFlights::cellHiddenChanged, list_->viewport(), qOverload<>(&QWidget::update));
    connect(menu_.get(), &PhotoContextMenu::itemPressed, this, [this](int row) { selectItem(row, false); });
    connect(menu_.get(), &PhotoContextMenu::itemOpened, this, [this](int row) { openItem(row); });

    // The rows must be updated first: the empty state counts them, and the cache reset works from
    // the grid as it then stands.
    connect(&model_, &PhotoCollectionModel::collectionUpdated, this, [this](const CollectionViewUpdate& update) {
        items_->apply(update);
        updateEmptyState();
        // Rows moved or changed under the preheated area: the cache starts again from what is there.
        resetCachedAssets();
    });
    connect(&model_, &PhotoCollectionModel::assetsChanged, this, [this] {
        // The pager's selection is the page it shows.
        if (photoCollectionLayout() != PhotoCollectionLayout::Single) return;
        // Insertions or removals can leave another row on screen than the one selected. The
        // selection follows the screen here, without scrolling; with no visible row it stays as it
        // was.
        const std::optional<int> visible = visibleIndexPath();
        if (!visible || *visible == selectedIndexPath()) return;
        selectItem(*visible, false);
        model_.updateSelectedIndex(*visible);
    });
    connect(&model_, &PhotoCollectionModel::itemSelectedInView, this, [this](int row) { selectItem(row, false); });
    connect(&model_, &PhotoCollectionModel::scrollPositionReset, list_, &PhotoListView::scrollToStart);
    connect(&model_, &PhotoCollectionModel::assetSelected, this, [this](int row) {
        // The block is looked up when the signal comes, so the owner may set it at any time after
        // construction. Calling an empty std::function would throw, hence the test.
        if (selectedBlock) selectedBlock(row);
    });
    connect(&model_, &PhotoCollectionModel::selectedChanged, this, [this](int row) {
        // Choosing an item ends the choice of an example.
        selectedHeaderView_ = nullptr;
        if (selectedChangedBlock) selectedChangedBlock(row);
    });

    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // Clicks are dropped while a picture is flying between layouts, so a second choice cannot
        // start in the middle of the first.
        if (!index.isValid() || flights_->flying()) return;
        openItem(index.row());
    });
    // Arrow keys move the current cell (marked while the keyboard is in use); Enter or Space opens it.
    ui::setDrawsOwnFocusMark(list_);
    // The keyboard emits the list's own clicked signal, so it passes through the same check for a
    // running flight as the mouse does.
    ui::makeKeyboardTappable(list_, [this] {
        if (list_->currentIndex().isValid()) emit list_->clicked(list_->currentIndex());
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { menu_->showContextMenu(pos); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateCachedAssets(); });
    // The page the pager comes to rest on becomes the selection, as a tap would make it.
    connect(pager_.get(), &PhotoPager::settled, this, [this](int row) {
        // The model is told last, when the view's selection and the decorators already agree on
        // the row.
        selectItem(row, false);
        pager_->updateDecorators();
        model_.didSelectAsset(row);
    });
    // A picture that arrives repaints the cells (only those on screen are drawn).
    connect(&loader(), &ThumbnailLoader::pictureReady, this, [this](const QString& key) {
        // The key is compared with the selected page's, so pictures arriving for other rows do not
        // replace the one in flight.
        ui::ImageView* moving = flights_->transitioningImageView();
        if (moving && photoCollectionLayout() == PhotoCollectionLayout::Single && key == pageKey(selectedIndexPath())) {
            // While a picture flies into the pager, the page's picture goes to it too.
            const QImage page = loader().cached(key);
            if (!page.isNull()) moving->setImage(page);
        }
        list_->updateSoon();
    });

    // The view may not have its final size yet; resizeEvent computes the geometry again once that
    // size is known.
    applyGeometry();
    updateEmptyState();
}

// Connections that have this object as context end only in the QObject destructor, which runs
// after the members are destroyed. Without the explicit disconnect, a late signal could run a
// lambda on parts already gone.
PhotoCollectionView::~PhotoCollectionView() {
    // Nothing the model says reaches the view while its parts go.
    model_.disconnect(this);
}

// Only the saved photos have a header, so a change of collection can move the top of the list.
// That is why the children are placed again.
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
    // Children are placed on each event, but cells are laid out again only for a new, non-empty
    // size. The list must have its new frame by then, since pages are measured on it.
    if (size() != lastSize_ && !size().isEmpty()) {
        lastSize_ = size();
        invalidatePhotoCollectionLayout();
    }
}

void PhotoCollectionView::layoutChildren() {
    const bool showHeader = photoCollectionLayout() == PhotoCollectionLayout::Grid && model_.assetsGroupIsSavedPhotos();
    int top = 0;
    if (showHeader) {
        // The header is built the first time it is needed and afterwards only hidden, never
        // rebuilt.
        if (!header_) {
            header_ = new PhotoCollectionViewHeader(this);
            QPalette palette = header_->palette();
            palette.setColor(QPalette::Window, ui::AppAppearance::defaultPhotoCollectionBackgroundColor().lighter(110));
            header_->setPalette(palette);
            header_->setAutoFillBackground(true);
            header_->block = [this](QWidget* view, const QImage& image, const QString& name) {
                // The chosen example is remembered until a row is selected, which clears it.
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
    // The header needs the grid and the toolbar needs the pager, so at most one of top and bottom
    // is above zero. Example: a pager 600 high with a toolbar of 44 leaves 556 for the list.
    list_->setGeometry(0, top, width(), height() - top - bottom);
    empty_->setGeometry(list_->geometry().adjusted(24, 0, -24, 0));
    pager_->layout();
}

void PhotoCollectionView::invalidatePhotoCollectionLayout() {
    applyGeometry();
    // After a change of page size the old scroll position no longer falls on the same page, so the
    // selected one is brought back to the centre.
    if (photoCollectionLayout() == PhotoCollectionLayout::Single) selectItem(selectedIndexPath(), true);
}

void PhotoCollectionView::applyGeometry() {
    const double scale = foundation::AppConstants::screenScale();
    if (photoCollectionLayout() == PhotoCollectionLayout::Single) {
        const QSize page = list_->layOutPages();
        // Pictures are requested in device pixels: a page of 400 by 700 at scale 2 asks for 800 by
        // 1400.
        requests_->setSingleLayoutItemSize(
            QSize(static_cast<int>(page.width() * scale), static_cast<int>(page.height() * scale)));
    } else {
        const bool pad = foundation::DeviceUtility::isIPad();
        // The window's shape stands for the device's orientation.
        const bool landscape = window()->width() > window()->height();
        // A square window counts as portrait. Example: a 12.9 inch pad gets 5 + 2 = 7 columns in
        // landscape and 4 + 2 = 6 in portrait.
        columns_ = landscape ? 5 : (pad ? 4 : 3);
        if (foundation::DeviceUtility::has12Point9InchDisplay()) columns_ += 2;
        spacing_ = pad ? 20 : 2;
        const int inset = pad ? 20 : 0;
        const int pixels = static_cast<int>(list_->layOutGrid(columns_, spacing_, inset) * scale);
        requests_->setGridLayoutItemSize(QSize(pixels, pixels));
    }
    // Laying out at once, not later from the event loop, lets callers read cell rectangles and set
    // scroll positions right after this returns.
    list_->doItemsLayout();
}

void PhotoCollectionView::updateEmptyState() { empty_->showFor(items_->rowCount()); }

void PhotoCollectionView::setFirstScanRunning(bool running) {
    empty_->setWaiting(running);
    updateEmptyState();
}

void PhotoCollectionView::setEmptyMessage(const QString& text) {
    empty_->setMessage(text);
    updateEmptyState();
}

// ---- items ----

std::optional<PhotoCellContent> PhotoCollectionView::cellContent(int row) const {
    if (cellHidden(row)) return std::nullopt;  // its picture is flying elsewhere
    // Requests start from painting, so rows that are never drawn ask for nothing here. When the
    // picture comes, pictureReady repaints the list and this runs again.
    requests_->requestCell(row, true);
    const PhotoCollectionLayout layout = photoCollectionLayout();
    PhotoCellContent content{.image = cellImage(row),
                             .failed = cellFailed(row),
                             .layout = layout,
                             .videoDuration = videoDecoratorDuration(row, layout)};
    if (layout == PhotoCollectionLayout::Single) {
        const bool full = !requests_->loader().cached(pageKey(row)).isNull();
        const bool fetching = progressView() && row == selectedIndexPath();
        // A page is marked as waiting only while its full picture is not cached, it has not
        // failed, and no progress view is already showing for it.
        content.pictureOnItsWay = !full && !fetching && !content.failed;
        content.editBadge = shouldShowEditDecorator(row, layout);
    }
    return content;
}

// The result is in this widget's coordinates, not the viewport's, so it can be compared with
// list_->geometry() when a flight needs its target. An unknown row or one without a place gives an
// empty rectangle.
QRect PhotoCollectionView::cellRect(int row) const {
    if (row < 0 || row >= items_->rowCount()) return {};
    QRect r = list_->visualRect(items_->index(row));
    if (r.isEmpty()) return {};
    if (photoCollectionLayout() == PhotoCollectionLayout::Grid) r.setSize(QSize(gridSide(), gridSide()));
    return QRect(list_->viewport()->mapTo(const_cast<PhotoCollectionView*>(this), r.topLeft()), r.size());
}

// Marks the row and records it in the model, but does not report it as a choice; openItem and the
// pager's settling add that with didSelectAsset. Rows out of range are ignored, which makes a call
// on an empty collection harmless.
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
    // The animation switch is shared by all image transitions, so its former value is kept and put
    // back on both ways out: at once without a flight, or when the flight ends.
    const bool wasAnimated = ui::AnimationUtility::imageTransitionsAnimated();
    if (!animated) ui::AnimationUtility::animateImageTransitions(false);
    const PhotoCollectionLayout old = photoCollectionLayout();
    // Leaving the grid keeps its scroll position for the way back.
    if (old == PhotoCollectionLayout::Grid) gridLayoutContentOffset_ = QPoint(0, list_->verticalScrollBar()->value());
    int row = index.value_or(selectedIndexPath());
    // The change starts from something on screen. If row 40 is out of view and visibleIndexPath()
    // gives 12, row 12 is used; with nothing visible it is row 0, which the next check rejects
    // when there are no rows.
    if (!cellVisible(row)) row = visibleIndexPath().value_or(0);
    const bool any = row >= 0 && row < items_->rowCount();
    if (any) selectItem(row, false);

    // The layout is set first because placing the children and sizing the cells both read it.
    // Scrolling comes after both, since only then does the scroll range belong to the new layout.
    auto apply = [this, layout, row, any] {
        model_.photoCollectionLayout = layout;
        pager_->stopPlaying();
        layoutChildren();
        applyGeometry();
        if (!any) return;
        if (layout == PhotoCollectionLayout::Grid) {
            list_->verticalScrollBar()->setValue(gridLayoutContentOffset_.y());
            // The user may have paged far from where the grid was left. If the restored position
            // does not show the row, the grid is centred on it.
            if (!cellVisible(row)) list_->scrollTo(items_->index(row), QAbstractItemView::PositionAtCenter);
            selectItem(row, false);
        } else {
            selectItem(row, true);
            requestCell(row, true);
        }
        pager_->updateDecorators();
    };
    // Taken before apply runs, while the cell still belongs to the old layout.
    const QImage image = any ? cellImage(row) : QImage();
    QWidget* inView = parentWidget();
    if (image.isNull() || !inView || !isVisible()) {
        apply();
        ui::AnimationUtility::animateImageTransitions(wasAnimated);
        if (completion) completion(true);
        return;
    }
    // The target is passed as a function because cellRect(row) gives the new place only after
    // apply has laid out the new layout.
    flights_->animateLayoutChange(
        row, image, inView, contentModeForLayout(old),
        [this, layout, row] { return layout == PhotoCollectionLayout::Single ? list_->geometry() : cellRect(row); },
        contentModeForLayout(layout), std::move(apply), [wasAnimated, completion = std::move(completion)](bool finished) {
            ui::AnimationUtility::animateImageTransitions(wasAnimated);
            if (completion) completion(finished);
        });
}

void PhotoCollectionView::setToolbar(QWidget* toolbar) {
    // The view owns the toolbar: a different one, or null, deletes the former, while setting the
    // same one again keeps it.
    if (toolbar_ && toolbar_ != toolbar) delete toolbar_.data();
    toolbar_ = toolbar;
    if (toolbar_) toolbar_->setParent(this);
    layoutToolbar();
}

void PhotoCollectionView::layoutToolbar() {
    layoutChildren();
    // The toolbar's height shortens the list in the pager, so the page size must be computed
    // again.
    applyGeometry();
}

// ---- preheating ----

void PhotoCollectionView::updateCachedAssets() {
    if (!parentWidget() || photoCollectionLayout() != PhotoCollectionLayout::Grid || gridLayoutItemSize().isEmpty())
        return;
    const QWidget* viewport = list_->viewport();
    // The area is in content coordinates: scrolled to 1200 in a viewport 700 high, it spans y 1200
    // to 1900.
    requests_->updateCachedAssets(QRect(0, list_->verticalScrollBar()->value(), viewport->width(), viewport->height()),
                                  list_->gridSize());
}

void PhotoCollectionView::resetCachedAssets() {
    requests_->resetCachedAssets();
    // In the pager the cache is only emptied; the return to the grid does not refill it here, but
    // scrolling the grid does.
    if (photoCollectionLayout() == PhotoCollectionLayout::Grid) updateCachedAssets();
}

void PhotoCollectionView::openItem(int row) {
    // Selected before it is reported, so whoever reacts to the choice finds this row already
    // selected.
    selectItem(row, false);
    model_.didSelectAsset(row);
}

}  // namespace library
