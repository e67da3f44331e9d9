/*
 * Puts a navigation bar over the photo grid, slides the album list over that grid, and keeps the
 * library in step with the disk. The constructor builds only the bar and a message; `openLibrary`
 * adds the grid and the albums and starts the first scan. Scans go round a loop:
 * `scanInBackground` begins a reading on the main thread, a worker reads the folders, and
 * `scanRead` takes the result back on the main thread and starts another round if one was asked
 * for. The album list counts as shown exactly while it has a parent, and several methods test
 * that.
 */
#include "library/screens/PhotoCollectionNavigationController.h"

#include "foundation/AppSounds.h"
#include "platform/process/Starts.h"
#include "platform/qt/HandOff.h"
#include "library/screens/PhotoCollectionView.h"
#include "library/screens/PhotoGroupCollectionView.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/ImageView.h"
#include "ui/KeyboardControls.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSocketNotifier>

#include <cmath>

namespace library {

namespace {

constexpr int kBarHeight = 44;

// The title: the album's name with a chevron on its right that turns while the album list is up.
class TitleButton : public QPushButton {
public:
    explicit TitleButton(QWidget* parent) : QPushButton(parent) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(ui::AppAppearance::defaultLocalizedTitleFont());
    }
    double angle = 0;  // radians
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // The 32 points beyond the text leave room for the chevron. Painting shortens the name
        // only beyond the width less 30, so at this width it fits whole.
        return QSize(metrics.horizontalAdvance(text()) + 32, kBarHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (text().isEmpty()) return;  // no album yet: no title to open the albums from
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = ui::AppAppearance::defaultTitleColor();
        p.setPen(colour);
        p.setFont(font());
        const QFontMetrics metrics(font());
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - 30));
        const int textWidth = metrics.horizontalAdvance(shown);
        // Centres the text together with 26 points for the chevron. With a width of 132 and a text
        // of 100, x is 3 and the chevron's middle lies at 115.5.
        const int x = (width() - textWidth - 26) / 2;
        p.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        // The chevron, its image inset 2.5 points towards the text.
        p.translate(x + textWidth + 2.5 + 10, height() / 2.0 + 1);
        // `QPainter` turns in degrees. The chevron is drawn around the moved origin, so it turns
        // about its own middle; at angle 0 it points down.
        p.rotate(angle * 180 / M_PI);
        QPainterPath chevron;
        chevron.moveTo(-6, -3);
        chevron.lineTo(0, 3);
        chevron.lineTo(6, -3);
        p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(chevron);
    }
};

// The parent may be null, as for Cancel; the bar's layout then adopts the button when it is added.
QPushButton* barButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ui::AppAppearance::defaultButtonFont());
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; padding: 0 10px; }"));
    return button;
}

}  // namespace

PhotoCollectionNavigationController::PhotoCollectionNavigationController(QWidget* parent) : ui::Screen(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::AppAppearance::defaultPhotoCollectionBackgroundColor());
    setPalette(palette);

    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("navigationBar"));
    bar_->setAutoFillBackground(true);
    QPalette barPalette = bar_->palette();
    barPalette.setColor(QPalette::Window, ui::AppAppearance::defaultBackgroundColor());
    bar_->setPalette(barPalette);
    auto* left = new QWidget(bar_);
    left->setObjectName(QStringLiteral("leftItems"));
    // The layout is installed on its container, so `parentWidget()` later leads back to the
    // container that has to be placed.
    leftItems_ = new QHBoxLayout(left);
    leftItems_->setContentsMargins(4, 0, 4, 0);
    auto* right = new QWidget(bar_);
    right->setObjectName(QStringLiteral("rightItems"));
    rightItems_ = new QHBoxLayout(right);
    rightItems_->setContentsMargins(4, 0, 4, 0);
    title_ = new TitleButton(bar_);
    title_->setObjectName(QStringLiteral("titleButton"));
    connect(title_, &QPushButton::clicked, this, [this] { titleViewTapped(); });
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("body"));
    // Until the library is open (or when it cannot be), the body says why there is no grid.
    placeholder_ = new QLabel(body_);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    placeholder_->setFont(ui::AppAppearance::defaultFontOfSize(17));
    QPalette faded = placeholder_->palette();
    faded.setColor(QPalette::WindowText, ui::AppAppearance::defaultNeutralColor());
    placeholder_->setPalette(faded);
}

PhotoCollectionNavigationController::~PhotoCollectionNavigationController() {
    // A reading under way stops at its next file; nothing it read is written.
    *stopScan_ = true;
    // The reading thread uses `this` to post its result, so it must have ended before any member
    // goes. This waits until the reader notices the stop flag.
    if (scanThread_.joinable()) scanThread_.join();
    // The views hold the library: they go first.
    if (library_) library_->removeChangeObserver(observer_);
    // Deleted by hand because the list has no parent while it is hidden. It goes before the grid,
    // whose loader it was given and whose child it is while shown.
    delete groups_;
    delete grid_;
    // Goes while the library that supplied its descriptor still exists.
    delete notifier_;
}

bool PhotoCollectionNavigationController::openLibrary(const LibraryPaths& paths, std::string* error) {
    // A second call changes nothing and does not look at `paths`.
    if (library_) return true;
    auto library = PhotoLibrary::open(paths, error, false);
    // A failure leaves the members untouched, so the call can be repeated.
    if (!library) return false;
    library_ = std::move(library);
    saver_ = std::make_unique<AssetSaver>(*library_, [] { return SaveSettings{}; });
    // Files added, changed or removed on disk reach the grid while it is shown.
    if (library_->startWatching(false) && library_->notificationDescriptor() >= 0) {
        notifier_ = new QSocketNotifier(library_->notificationDescriptor(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            // A wake-up of the descriptor alone is not enough; a scan starts only when the library
            // reports something to act on.
            if (library_->takeNotifications(0)) scanInBackground(true);
        });
    }

    // The album list: a choice shows that album's pictures without selecting one.
    grid_ = new PhotoCollectionView(*library_, *saver_, body_);
    // Made without a parent, which is what marks it as not shown.
    groups_ = new PhotoGroupCollectionView(*library_, grid_->loader(), nullptr);
    groups_->setObjectName(QStringLiteral("albums"));
    groups_->selectedBlock = [this](const AssetCollection& collection) {
        foundation::AppSounds::playSound(foundation::Sound::Confirm);
        // The grid changes its album before the list is dismissed, because dismissing takes the
        // new title from the grid.
        grid_->setPhotoCollectionAssetsGroup(collection, false);
        dismissPhotoGroupCollectionView();
    };
    grid_->selectedBlock = [this](int row) {
        emit pictureSelected(grid_, row);
    };
    grid_->headerSelectedBlock = [this](QWidget*, const QImage& image, const QString& name) {
        emit exampleSelected(grid_, image, name);
    };
    grid_->setPhotoCollectionAssetsSavedPhotosGroup();
    // A message set before the grid existed went only to the placeholder, so it is handed on now.
    if (!message_.isEmpty()) grid_->setEmptyMessage(message_);
    placeholder_->hide();
    grid_->show();
    observer_ = library_->addChangeObserver([this](const LibraryChange&) { libraryDidChange(); });
    layoutChildren();
    refreshTitle();
    // "No Photos" waits for the first scan to find none.
    grid_->setFirstScanRunning(true);
    scanInBackground(false);
    return true;
}

// Runs at most one reading at a time. Requests made meanwhile merge into a single further scan,
// which counts as following notifications if any of them did: false, true, false during one
// reading leads to one more scan with true.
void PhotoCollectionNavigationController::scanInBackground(bool afterNotifications) {
    if (scanning_) {
        scanAgain_ = true;
        scanAgainAfterNotifications_ = scanAgainAfterNotifications_ || afterNotifications;
        return;
    }
    std::shared_ptr<ScanReading> reading = library_->beginScan(afterNotifications);
    if (!reading) {
        grid_->setFirstScanRunning(false);
        emit scanFinished();  // the damaged index is in the scan's errors
        return;
    }
    scanning_ = true;
    // A finished thread stays joinable until it is joined, and the member is about to take the new
    // one.
    if (scanThread_.joinable()) scanThread_.join();  // the last reading has handed its result over
    // The controller outlives the thread (its destructor stops and joins it); the result is
    // dropped when the controller is gone before the main thread takes it.
    const auto scan = [this, reading, stop = stopScan_, read = readFolders] {
        read(*reading, stop.get());
        // Nothing is posted after a stop, since the destructor is then waiting in `join`.
        if (*stop) return;
        // The worker touches only the reading and the stop flag; the library and the grid are
        // updated back on the main thread.
        platform::qt::postTo(this, [this, reading] { scanRead(reading); });
    };
    scanThread_ = platform::startThread("the library scan's thread", scan);
    // No thread for it: the folders are read here, the result still taken from the event loop.
    if (!scanThread_.joinable()) scan();
}

void PhotoCollectionNavigationController::scanRead(const std::shared_ptr<ScanReading>& reading) {
    // Cleared before anything else, or the follow-up scan below would only be noted for later and
    // never start.
    scanning_ = false;
    bool again = false;
    library_->finishScan(*reading, &again);
    grid_->setFirstScanRunning(false);
    emit scanFinished();
    // Either the library wants another pass or a request came in during the reading. The flags are
    // copied and reset before the call, which may set them again.
    if (again || scanAgain_) {
        const bool afterNotifications = scanAgainAfterNotifications_;
        scanAgain_ = scanAgainAfterNotifications_ = false;
        scanInBackground(afterNotifications);
    }
}

void PhotoCollectionNavigationController::libraryDidChange() {
    // An album whose folder has gone: back to the whole library rather than an empty stale album.
    const auto& group = grid_->model().assetsGroup();
    // Only a real album can lose its folder; other groups stay as they are.
    if (!group || group->type != CollectionType::Album) return;
    for (const AssetCollection& album : library_->albums())
        if (album == *group) return;
    // Going through the controller's own method also closes an open album list and refreshes the
    // title.
    setPhotoCollectionAssetsSavedPhotosGroup();
}

// The text is kept as well as shown, because it may arrive before `openLibrary` has made the grid.
void PhotoCollectionNavigationController::setMessage(const QString& text) {
    message_ = text;
    placeholder_->setText(text);
    if (grid_) grid_->setEmptyMessage(text);
    update();
}

void PhotoCollectionNavigationController::resizeEvent(QResizeEvent*) { layoutChildren(); }

void PhotoCollectionNavigationController::layoutChildren() {
    bar_->setGeometry(0, 0, width(), kBarHeight);
    QWidget* left = leftItems_->parentWidget();
    QWidget* right = rightItems_->parentWidget();
    // Both sides get the width of the wider one, so the title stays centred in the whole bar.
    // Items of 40 and 80 in a bar of 320 leave the title at most 160.
    const int side = std::max(left->sizeHint().width(), right->sizeHint().width());
    left->setGeometry(0, 0, side, kBarHeight);
    right->setGeometry(width() - side, 0, side, kBarHeight);
    const int titleWidth = std::min(title_->sizeHint().width(), std::max(0, width() - 2 * side));
    title_->setGeometry((width() - titleWidth) / 2, 0, titleWidth, kBarHeight);
    body_->setGeometry(0, kBarHeight, width(), height() - kBarHeight);
    placeholder_->setGeometry(body_->rect().adjusted(24, 0, -24, 0));
    if (grid_) grid_->setGeometry(body_->rect());
    // The list is a child of the grid while shown, so it is placed in the grid's coordinates;
    // without a parent it is left alone.
    if (groups_ && groups_->parentWidget()) groups_->setGeometry(grid_->rect());
}

void PhotoCollectionNavigationController::viewWillAppear() {
    refreshNavigationItems();
    refreshTitle();
}

void PhotoCollectionNavigationController::refreshNavigationItems() {
    // An item already deleted elsewhere reads as null here, and deleting null does nothing.
    // Deleting a widget also takes it out of its layout.
    for (auto& item : items_) delete item.data();
    items_.clear();
    NavigationItem item;
    // The bar takes over the widgets this callback supplies and deletes them at the next refresh,
    // so it must supply new ones each time.
    if (navigationItemBlock) navigationItemBlock(item);
    if (showsCancel) {
        QPushButton* cancel = barButton(ui::localized("Cancel"), nullptr);
        connect(cancel, &QPushButton::clicked, this, &PhotoCollectionNavigationController::dismissRequested);
        // Added after the callback's items, so Cancel stands at the far right.
        item.right.push_back(cancel);
    }
    for (QWidget* w : item.left) {
        leftItems_->addWidget(w);
        w->show();
        items_.emplace_back(w);
    }
    for (QWidget* w : item.right) {
        rightItems_->addWidget(w);
        // A widget added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        w->show();
        items_.emplace_back(w);
    }
    leftItems_->parentWidget()->adjustSize();
    rightItems_->parentWidget()->adjustSize();
    layoutChildren();
}

void PhotoCollectionNavigationController::setTitle(const QString& title) {
    if (title_->text() == title) return;
    title_->setText(ui::AppAppearance::defaultLocalizedTitleString(title));
    // The button's width depends on its text, so the bar is laid out anew.
    layoutChildren();
    title_->update();
}

QString PhotoCollectionNavigationController::title() const { return title_->text(); }

void PhotoCollectionNavigationController::refreshTitle() {
    if (!grid_) return;
    setTitle(grid_->assetGroupName());
    // Runs at every refresh of the title, after a change of album as well as when the screen
    // appears.
    if (appearBlock) appearBlock(grid_);
}

bool PhotoCollectionNavigationController::photoGroupCollectionViewShown() const {
    return groups_ && groups_->parentWidget() != nullptr;
}

void PhotoCollectionNavigationController::titleViewTapped() {
    if (!groups_) return;
    if (photoGroupCollectionViewShown()) {
        foundation::AppSounds::playSound(foundation::Sound::Cancel);
        dismissPhotoGroupCollectionView();
    } else {
        foundation::AppSounds::playSound(foundation::Sound::Confirm);
        presentPhotoGroupCollectionView();
    }
}

void PhotoCollectionNavigationController::presentPhotoGroupCollectionView() {
    if (!groups_ || photoGroupCollectionViewShown()) return;
    setTitle(ui::localized("Albums"));
    // Giving the list its parent makes it count as shown, and also hides it in Qt's terms, hence
    // the `show` below.
    groups_->setParent(grid_);
    const QRect frame = grid_->rect();
    // Starts one full height below the grid. The animation lifts it: with a height of 600, a
    // quarter of the way leaves it at 450.
    groups_->setGeometry(frame.translated(0, frame.height()));
    groups_->show();
    groups_->raise();
    // The keyboard goes on in the album list (the grid under it is covered).
    if (isAncestorOf(QApplication::focusWidget())) groups_->setFocus(Qt::OtherFocusReason);
    QPointer<PhotoGroupCollectionView> list(groups_);
    // The constructor creates `title_` as a `TitleButton`, which makes the cast valid.
    auto* title = static_cast<TitleButton*>(title_);
    ui::ViewAnimation::run(this, 0.2, [list, frame, title](double t) {
        if (list) list->move(0, static_cast<int>(std::lround(frame.height() * (1 - t))));
        // Just under half a turn, so that the chevron turns the same way both times.
        title->angle = 3.14158265359 * t;
        title->update();
    });
}

void PhotoCollectionNavigationController::dismissPhotoGroupCollectionView() {
    if (!photoGroupCollectionViewShown()) return;
    // Puts the album's name back in place of "Albums" as soon as the list starts to leave.
    refreshTitle();
    QPointer<PhotoGroupCollectionView> list(groups_);
    auto* title = static_cast<TitleButton*>(title_);
    const int height = grid_->height();
    // Turning back starts from the present angle, so a list dismissed while still opening does not
    // make the chevron jump.
    const double from = title->angle;
    // The keyboard goes back to the grid the list covered.
    const bool listFocused = groups_->isAncestorOf(QApplication::focusWidget());
    // Done before the list is detached and hidden, while the focus can still be found inside it.
    if (listFocused) grid_->collectionView()->setFocus(Qt::OtherFocusReason);
    // The list counts as hidden from now on: a second tap while it slides away opens it again.
    groups_->setParent(nullptr);
    groups_->hide();
    // The real list is already detached, so a picture of it slides away instead. The widget behind
    // the picture is filled with the list's own colours.
    auto* slide = new QWidget(grid_);
    slide->setAutoFillBackground(true);
    slide->setPalette(groups_->palette());
    slide->setGeometry(grid_->rect());
    QPointer<QWidget> picture(slide);
    const QPixmap shot = groups_->grab(QRect(QPoint(0, 0), grid_->size()));
    // A child of the sliding widget, so it is deleted along with it.
    auto* label = new ui::ImageView(shot.toImage(), slide);
    label->setGeometry(slide->rect());
    slide->show();
    slide->raise();
    ui::ViewAnimation::run(
        this, 0.2,
        [picture, height, title, from](double t) {
            if (picture) picture->move(0, static_cast<int>(std::lround(height * t)));
            title->angle = from * (1 - t);
            title->update();
        },
        [picture](bool) { delete picture.data(); });
}

void PhotoCollectionNavigationController::setPhotoCollectionAssetsSavedPhotosGroup() {
    if (!grid_) return;
    grid_->setPhotoCollectionAssetsSavedPhotosGroup();
    // Dismissing the list refreshes the title itself, so each path does it once.
    if (photoGroupCollectionViewShown())
        dismissPhotoGroupCollectionView();
    else
        refreshTitle();
}

void PhotoCollectionNavigationController::keyPressEvent(QKeyEvent* event) {
    // Esc closes the album list, as the title does.
    if (event->key() == Qt::Key_Escape && photoGroupCollectionViewShown()) {
        // Goes the same way as a tap on the title, with its sound; with the list closed, Esc is
        // left to the base class.
        titleViewTapped();
        return;
    }
    ui::Screen::keyPressEvent(event);
}

}  // namespace library
