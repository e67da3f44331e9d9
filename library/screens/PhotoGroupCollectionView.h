// The album list the shell slides up over the grid: the library's smart albums in a fixed order,
// then the folder albums, each a tile with a blurred key picture, the album's name and its number
// of photos. It is fetched afresh each time it is put on screen and follows library changes; a
// tap reports the album.
#pragma once

#include "library/PhotoLibrary.h"
#include "library/screens/ThumbnailLoader.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace library {

// One listed album. The counts and key asset are filled the first time its tile is shown.
struct PhotoGroup {
    QString name;
    AssetCollection collection;
    std::uint64_t estimatedCount = 0;
    std::uint64_t count = 0, imageCount = 0, videoCount = 0;
    std::optional<Asset> firstAsset;
    bool counted = false;
};

class PhotoGroupCollectionView : public QWidget {
public:
    PhotoGroupCollectionView(PhotoLibrary& library, ThumbnailLoader& loader, QWidget* parent = nullptr);
    ~PhotoGroupCollectionView() override;

    QListView* collectionView() const { return list_; }
    std::function<void(const AssetCollection&)> selectedBlock;

    // The albums, fetched again.
    void loadPhotoGroups();
    const std::vector<PhotoGroup>& groups() const { return groups_; }
    // Fills the counts and key asset of a record (what showing its tile does).
    PhotoGroup& groupAt(int row);
    void didSelectGroupAtIndexPath(int row);
    static bool assetsGroupIsSmartAlbum(const AssetCollection& collection) {
        return collection.type == CollectionType::SmartAlbum;
    }
    // "%li photo", "%li photos", "%li video", "%li videos" for the counts.
    static QString detailText(std::uint64_t count, std::uint64_t videoCount);
    QRect rectForAssetGroup(const AssetCollection& collection) const;
    // The blurred key picture of a tile; null while it is on its way.
    QImage keyImage(int row);
    int itemSide() const { return side_; }
    void invalidatePhotoCollectionGroupLayout();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void libraryDidChange(const LibraryChange& change);
    std::vector<AssetCollection> collections() const;
    QString keyFor(const PhotoGroup& group) const;

    PhotoLibrary& library_;
    ThumbnailLoader& loader_;
    QListView* list_;
    QAbstractListModel* model_;
    std::vector<PhotoGroup> groups_;
    std::vector<FetchResult> fetched_;  // the assets of each listed album, for change details
    std::map<QString, QImage> blurred_;
    int observer_ = 0;
    int side_ = 100;
    QSize lastSize_;
};

}  // namespace library
