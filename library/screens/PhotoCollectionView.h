// The photo browser's visible side: the assets of one collection as a vertical grid of square
// thumbnails or as a horizontal pager with one picture a page, over the library's index through a
// Qt item model (the view asks only for the cells it shows), with the examples header above the
// saved-photos grid, layout switching with the picture flying between the two, the context menu
// (Copy, Share, Favorite, Delete) with its preview, and the empty and failed states.
//
// The view ties together the parts it owns: the collection model (`PhotoCollectionModel`, whose
// signals it follows), the list and its layouts (`PhotoListView`), the cell painting
// (`PhotoCellPainter`), the ring over the selected cell (`PhotoSelectionRing`), the asynchronous
// asset requests (`PhotoAssetRequests`), the context menu and its actions (`PhotoContextMenu`), the
// pager's settling and inline video (`PhotoPager`) and the flights between a cell and an image view
// (`PhotoCellFlights`); it keeps the columns, the selection and the switch between the layouts.
#pragma once

#include "library/PhotoCollectionModel.h"
#include "library/screens/PhotoAssetRequests.h"
#include "library/screens/PhotoCellFlights.h"
#include "library/screens/PhotoCellPainter.h"
#include "library/screens/PhotoContextMenu.h"
#include "library/screens/PhotoListView.h"
#include "library/screens/PhotoPager.h"
#include "library/screens/PhotoSelectionRing.h"
#include "library/screens/ThumbnailLoader.h"
#include "ui/CircularProgressView.h"
#include "ui/ImageTransitions.h"
#include "ui/ImageView.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;

namespace library {

class PhotoCollectionViewHeader;

class PhotoCollectionView : public QWidget {
    Q_OBJECT
public:
    PhotoCollectionView(PhotoLibrary& library, AssetSaver& saver, QWidget* parent = nullptr);
    ~PhotoCollectionView() override;

    PhotoCollectionModel& model() { return model_; }
    PhotoLibrary& library() { return library_; }
    PhotoItemModel* itemModel() const { return items_; }
    PhotoListView* collectionView() const { return list_; }
    ThumbnailLoader& loader() { return requests_->loader(); }
    PhotoCollectionViewHeader* header() const { return header_; }
    QLabel* emptyLabel() const { return empty_; }

    // The collection shown.
    void setPhotoCollectionAssetsGroup(const AssetCollection& collection, bool selectFirstAsset = true);
    void setPhotoCollectionAssetsSavedPhotosGroup();
    QString assetGroupName() const;

    // Callbacks: a chosen asset, a chosen example (the view, its picture and name).
    std::function<void(int)> selectedBlock;
    // Run whenever the selection changes (a tap, a settled page, the selection following its asset).
    std::function<void(int)> selectedChangedBlock;
    std::function<void(QWidget*, const QImage&, const QString&)> headerSelectedBlock;
    QWidget* selectedHeaderView() const { return selectedHeaderView_; }

    // The layout: the grid, or one picture a page (the pager).
    PhotoCollectionLayout photoCollectionLayout() const { return model_.photoCollectionLayout; }
    void setPhotoCollectionLayout(PhotoCollectionLayout layout, std::optional<int> index = std::nullopt, bool animated = false,
                                  std::function<void(bool)> completion = {});
    ui::ContentMode contentModeForLayout(PhotoCollectionLayout layout) const { return photoContentMode(layout); }
    // Sizes in pixels: the grid cell (the target of every thumbnail) and the page.
    QSize gridLayoutItemSize() const { return requests_->gridLayoutItemSize(); }
    QSize singleLayoutItemSize() const { return requests_->singleLayoutItemSize(); }
    int gridSide() const { return list_->gridSide(); }
    int gridColumns() const { return columns_; }
    void invalidatePhotoCollectionLayout();
    // An optional bar below the pager (hidden in the grid); the view takes it. Its own frame is
    // set by the caller; the pager ends above it.
    void setToolbar(QWidget* toolbar);
    QWidget* toolbar() const { return toolbar_; }
    void layoutToolbar();

    // The item's picture flies between its cell and an image view elsewhere (`PhotoCellFlights`).
    void animatePhotoToImageView(int row, ui::ImageView* to, ui::ImageTransitions::Flight flight) {
        flights_->animatePhotoToImageView(row, to, std::move(flight));
    }
    void animateToPhotoFromImageView(int row, ui::ImageView* from, ui::ImageTransitions::Flight flight) {
        flights_->animateToPhotoFromImageView(row, from, std::move(flight));
    }
    bool cellHidden(int row) const { return flights_->cellHidden(row); }

    // Items.
    std::optional<int> visibleIndexPath() const { return list_->middleRow(); }
    int selectedIndexPath() const { return model_.lastSelectedIndex(); }
    void selectItem(int row, bool scroll);
    QRect cellRect(int row) const;  // in this view's coordinates; empty when not laid out
    bool cellVisible(int row) const { return list_->rowVisible(row); }
    // The picture the cell shows now (page, else thumbnail); null while none is loaded.
    QImage cellImage(int row) const { return requests_->cellImage(row); }
    bool cellFailed(int row) const { return requests_->cellFailed(row); }
    QImage selectedImage() const { return cellImage(selectedIndexPath()); }
    QString thumbnailKey(int row) const { return requests_->thumbnailKey(row); }
    QString pageKey(int row) const { return requests_->pageKey(row); }
    void requestCell(int row, bool urgent) { requests_->requestCell(row, urgent); }

    // The thumbnail of the newest picture of the whole library (for a button that opens it), read
    // at once; from the cache of this view when it shows the whole library and asked to.
    QImage savedPhotoGroupImage(bool fromCache = false);
    QImage cachedSavedPhotoGroupImage() { return savedPhotoGroupImage(true); }

    // Decorator rules.
    bool shouldShowEditDecorator(int row, PhotoCollectionLayout layout) const {
        return painter_->shouldShowEditDecorator(row, layout);
    }
    bool shouldShowVideoDecorator(int row, PhotoCollectionLayout layout) const {
        return painter_->shouldShowVideoDecorator(row, layout);
    }
    bool shouldShowVideoPlayDecorator(int row, PhotoCollectionLayout layout) const {
        return painter_->shouldShowVideoPlayDecorator(row, layout);
    }
    std::optional<QString> videoDecoratorDuration(int row, PhotoCollectionLayout layout) const {
        return painter_->videoDecoratorDuration(row, layout);
    }
    static QString durationText(double seconds) { return PhotoCellPainter::durationText(seconds); }

    // Preheating of the thumbnail cache around the visible area.
    void updateCachedAssets();
    void resetCachedAssets();

    // The context menu and its actions (`PhotoContextMenu`, whose `shareRequested` the owner hears).
    PhotoContextMenu* contextMenu() const { return menu_.get(); }
    bool contextMenuIsActive() const { return menu_->contextMenuIsActive(); }
    QMenu* contextMenuForIndexPath(int row, QWidget* parent = nullptr) {
        return menu_->contextMenuForIndexPath(row, parent);
    }
    ContextMenuPreview* previewingViewForIndexPath(int row, QWidget* parent) {
        return menu_->previewingViewForIndexPath(row, parent);
    }
    void copyAction(int row) { menu_->copyAction(row); }
    void shareAction(int row) { menu_->shareAction(row); }
    void favoriteAction(int row, bool favorite) { menu_->favoriteAction(row, favorite); }
    void deleteAction(int row) { menu_->deleteAction(row); }
    static void copyImageToClipboard(const QImage& image) { PhotoContextMenu::copyImageToClipboard(image); }
    QImage imageForIndexPath(int row) const { return menu_->imageForIndexPath(row); }

    // The ring over the selected cell while a picture or its facts are fetched for it
    // (`PhotoSelectionRing`).
    void setProgressViewShowing(bool showing, double progress) { ring_->setProgressViewShowing(showing, progress); }
    ui::CircularProgressView* progressView() const { return ring_->progressView(); }
    static ui::CircularProgressView* progressDecoratorViewOfSize(QSize size, QWidget* parent) {
        return PhotoSelectionRing::progressDecoratorViewOfSize(size, parent);
    }
    static constexpr double kDecoratorShadowOpacity = PhotoSelectionRing::kDecoratorShadowOpacity;
    // Reading for editing, off the main thread while the ring shows (`PhotoAssetRequests`).
    void requestAssetEditingInputAtIndexPath(int row, std::function<void(bool, const std::string&)> completion) {
        requests_->requestAssetEditingInputAtIndexPath(row, std::move(completion));
    }
    QImage fullResolutionImageForIndexPath(int row) { return requests_->fullResolutionImageForIndexPath(row); }
    void requestMetadataForIndexPath(int row, std::function<void(std::shared_ptr<media::Metadata>)> completion) {
        requests_->requestMetadataForIndexPath(row, std::move(completion));
    }

    // The message shown when there is nothing to show (the default says the album is empty).
    void setEmptyMessage(const QString& text);
    // While the library's first scan reads the folders an empty grid says nothing yet.
    void setFirstScanRunning(bool running);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutChildren();
    void applyGeometry();
    void updateEmptyState();
    // What a row's cell shows now; none while its picture flies elsewhere.
    std::optional<PhotoCellContent> cellContent(int row) const;
    // Selects the item and reports it chosen: a tap, or a press on its preview.
    void openItem(int row);

    PhotoLibrary& library_;
    PhotoCollectionModel model_;
    PhotoItemModel* items_;
    PhotoListView* list_;
    PhotoCollectionViewHeader* header_ = nullptr;
    PhotoListMessage* empty_;
    QPointer<QWidget> selectedHeaderView_;
    QPointer<QWidget> toolbar_;
    QSize lastSize_;
    int columns_ = 3, spacing_ = 2;
    QPoint gridLayoutContentOffset_;
    // The parts, each made with what it works with (destroyed in the reverse order).
    std::unique_ptr<PhotoSelectionRing> ring_;
    std::unique_ptr<PhotoAssetRequests> requests_;
    std::unique_ptr<PhotoCellPainter> painter_;
    std::unique_ptr<PhotoContextMenu> menu_;
    std::unique_ptr<PhotoPager> pager_;
    std::unique_ptr<PhotoCellFlights> flights_;
};

}  // namespace library
