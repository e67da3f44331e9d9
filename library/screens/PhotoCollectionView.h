// The photo browser's visible side: the assets of one collection as a vertical grid of square
// thumbnails or as a horizontal pager with one picture a page, over the library's index through a
// Qt item model (the view asks only for the cells it shows), with the examples header above the
// saved-photos grid, layout switching with the picture flying between the two, the context menu
// (Copy, Share, Favorite, Delete) with its preview, and the empty and failed states.
//
// Cells are painted by a delegate: a cell shows whatever picture the loader holds for its asset's
// key at paint time, so a late result can never land on a cell that now shows another asset.
#pragma once

#include "library/PhotoCollectionModel.h"
#include "library/screens/ThumbnailLoader.h"
#include "ui/CircularProgressView.h"
#include "ui/ImageTransitions.h"
#include "ui/ImageView.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QMenu;

class QScrollBar;

namespace library {

class PhotoCollectionView;
class PhotoCollectionViewHeader;
class VideoButtonView;
class VideoPlayerView;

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

// The list view the browser uses: it reports each paint pass (for the frame counter of the
// benchmark) and keeps the pager's pages whole.
class PhotoListView : public QListView {
public:
    explicit PhotoListView(QWidget* parent = nullptr);
    std::function<void()> painted;
    void setMargins(int left, int top, int right, int bottom) { setViewportMargins(left, top, right, bottom); }
    // The vertical indicator laid over the right edge of the items rather than beside them, so
    // that the items have the list's whole width; shown while there is something to scroll.
    void setOverlayScrollBar(bool on);
    QScrollBar* overlayScrollBar() const { return overlay_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateOverlay();

    QScrollBar* overlay_ = nullptr;
    bool overlayOn_ = false;
};

// The preview of the context menu: the cell's picture, then the full-screen one when it arrives.
class ContextMenuPreview : public ui::ImageView {
public:
    explicit ContextMenuPreview(QWidget* parent = nullptr) : ui::ImageView(parent) {}
};

class PhotoCollectionView : public QWidget {
public:
    PhotoCollectionView(PhotoLibrary& library, AssetSaver& saver, QWidget* parent = nullptr);
    ~PhotoCollectionView() override;

    PhotoCollectionModel& model() { return model_; }
    PhotoLibrary& library() { return library_; }
    PhotoItemModel* itemModel() const { return items_; }
    PhotoListView* collectionView() const { return list_; }
    ThumbnailLoader& loader() { return loader_; }
    PhotoCollectionViewHeader* header() const { return header_; }
    QLabel* emptyLabel() const { return empty_; }

    // The collection shown.
    void setPhotoCollectionAssetsGroup(const AssetCollection& collection, bool selectFirstAsset = true);
    void setPhotoCollectionAssetsSavedPhotosGroup();
    QString assetGroupName() const;

    // Callbacks: a chosen asset, a chosen example (the view, its picture and name), the share of an
    // item (its picture and file).
    std::function<void(int)> selectedBlock;
    // Run whenever the selection changes (a tap, a settled page, the selection following its asset).
    std::function<void(int)> selectedChangedBlock;
    std::function<void(QWidget*, const QImage&, const QString&)> headerSelectedBlock;
    std::function<void(const QImage&, const std::filesystem::path&)> shareBlock;
    QWidget* selectedHeaderView() const { return selectedHeaderView_; }

    // The layout: the grid, or one picture a page (the pager).
    PhotoCollectionLayout photoCollectionLayout() const { return model_.photoCollectionLayout; }
    void setPhotoCollectionLayout(PhotoCollectionLayout layout, std::optional<int> index = std::nullopt, bool animated = false,
                                  std::function<void(bool)> completion = {});
    ui::ContentMode contentModeForLayout(PhotoCollectionLayout layout) const;
    // Sizes in pixels: the grid cell (the target of every thumbnail) and the page.
    QSize gridLayoutItemSize() const { return gridPixels_; }
    QSize singleLayoutItemSize() const { return singlePixels_; }
    int gridSide() const { return gridSide_; }
    int gridColumns() const { return columns_; }
    int gridSpacing() const { return spacing_; }
    void invalidatePhotoCollectionLayout();
    // An optional bar below the pager (hidden in the grid); the view takes it. Its own frame is
    // set by the caller; the pager ends above it.
    void setToolbar(QWidget* toolbar);
    QWidget* toolbar() const { return toolbar_; }
    void layoutToolbar();

    // The item's picture flies from its cell to an image view elsewhere (this view is transparent
    // from the layout change on, the destination and the cell while it flies), or from an image
    // view into its cell (the source and this view are transparent while it starts; this view
    // shows again with the layout change). The flight's callbacks run at their points; the
    // completion gets false at once when there is no cell, picture or view to fly between.
    void animatePhotoToImageView(int row, ui::ImageView* to, ui::ImageTransitions::Flight flight);
    void animateToPhotoFromImageView(int row, ui::ImageView* from, ui::ImageTransitions::Flight flight);
    bool cellHidden(int row) const { return hiddenRow_ && *hiddenRow_ == row; }

    // Items.
    std::optional<int> visibleIndexPath() const;
    int selectedIndexPath() const { return model_.lastSelectedIndex(); }
    void selectItem(int row, bool scroll);
    QRect cellRect(int row) const;  // in this view's coordinates; empty when not laid out
    bool cellVisible(int row) const;
    // The picture the cell shows now (page, else thumbnail); null while none is loaded.
    QImage cellImage(int row) const;
    bool cellFailed(int row) const;
    QImage selectedImage() const { return cellImage(selectedIndexPath()); }
    QString thumbnailKey(int row) const;
    QString pageKey(int row) const;
    void requestCell(int row, bool urgent);

    // The thumbnail of the newest picture of the whole library (for a button that opens it), read
    // at once; from the cache of this view when it shows the whole library and asked to.
    QImage savedPhotoGroupImage(bool fromCache = false);
    QImage cachedSavedPhotoGroupImage() { return savedPhotoGroupImage(true); }

    // Decorator rules.
    bool shouldShowEditDecorator(int row, PhotoCollectionLayout layout) const;
    bool shouldShowVideoDecorator(int row, PhotoCollectionLayout layout) const;
    bool shouldShowVideoPlayDecorator(int row, PhotoCollectionLayout layout) const;
    std::optional<QString> videoDecoratorDuration(int row, PhotoCollectionLayout layout) const;
    static QString durationText(double seconds);

    // Preheating of the thumbnail cache around the visible area.
    void updateCachedAssets();
    void resetCachedAssets();

    // The context menu and its actions.
    bool contextMenuIsActive() const;
    // The menu for the item (null when the menu is not active or there is no such item); its
    // actions carry their titles as object names ("Copy", "Share", "Favorite"/"Unfavorite", "Delete").
    QMenu* contextMenuForIndexPath(int row, QWidget* parent = nullptr);
    ContextMenuPreview* previewingViewForIndexPath(int row, QWidget* parent);
    void copyAction(int row);
    void shareAction(int row);
    void favoriteAction(int row, bool favorite);
    void deleteAction(int row);
    static void copyImageToClipboard(const QImage& image);
    // The full-size upright picture of an item (what Copy and Share hand out).
    QImage imageForIndexPath(int row) const;

    // The ring over the selected cell while a picture or its facts are fetched for it: made on the
    // first report below 1 when the cell is on screen (touches pause while it shows), moved on by
    // each report, and gone (touches back) when hidden.
    void setProgressViewShowing(bool showing, double progress);
    ui::CircularProgressView* progressView() const { return progressView_; }
    // A cell's progress ring of the size (a light pie, framed 2 points wide in the light colour,
    // over a black shadow at 0.2 without offset); a child of `parent` at its origin. A request
    // that reports no progress before it ends (a high-frame-rate video) spins it from the start.
    static ui::CircularProgressView* progressDecoratorViewOfSize(QSize size, QWidget* parent);
    static constexpr double kDecoratorShadowOpacity = 0.2;
    // The item's editing input, read off the main thread while the ring shows; the model keeps it
    // (none when it cannot be read). The completion runs on the main thread with whether there is
    // one and the reason when not.
    void requestAssetEditingInputAtIndexPath(int row, std::function<void(bool, const std::string&)> completion);
    // The item's picture at full resolution (up to the decode limit), read off the main thread
    // while the ring shows; the wait keeps the event loop turning.
    QImage fullResolutionImageForIndexPath(int row);
    // The item's metadata, read off the main thread while the ring shows; the completion runs on
    // the main thread (null when there is no item or nothing readable).
    void requestMetadataForIndexPath(int row, std::function<void(std::shared_ptr<media::Metadata>)> completion);

    // The message shown when there is nothing to show (the default says the album is empty).
    void setEmptyMessage(const QString& text);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutChildren();
    void applyGeometry();
    void updateEmptyState();
    void showContextMenu(const QPoint& pos);
    // Selects the item and reports it chosen: a tap, or a press on its preview.
    void openItem(int row);
    void pagerSettled();
    void setCellHidden(std::optional<int> row);
    void updatePagerDecorators();

    PhotoLibrary& library_;
    PhotoCollectionModel model_;
    ThumbnailLoader loader_;
    PhotoItemModel* items_;
    PhotoListView* list_;
    PhotoCollectionViewHeader* header_ = nullptr;
    QLabel* empty_;
    QString emptyMessage_;
    QPointer<QWidget> selectedHeaderView_;
    QPointer<VideoButtonView> playButton_;
    QPointer<VideoPlayerView> inlinePlayer_;
    QPointer<QWidget> toolbar_;
    QPointer<ui::CircularProgressView> progressView_;
    std::optional<int> hiddenRow_;
    QSize lastSize_;
    int columns_ = 3, spacing_ = 2, gridSide_ = 100;
    QSize gridPixels_, singlePixels_;
    QRect previousPreheatRect_;
    QPoint gridLayoutContentOffset_;
    bool flying_ = false;
    QPointer<ui::ImageView> transitioningImageView_;
    mutable std::map<QString, bool> editedKnown_;
    mutable std::map<QString, double> durations_;
};

}  // namespace library
