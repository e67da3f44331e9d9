/*
 * Lists the albums as square tiles and reports the one that is picked. Loading puts the albums in
 * `groups_` with no counts. Painting a tile then counts its album through `groupAt` and asks
 * `keyImage` for the cover, which comes from the blurred pictures kept here, from the loader's
 * cache, or from a new request whose arrival repaints the list. `groups_` and `fetched_` run in
 * parallel by row and are replaced together. A library change is compared with both, and the whole
 * list is loaded again only if something listed has changed.
 */
#include "library/screens/PhotoGroupCollectionView.h"

#include "foundation/AppConstants.h"
#include "library/PhotoCollectionModel.h"
#include "ui/AppAppearance.h"
#include "ui/Backgrounds.h"
#include "ui/ImageView.h"
#include "ui/KeyboardControls.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <cmath>

namespace library {

namespace {

// The rows of the list, read straight from the view's groups. It keeps no copy and no count of its
// own, so whoever replaces the groups has to call `reset` for the list to notice.
class GroupModel : public QAbstractListModel {
public:
    explicit GroupModel(PhotoGroupCollectionView* view) : QAbstractListModel(view), view_(view) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: an item has no children, so a valid parent gives no rows.
        return parent.isValid() ? 0 : static_cast<int>(view_->groups().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        // The delegate paints from the view's groups and not from this role, so a change here does
        // not alter the tile.
        if (role == Qt::DisplayRole) return view_->groups()[static_cast<std::size_t>(index.row())].name;
        return {};
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    PhotoGroupCollectionView* view_;
};

// A tile: the blurred key picture under a dimming veil, the name and the count.
class GroupDelegate : public QStyledItemDelegate {
public:
    explicit GroupDelegate(PhotoGroupCollectionView* view) : QStyledItemDelegate(view), view_(view) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(view_->itemSide(), view_->itemSide());
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int side = view_->itemSide();
        const QRectF tile(option.rect.topLeft(), QSizeF(side, side));
        // This call counts the album the first time its tile is painted. The reference stays good
        // through `keyImage` below, which may fill the same record again but does not resize the
        // groups.
        PhotoGroup& group = view_->groupAt(index.row());
        p->save();
        p->setClipRect(tile);
        // A faint fill that shows as the tile until the key picture has arrived, and for good in
        // an album that has none.
        p->fillRect(tile, QColor(255, 255, 255, 16));
        const QImage key = view_->keyImage(index.row());
        if (!key.isNull()) {
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            ui::drawImage(*p, key, tile, ui::ContentMode::AspectFill);
        }
        // The veil is black at 102 of 255, or 40 percent, and goes over the picture but under the
        // text, to keep light letters readable on a bright cover.
        p->fillRect(tile, QColor(0, 0, 0, 102));
        const bool pad = foundation::DeviceUtility::isIPad();
        const QRectF text = tile.adjusted(6, 6, -6, -6);
        QColor header = ui::AppAppearance::defaultLightColor();
        header.setAlphaF(0.875f);
        QColor detail = ui::AppAppearance::defaultLightColor();
        detail.setAlphaF(0.775f);
        const QFont headerFont = ui::AppAppearance::defaultLocalizedTitleFontOfSize(pad ? 22 : 20);
        const QFont detailFont = ui::AppAppearance::defaultFontOfSize(pad ? 15 : 13);
        const int headerHeight = QFontMetrics(headerFont).height();
        const int detailHeight = QFontMetrics(detailFont).height();
        // The two lines are centred as one block. In a 200 pixel tile at the origin the centre is
        // 100; with heights of 28 and 18 the name starts at 77 and the count at 105.
        const double top = text.center().y() - (headerHeight + detailHeight) / 2.0;
        p->setFont(headerFont);
        p->setPen(header);
        // The title is localized before it is shortened, since the width that counts is that of
        // the text drawn.
        const QString name = QFontMetrics(headerFont).elidedText(ui::AppAppearance::defaultLocalizedTitleString(group.name),
                                                                 Qt::ElideRight, static_cast<int>(text.width()));
        p->drawText(QRectF(text.left(), top, text.width(), headerHeight), Qt::AlignCenter, name);
        p->setFont(detailFont);
        p->setPen(detail);
        p->drawText(QRectF(text.left(), top + headerHeight, text.width(), detailHeight), Qt::AlignCenter,
                    PhotoGroupCollectionView::detailText(group.count, group.videoCount));
        // The list is told that it draws its own focus mark, so without this ring nothing would
        // show which album the arrow keys have reached.
        if ((option.state & QStyle::State_HasFocus) && ui::keyboardFocusShown()) ui::drawFocusRing(*p, tile, 4);
        p->restore();
    }

private:
    PhotoGroupCollectionView* view_;
};

// A soft blur: the picture shrunk and drawn large again (smooth scaling both ways).
// The soft cover of an album: as soft as a quarter-size picture blurred by 4 and shown at the
// tile's size, but blurred at the tile's own size, so that it is never blocky.
QImage coverImage(const QImage& image, int tileSide) {
    // A null picture is handed back as it is; past this point the sides can be measured.
    if (image.isNull()) return image;
    const int shorter = std::min(image.width(), image.height());
    // The radius is in the picture's own pixels, while the softness wanted is 16 pixels on the
    // tile. The tile is filled by the shorter side, so a 300 by 200 picture on a 400 pixel tile is
    // enlarged twice: 16 * 200 / 400 gives 8, which shows as 16. The result is at least 1.
    const int radius = std::max(1, static_cast<int>(std::lround(16.0 * shorter / std::max(1, tileSide))));
    return ui::blurred(image, radius);
}

// The key picture's side in pixels: the tile's, on the screen's pixels.
int coverSide(const QWidget* view, int tileSide) {
    // Rounded up so that the picture is not smaller than the tile on a fractional scale: a side of
    // 101 at a ratio of 1.5 is 151.5 and becomes 152. Tiny tiles still ask for 16.
    return std::max(16, static_cast<int>(std::ceil(tileSide * view->devicePixelRatioF())));
}

}  // namespace

// Builds the list but loads no albums; that waits for the view to be shown or for a library
// change. The library and the loader are held by reference and must outlive the view.
PhotoGroupCollectionView::PhotoGroupCollectionView(PhotoLibrary& library, ThumbnailLoader& loader, QWidget* parent)
    : QWidget(parent), library_(library), loader_(loader) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::AppAppearance::defaultPhotoCollectionBackgroundColor());
    palette.setColor(QPalette::Base, ui::AppAppearance::defaultPhotoCollectionBackgroundColor());
    setPalette(palette);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("photoGroupCollection"));
    model_ = new GroupModel(this);
    list_->setModel(model_);
    list_->setItemDelegate(new GroupDelegate(this));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    // Lets the list measure one item and use that size for the rest, which holds because
    // `sizeHint` is the same for every row.
    list_->setUniformItemSizes(true);
    list_->setMovement(QListView::Static);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is always there, so its width can be taken off in the layout without the tiles
    // changing size when scrolling becomes possible.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setPalette(palette);
    list_->viewport()->setPalette(palette);
    list_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 1px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 90); border-radius: 2px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) didSelectGroupAtIndexPath(index.row());
    });
    // Arrow keys move the current album (marked while the keyboard is in use); Enter or Space picks it.
    ui::setDrawsOwnFocusMark(list_);
    ui::makeKeyboardTappable(list_, [this] {
        if (list_->currentIndex().isValid()) didSelectGroupAtIndexPath(list_->currentIndex().row());
    });
    setFocusProxy(list_);
    // The repaint calls `keyImage` again, which now finds the picture in the loader's cache. With
    // the viewport as context, the connection ends when the viewport goes.
    connect(&loader_, &ThumbnailLoader::pictureReady, list_->viewport(), [this] { list_->viewport()->update(); });
    observer_ = library_.addChangeObserver([this](const LibraryChange& change) { libraryDidChange(change); });
}

// The observer's function holds a pointer to this view, so it has to be taken out before the view
// is gone.
PhotoGroupCollectionView::~PhotoGroupCollectionView() { library_.removeChangeObserver(observer_); }

// The order is part of the result: `libraryDidChange` compares this list with the shown one place
// by place.
std::vector<AssetCollection> PhotoGroupCollectionView::collections() const {
    std::vector<AssetCollection> out;
    // The smart albums in their order (videos, time-lapses and slow motion only when the browser
    // lists videos), then the folder albums.
    const bool videos = foundation::AppConstants::usePhotoCollectionVideo();
    // With videos there are nine smart albums, without them six; the others keep their relative
    // order.
    std::vector<int> smart = {kSmartAlbumUserLibrary, kSmartAlbumFavorites};
    if (videos) smart.push_back(kSmartAlbumVideos);
    smart.insert(smart.end(), {kSmartAlbumSelfPortraits, kSmartAlbumLivePhotos, kSmartAlbumPanoramas});
    if (videos) smart.insert(smart.end(), {kSmartAlbumTimelapses, kSmartAlbumSlomoVideos});
    smart.push_back(kSmartAlbumDepthEffect);
    for (int subtype : smart) out.push_back(library_.smartAlbum(subtype));
    for (const AssetCollection& album : library_.albums()) out.push_back(album);
    return out;
}

void PhotoGroupCollectionView::loadPhotoGroups() {
    std::vector<PhotoGroup> groups;
    for (const AssetCollection& collection : collections()) {
        PhotoGroup group;
        group.name = QString::fromStdString(collection.localizedTitle);
        group.collection = collection;
        if (!assetsGroupIsSmartAlbum(collection)) {
            // A folder album that holds nothing is not listed; smart albums always are.
            FetchOptions all;
            // An album that holds only videos counts as filled and is listed.
            all.includeVideos = true;
            group.estimatedCount = library_.fetchAssets(collection, all).count();
            if (group.estimatedCount == 0) continue;
        }
        groups.push_back(std::move(group));
    }
    // The groups go in first, then a blank result for each, then the reset that makes the list
    // read them. Counts from the previous load are dropped, but blurred covers stay, since their
    // keys name the picture and not the row.
    groups_ = std::move(groups);
    fetched_.assign(groups_.size(), FetchResult{});
    static_cast<GroupModel*>(model_)->reset();
}

// Throws `std::out_of_range` for a row that is not listed. The reference is good only until the
// next load replaces the groups.
PhotoGroup& PhotoGroupCollectionView::groupAt(int row) {
    PhotoGroup& group = groups_.at(static_cast<std::size_t>(row));
    if (!group.firstAsset) {
        // Counted when first shown; an album without assets is counted again each time.
        FetchResult assets = PhotoCollectionModel::assetsInAssetCollection(library_, group.collection);
        group.count = assets.count();
        // Set back to zero because an album that was empty comes through here again and would
        // otherwise add to its old numbers.
        group.imageCount = group.videoCount = 0;
        for (const Asset& a : assets.assets) {
            // An asset that is neither image nor video is still in `count`, so the two numbers
            // need not add up to it.
            if (a.mediaType == MediaType::Image) ++group.imageCount;
            if (a.mediaType == MediaType::Video) ++group.videoCount;
        }
        if (!assets.assets.empty())
            group.firstAsset = assetsGroupIsSmartAlbum(group.collection) ? assets.assets.back() : assets.assets.front();
        group.counted = true;
        // Kept so that a later library change can be checked against what was counted. The result
        // is moved, so this has to come after the key asset is copied out of it.
        fetched_.at(static_cast<std::size_t>(row)) = std::move(assets);
    }
    return group;
}

// The key holds the file's modification value and the cover's pixel size, so an edited picture or
// a resized tile gets a new key instead of the old cover. It is empty for an album without a key
// asset.
QString PhotoGroupCollectionView::keyFor(const PhotoGroup& group) const {
    if (!group.firstAsset) return {};
    const int side = coverSide(this, side_);
    return ThumbnailLoader::keyFor(QString::fromStdString(group.firstAsset->localIdentifier) + QLatin1Char('@') +
                                       QString::number(group.firstAsset->fileModified),
                                   QSize(side, side), ThumbnailLoader::Kind::Thumbnail);
}

QImage PhotoGroupCollectionView::keyImage(int row) {
    PhotoGroup& group = groupAt(row);
    const QString key = keyFor(group);
    if (key.isEmpty()) return {};
    // The blur is done once per key; later paints of the tile take the finished cover from here.
    auto found = blurred_.find(key);
    if (found != blurred_.end()) return found->second;
    const QImage image = loader_.cached(key);
    if (image.isNull()) {
        const int side = coverSide(this, side_);
        loader_.request({key, library_.absolutePath(*group.firstAsset), QSize(side, side), ThumbnailLoader::Kind::Thumbnail});
        // Nothing is stored for a picture that is still missing, so the next paint looks in the
        // loader's cache again.
        return {};
    }
    return blurred_.emplace(key, coverImage(image, coverSide(this, side_))).first->second;
}

// Clicks and the keyboard both end here. A row outside the list is ignored, and so is a pick while
// no `selectedBlock` is set.
void PhotoGroupCollectionView::didSelectGroupAtIndexPath(int row) {
    if (row < 0 || row >= static_cast<int>(groups_.size())) return;
    if (selectedBlock) selectedBlock(groups_[static_cast<std::size_t>(row)].collection);
}

QString PhotoGroupCollectionView::detailText(std::uint64_t count, std::uint64_t videoCount) {
    // An empty album reads "0 photos", not "0 videos": zero items are no more videos than photos.
    const bool video = count > 0 && count == videoCount;
    // Only an album made up wholly of videos is called videos: 5 of 5 reads "5 videos", 2 of 5
    // reads "5 photos", and 1 of 1 reads "1 video".
    const char* format = count == 1 ? (video ? "%li video" : "%li photo") : (video ? "%li videos" : "%li photos");
    // The number is put in after the lookup, so a translation has to keep the `%li` mark.
    return ui::localized(format).replace(QStringLiteral("%li"), QString::number(count));
}

// The tile's rectangle in this view's coordinates, or an empty one if the album is not listed. A
// tile scrolled out of sight gives a place outside the visible area.
QRect PhotoGroupCollectionView::rectForAssetGroup(const AssetCollection& collection) const {
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (!(groups_[i].collection == collection)) continue;
        QRect r = list_->visualRect(model_->index(static_cast<int>(i)));
        // The list's rectangle is cut to the square that the delegate paints, leaving out the gap.
        r.setSize(QSize(side_, side_));
        return QRect(list_->viewport()->mapTo(const_cast<PhotoGroupCollectionView*>(this), r.topLeft()), r.size());
    }
    return {};
}

void PhotoGroupCollectionView::invalidatePhotoCollectionGroupLayout() {
    const bool pad = foundation::DeviceUtility::isIPad();
    // The window's shape decides and not this view's, so the columns do not depend on how much of
    // the window the view takes.
    int columns = window()->width() > window()->height() ? 3 : 2;
    if (foundation::DeviceUtility::has12Point9InchDisplay()) columns += 2;
    const int s = pad ? 20 : 8;
    const int w = std::max(1, width() - list_->verticalScrollBar()->sizeHint().width());
    // Takes off the gaps between columns and one at each edge. A phone view 400 wide with a 6
    // pixel bar and two columns has w = 394, so the side is (394 - 8 - 16) / 2 = 185.
    side_ = std::max(1, static_cast<int>(std::floor(static_cast<float>(w - s * (columns - 1) - 2 * s) /
                                                    static_cast<float>(columns))));
    list_->setSpacing(0);
    // The cell carries the gap. In the same example it is (394 - 8 - 1) / 2 = 192 wide and 193
    // high; two cells take 384 of the viewport's 386, and the pixel taken off keeps a full row
    // from touching the edge and wrapping.
    list_->setGridSize(QSize(std::max(1, (w - s - 1) / columns), side_ + s));
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setGeometry(s, s, width() - s, height() - s);
    // The keys contain the tile's size, so covers made for another side would not be found again
    // and would only take up memory.
    blurred_.clear();
    list_->doItemsLayout();
}

void PhotoGroupCollectionView::resizeEvent(QResizeEvent*) {
    // A repeated event of the same size would throw away the blurred covers for nothing.
    if (size() == lastSize_) return;
    lastSize_ = size();
    invalidatePhotoCollectionGroupLayout();
}

void PhotoGroupCollectionView::showEvent(QShowEvent*) { loadPhotoGroups(); }

void PhotoGroupCollectionView::libraryDidChange(const LibraryChange& change) {
    // The list is made again when an album came or went, or when a counted album changed.
    bool changed = false;
    std::vector<AssetCollection> now;
    // Built by the same rule as `loadPhotoGroups`, leaving out empty folder albums. The two must
    // stay alike, or the lists would differ after every change and be loaded each time.
    for (const AssetCollection& c : collections()) {
        if (!assetsGroupIsSmartAlbum(c)) {
            FetchOptions all;
            all.includeVideos = true;
            if (library_.fetchAssets(c, all).count() == 0) continue;
        }
        now.push_back(c);
    }
    // The sizes are compared first, which lets the loop below use one index for both lists.
    if (now.size() != groups_.size()) changed = true;
    for (std::size_t i = 0; !changed && i < now.size(); ++i)
        if (!(now[i] == groups_[i].collection)) changed = true;
    // An album not yet counted is passed over: it has only a blank result to compare with, and it
    // will be counted from the current library when its tile is painted.
    for (std::size_t i = 0; !changed && i < groups_.size(); ++i)
        if (groups_[i].counted && change.changeDetailsForFetchResult(fetched_[i])) changed = true;
    if (changed) loadPhotoGroups();
}

}  // namespace library
