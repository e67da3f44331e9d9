// The grid's context menu and its actions: Copy (the PNG of the size-capped editing picture on the
// clipboard), Share (`shareRequested`, heard by the app's root), Favorite or Unfavorite and Delete
// as the item allows, each finding the menu's picture by its identity when it fires (the library
// may change while the menu is open); and the preview over the grid while the menu is open, the
// cell's picture and then the full-screen one, whose press opens the item as a tap would. The
// actions are made once and follow the selection; an action is a QAction and its slot.
#pragma once

#include "library/PhotoCollectionModel.h"
#include "ui/ImageView.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace library {

class PhotoAssetRequests;
class PhotoListView;

// The preview of the context menu: the cell's picture, then the full-screen one when it arrives,
// in a box of the picture's proportions (as it shows, upright) fitted inside the bounds it is given.
class ContextMenuPreview : public ui::ImageView {
public:
    explicit ContextMenuPreview(QWidget* parent = nullptr) : ui::ImageView(parent) {}
    void setBounds(const QRect& bounds);
    // Shows the picture and fits the box to it.
    void showPicture(const QImage& picture);

private:
    void layoutForPreview();
    QRect bounds_;
};

class PhotoContextMenu : public QObject {
    Q_OBJECT
public:
    // `grid`: the view the menu belongs to (active while it is in a window, shown, in its grid
    // layout); `list`: its list of cells.
    PhotoContextMenu(QWidget& grid, PhotoListView& list, PhotoLibrary& library, PhotoCollectionModel& model,
                     PhotoAssetRequests& requests);

    bool contextMenuIsActive() const;
    // The menu for the item (null when the menu is not active or there is no such item): the
    // actions that apply to it, each carrying its title as object name ("Copy", "Share",
    // "Favorite"/"Unfavorite", "Delete"). The actions are made once and act on the item of the
    // menu opened last; the caller owns the menu, not its actions.
    QMenu* contextMenuForIndexPath(int row, QWidget* parent);
    ContextMenuPreview* previewingViewForIndexPath(int row, QWidget* parent);
    void copyAction(int row);
    void shareAction(int row);
    void favoriteAction(int row, bool favorite);
    void deleteAction(int row);
    static void copyImageToClipboard(const QImage& image);
    // The full-size upright picture of an item (what Copy and Share hand out).
    QImage imageForIndexPath(int row) const;

    // A press at a point of the list's viewport: the item there is selected and its menu runs,
    // with the preview over the window.
    void showContextMenu(const QPoint& pos);

signals:
    // The item pressed for the menu, to be selected.
    void itemPressed(int row);
    // A press on the preview: the item to open.
    void itemOpened(int row);
    // Share: the picture and its file.
    void shareRequested(const QImage& image, const std::filesystem::path& file);

private:
    // An action of the menu: its title, the desktop theme's icon of that name, and its slot (run
    // with the place of the menu's item when it fires).
    QAction* addAction(const char* title, const char* icon, void (PhotoContextMenu::*slot)(int));
    // The actions' titles and which apply, from the item at the place.
    void setItem(int row);
    void toggleFavorite(int row);

    QWidget& grid_;
    PhotoListView& list_;
    PhotoLibrary& library_;
    PhotoCollectionModel& model_;
    PhotoAssetRequests& requests_;
    // The item the actions act on, by its identity: the library may change while its menu is open.
    std::string item_;
    bool favorited_ = false;
    std::vector<QAction*> actions_;
    QAction* favorite_;
    QAction* delete_;
    // The menu handed out last, while it lives: the selection does not move its actions away.
    QPointer<QMenu> open_;
};

}  // namespace library
