/*
 * Offers copy, share, favourite and delete for one picture of the grid, and runs the menu with a
 * larger preview over the window. The four actions are made once and pointed at a picture by
 * setItem, which stores its identifier; a triggered action looks up the current row from that.
 * showContextMenu leads the sequence: it builds the menu and the preview, waits in exec, then
 * reports a press on the preview as opening the item. Copy and share read the picture afresh from
 * the library, while the preview uses what the cells and the loader already hold.
 */
#include "library/screens/PhotoContextMenu.h"

#include "library/Access.h"
#include "library/EditingInput.h"
#include "library/screens/MediaImages.h"
#include "library/screens/PhotoAssetRequests.h"
#include "library/screens/PhotoListView.h"
#include "ui/AppAppearance.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

namespace library {

namespace {

// Watches the open menu for a press on the preview: the menu closes and the press is remembered.
class PreviewPressFilter : public QObject {
public:
    // The menu is the parent, so the filter lives exactly as long as the menu it points to. The
    // preview may go earlier, hence its QPointer.
    PreviewPressFilter(QMenu* menu, QWidget* preview) : QObject(menu), menu_(menu), preview_(preview) {}
    bool pressed = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An open popup grabs the mouse, so a press on the preview is delivered to the menu and
        // has to be caught there.
        if (watched == menu_ && event->type() == QEvent::MouseButtonPress && preview_) {
            const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
            const QRect area(preview_->mapToGlobal(QPoint(0, 0)), preview_->size());
            // Menu and preview have different coordinates, so both are compared through the global
            // point. Where they overlap, the menu gets the press.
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

PhotoContextMenu::PhotoContextMenu(QWidget& grid, PhotoListView& list, PhotoLibrary& library, PhotoCollectionModel& model,
                                   PhotoAssetRequests& requests)
    : grid_(grid), list_(list), library_(library), model_(model), requests_(requests) {
    // The icons are the desktop theme's (none where the desktop has no theme).
    addAction("Copy", "edit-copy", &PhotoContextMenu::copyAction);
    addAction("Share", "document-send", &PhotoContextMenu::shareAction);
    favorite_ = addAction("Favorite", "emblem-favorite", &PhotoContextMenu::toggleFavorite);
    delete_ = addAction("Delete", "edit-delete", &PhotoContextMenu::deleteAction);
    QFont bold = delete_->font();
    bold.setBold(true);
    delete_->setFont(bold);
    // Must follow the addAction calls, since setItem writes to favorite_ and delete_.
    setItem(-1);
    // The actions follow the selection; a menu handed out keeps the item it was opened on.
    connect(&model_, &PhotoCollectionModel::selectedChanged, this, [this](int row) {
        if (!open_) setItem(row);
    });
}

QAction* PhotoContextMenu::addAction(const char* title, const char* icon, void (PhotoContextMenu::*slot)(int)) {
    auto* action = new QAction(QIcon::fromTheme(QString::fromUtf8(icon)), ui::localized(title), this);
    // The untranslated title serves as the object name, so an action can be found in any interface
    // language.
    action->setObjectName(QString::fromUtf8(title));
    // The library may change while the menu is open (its own event loop runs the file watcher's
    // rescans): the action finds its picture by its identity when it fires, and does nothing
    // when the picture has gone.
    connect(action, &QAction::triggered, this, [this, slot] {
        Asset wanted;
        wanted.localIdentifier = item_;
        if (const std::optional<int> now = model_.indexForAsset(wanted)) (this->*slot)(*now);
    });
    // The order of the addAction calls is the order of the menu's entries.
    actions_.push_back(action);
    return action;
}

void PhotoContextMenu::setItem(int row) {
    const std::optional<Asset> asset = model_.assetAtIndex(row);
    // Without an asset the identifier is empty and every action is disabled below.
    item_ = asset ? asset->localIdentifier : std::string();
    favorited_ = model_.favoritedAtIndex(row);
    const char* favorite = favorited_ ? "Unfavorite" : "Favorite";
    favorite_->setText(ui::localized(favorite));
    // The name changes along with the text, so code that looks for "Favorite" finds the action
    // just while it would add the mark.
    favorite_->setObjectName(QString::fromUtf8(favorite));
    favorite_->setVisible(model_.favoriteableAtIndex(row));
    delete_->setVisible(model_.deletableAtIndex(row));
    // Visibility and enabling are separate: hidden actions are left out of the menu, and all of
    // them are disabled when there is no picture.
    for (QAction* action : actions_) action->setEnabled(asset.has_value());
}

// Uses the state read by setItem, which is the one the menu text showed, so the action does what
// its label said even if the mark has changed since.
void PhotoContextMenu::toggleFavorite(int row) { favoriteAction(row, !favorited_); }

// The pager layout has no menu: the grid layout must be current, and the view must be visible
// inside a parent.
bool PhotoContextMenu::contextMenuIsActive() const {
    return grid_.parentWidget() && grid_.isVisible() && model_.photoCollectionLayout == PhotoCollectionLayout::Grid;
}

QImage PhotoContextMenu::imageForIndexPath(int row) const {
    auto asset = model_.assetAtIndex(row);
    if (!asset) return {};
    // The editing picture: upright and capped in size, so a huge file is never decoded whole.
    // The input is our own, not the one of an item being edited.
    std::optional<EditingInput> input = requestEditingInput(library_, *asset);
    if (!input) return {};
    const media::ImageRef image = imageForEditingFromInput(*input);
    // Comes after the picture is made, so the input's temporary files outlast the read.
    clearEditingTemporaryFiles(*input);
    return qImageFromMediaImage(image);
}

void PhotoContextMenu::copyImageToClipboard(const QImage& image) {
    // A null picture leaves the clipboard's present contents alone.
    if (image.isNull()) return;
    auto* data = new QMimeData;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Encoded PNG bytes are offered next to Qt's own image data, for programs that ask for
    // image/png.
    data->setData(QStringLiteral("image/png"), png);
    data->setImageData(image);
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void PhotoContextMenu::copyAction(int row) {
    const QImage image = imageForIndexPath(row);
    if (image.isNull()) return;  // nothing readable: nothing is copied
    copyImageToClipboard(image);
}

void PhotoContextMenu::shareAction(int row) {
    auto asset = model_.assetAtIndex(row);
    if (!asset) return;
    const QImage image = imageForIndexPath(row);
    if (image.isNull()) return;
    // The receiver gets both the capped picture and the path of the file in the library.
    emit shareRequested(image, library_.absolutePath(*asset));
}

void PhotoContextMenu::favoriteAction(int row, bool favorite) {
    std::string error;
    // The model fills `error` when it refuses, and the alert shows that text as the reason;
    // success passes silently.
    if (!model_.favoriteItemAtIndex(row, favorite, &error))
        presentAlert(Alert{ui::localized(favorite ? "The photo could not be made a favourite."
                                                  : "The photo could not be removed from the favourites.")
                               .toStdString(),
                           error,
                           {ui::localized("OK").toStdString()},
                           nullptr});
}

void PhotoContextMenu::deleteAction(int row) {
    std::string error;
    if (!model_.deleteItemAtIndex(row, &error))
        presentAlert(Alert{ui::localized("The photo could not be deleted.").toStdString(),
                           error,
                           {ui::localized("OK").toStdString()},
                           nullptr});
}

QMenu* PhotoContextMenu::contextMenuForIndexPath(int row, QWidget* parent) {
    if (!contextMenuIsActive() || !model_.assetAtIndex(row)) return nullptr;
    // Sets the actions' visibility, so it has to run before the loop that collects them.
    setItem(row);
    auto* menu = new QMenu(parent ? parent : &grid_);
    menu->setObjectName(QStringLiteral("photoContextMenu"));
    // The actions belong to this object and the menu merely lists them, so deleting the menu
    // leaves them usable for the next one.
    for (QAction* action : actions_)
        if (action->isVisible()) menu->addAction(action);
    // From here on a change of selection no longer moves the actions to another picture.
    open_ = menu;
    return menu;
}

// Bounds and picture may arrive in either order, because each setter lays the preview out again.
void ContextMenuPreview::setBounds(const QRect& bounds) {
    bounds_ = bounds;
    layoutForPreview();
}

void ContextMenuPreview::showPicture(const QImage& picture) {
    setImage(picture);
    layoutForPreview();
}

void ContextMenuPreview::layoutForPreview() {
    // Without bounds it stays where its owner put it.
    if (bounds_.isEmpty()) return;
    // With no picture yet the preview fills its bounds and shows its background.
    if (image().isNull()) return setGeometry(bounds_);
    const QRectF fitted =
        ui::imageRectForContentMode(QSizeF(image().size()), QRectF(bounds_), ui::ContentMode::AspectFit);
    // The view shrinks to the fitted picture, so the area that takes a press is the picture
    // itself: one of 1600 by 900 in bounds of 800 by 600 gives 800 by 450.
    setGeometry(fitted.toRect());
}

ContextMenuPreview* PhotoContextMenu::previewingViewForIndexPath(int row, QWidget* parent) {
    if (!contextMenuIsActive() || !list_.rowVisible(row)) return nullptr;
    auto* preview = new ContextMenuPreview(parent);
    preview->setContentMode(ui::ContentMode::AspectFit);
    // The cell's picture is there at once, so the preview need not wait for the larger one.
    preview->showPicture(requests_.cellImage(row));
    // The full-screen picture replaces the cell's once it arrives, when it is wider.
    const QString key = requests_.pageKey(row);
    ThumbnailLoader& loader = requests_.loader();
    auto show = [preview, key, &loader] {
        const QImage page = loader.cached(key);
        // The width test keeps a smaller page from replacing a sharper picture, and a repeated
        // signal for the same page changes nothing.
        if (!page.isNull() && page.width() > preview->image().width()) preview->showPicture(page);
    };
    // Covers a page that is already in the cache.
    show();
    // The preview is the context object, so the connection ends with it and the captured pointer
    // is not used afterwards. Connecting before requestPage means that its signal cannot be
    // missed.
    connect(&loader, &ThumbnailLoader::pictureReady, preview, [show, key](const QString& ready) {
        if (ready == key) show();
    });
    requests_.requestPage(row, grid_.size());
    return preview;
}

void PhotoContextMenu::showContextMenu(const QPoint& pos) {
    const QModelIndex index = list_.indexAt(pos);
    if (!index.isValid() || !contextMenuIsActive()) return;
    const int row = index.row();
    // Sent before the menu is built, so if a listener changes the selection, the setItem call that
    // follows still has the last word.
    emit itemPressed(row);
    QMenu* menu = contextMenuForIndexPath(row, &grid_);
    if (!menu) return;
    // The row was checked while the menu was made, so the asset is present. The identifier is kept
    // because rows can shift while exec runs.
    const std::string identifier = model_.assetAtIndex(row)->localIdentifier;
    // The preview: the picture, larger, over the grid while the menu is open.
    QWidget* top = grid_.window();
    QPointer<ContextMenuPreview> preview = previewingViewForIndexPath(row, top);
    if (preview) {
        preview->setObjectName(QStringLiteral("contextMenuPreview"));
        // Leaves an eighth of the window free on each side: a window of 1200 by 800 gives 900 by
        // 600 at (150, 100).
        const QRect area = top->rect().adjusted(top->width() / 8, top->height() / 8, -top->width() / 8, -top->height() / 8);
        preview->setBounds(area);
        preview->setBackgroundColor(QColor(0, 0, 0, 160));
        preview->show();
        preview->raise();
    }
    // A press on the preview opens the item, as a tap on it would.
    auto* filter = new PreviewPressFilter(menu, preview);
    menu->installEventFilter(filter);
    // Blocks in a nested event loop until the menu closes. The position is relative to the list's
    // viewport, so that is what maps it to the screen.
    menu->exec(list_.viewport()->mapToGlobal(pos));
    // Read before the menu is released, since the filter is its child.
    const bool open = filter->pressed;
    // The QPointer is null if the preview went away during exec, and deleting null does nothing.
    delete preview.data();
    menu->deleteLater();
    if (!open) return;
    Asset wanted;
    wanted.localIdentifier = identifier;
    if (const std::optional<int> now = model_.indexForAsset(wanted)) emit itemOpened(*now);
}

}  // namespace library
