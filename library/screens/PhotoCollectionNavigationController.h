// The screen through which the user browses the photo library: a bar whose title is a button that
// slides the album list up over the grid, and the grid of the album shown. It owns the library
// (opened on the picture folder, kept current by file-system notifications while it runs) and
// passes each choice out through its callbacks: an asset of the grid, an example of the header.
#pragma once

#include "library/AssetSaver.h"
#include "library/LibraryPaths.h"
#include "library/PhotoLibrary.h"

#include <QPointer>
#include <QWidget>

#include "ui/Screen.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSocketNotifier;

namespace library {

class PhotoCollectionView;
class PhotoGroupCollectionView;
class ThumbnailLoader;

// The bar's items for the owner to fill: buttons on the left and on the right of the title.
class NavigationItem {
public:
    void setLeftItems(std::vector<QWidget*> items) { left = std::move(items); }
    void setRightItems(std::vector<QWidget*> items) { right = std::move(items); }
    std::vector<QWidget*> left, right;
};

class PhotoCollectionNavigationController : public ui::Screen {
    Q_OBJECT
public:
    explicit PhotoCollectionNavigationController(QWidget* parent = nullptr);
    ~PhotoCollectionNavigationController() override;

    // Opens the library on the paths and builds the grid and the album list on what its index
    // holds; the start-up scan reads the folders on a thread of its own, and what it finds reaches
    // the grid through the main thread's queue (`scanFinished` follows). The same for the scans
    // that file-system notifications ask for. False with a message when the index cannot be opened.
    bool openLibrary(const LibraryPaths& paths, std::string* error = nullptr);
    PhotoLibrary* library() const { return library_.get(); }
    // Where pictures are saved into the library (null before the library is opened).
    AssetSaver* saver() const { return saver_.get(); }

    PhotoCollectionView* photoCollectionView() const { return grid_; }
    PhotoGroupCollectionView* photoGroupCollectionView() const { return groups_; }
    QPushButton* titleButton() const { return title_; }
    QWidget* navigationBar() const { return bar_; }

    std::function<void(PhotoCollectionView*)> appearBlock;
    // Fills the bar's items (asked each time the screen appears).
    std::function<void(NavigationItem&)> navigationItemBlock;
    // The bar offers Cancel (which sends dismissRequested).
    bool showsCancel = false;
    // How the scan thread reads the folders (set before `openLibrary`; a test holds a reading
    // here to see what reaches the screen meanwhile).
    std::function<void(ScanReading&, const std::atomic<bool>* stop)> readFolders =
        [](ScanReading& reading, const std::atomic<bool>* stop) { reading.run(stop); };

    // The title follows the album shown (the album list's own slot is titled "Albums").
    void setTitle(const QString& title);
    QString title() const;
    void refreshTitle();
    void titleViewTapped();
    bool photoGroupCollectionViewShown() const;
    void presentPhotoGroupCollectionView();
    void dismissPhotoGroupCollectionView();
    // Back to the user's whole library, the album list closed.
    void setPhotoCollectionAssetsSavedPhotosGroup();
    // What the grid shows when it has nothing (and why), e.g. a picture folder that cannot be read.
    void setMessage(const QString& text);
    // The bar items again (the owner's, and Cancel when it is offered).
    void refreshNavigationItems();
    // Appearing: the bar and the title again.
    void viewWillAppear() override;

signals:
    // A picture of the grid was chosen.
    void pictureSelected(library::PhotoCollectionView* grid, int row);
    // An example of the header was chosen: its picture and name ("photoCollectionExample20").
    void exampleSelected(library::PhotoCollectionView* grid, const QImage& image, const QString& name);
    // Cancel in the bar.
    void dismissRequested();
    // A scan's findings are in the library (its `scanErrors` say what it could not read).
    void scanFinished();

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void layoutChildren();
    void libraryDidChange();
    // Reads the folders on the scan thread; while one reading runs, the next waits for it.
    void scanInBackground(bool afterNotifications);
    void scanRead(const std::shared_ptr<ScanReading>& reading);

    std::unique_ptr<PhotoLibrary> library_;
    std::unique_ptr<AssetSaver> saver_;
    QWidget* bar_;
    QHBoxLayout* leftItems_;
    QHBoxLayout* rightItems_;
    QPushButton* title_;
    QWidget* body_;
    QLabel* placeholder_;
    PhotoCollectionView* grid_ = nullptr;
    PhotoGroupCollectionView* groups_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    std::thread scanThread_;
    std::shared_ptr<std::atomic<bool>> stopScan_ = std::make_shared<std::atomic<bool>>(false);
    bool scanning_ = false;
    bool scanAgain_ = false;
    bool scanAgainAfterNotifications_ = false;
    int observer_ = 0;
    double chevronAngle_ = 0;
    QString message_;
    std::vector<QPointer<QWidget>> items_;
};

}  // namespace library
