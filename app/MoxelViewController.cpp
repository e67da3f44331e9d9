#include "app/MoxelViewController.h"

#include "app/Background.h"
#include "app/OpenRequests.h"
#include "app/SettingsViewController.h"
#include "app/ShareScreens.h"
#include "app/SplashViewController.h"
#include "foundation/AppSounds.h"
#include "library/Access.h"
#include "library/camera/CameraNavigation.h"
#include "library/camera/CameraSources.h"
#include "library/LibraryPaths.h"
#include "library/PhotoLibrary.h"
#include "library/screens/PhotoCollectionNavigationController.h"
#include "library/screens/PhotoCollectionView.h"
#include "library/screens/PhotoCollectionViewHeader.h"
#include "app/screens/ExamplePresets.h"
#include "platform/sensors/LocationUtility.h"
#include "ui/Alerts.h"
#include "ui/AppAppearance.h"
#include "ui/AnimationUtility.h"
#include "ui/Artwork.h"
#include "ui/ImageView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QVariantAnimation>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace app {

using ui::AppAppearance;

namespace {

QPalette darkPalette(QPalette palette) {
    palette.setColor(QPalette::Window, AppAppearance::defaultBackgroundColor());
    palette.setColor(QPalette::WindowText, AppAppearance::defaultForegroundColor());
    return palette;
}

QPushButton* iconButton(const QImage& image, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(QSize(30, 30));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    button->resize(44, 44);
    return button;
}

// The bar images: a gear for the settings, a camera body for the camera.
QImage barImage(bool camera) {
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = AppAppearance::defaultTintColor();
    p.setPen(QPen(tint, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (camera) {
        p.drawRoundedRect(QRectF(6, 17, 48, 34), 6, 6);
        p.drawEllipse(QPointF(30, 34), 9.5, 9.5);
        p.drawLine(QPointF(21, 17), QPointF(25, 10));
        p.drawLine(QPointF(25, 10), QPointF(35, 10));
        p.drawLine(QPointF(35, 10), QPointF(39, 17));
    } else {
        p.drawEllipse(QPointF(30, 30), 8, 8);
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(30, 30);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, -15), QPointF(0, -22));
            p.restore();
        }
        p.drawEllipse(QPointF(30, 30), 16, 16);
    }
    return image;
}

// A picture of a screen that fades out over the screens below.
class FadingSnapshot : public QWidget {
public:
    FadingSnapshot(QPixmap pixmap, QWidget* parent) : QWidget(parent), pixmap_(std::move(pixmap)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opacity_);
        p.drawPixmap(rect(), pixmap_);
    }

private:
    QPixmap pixmap_;
    double opacity_ = 1;
};

}  // namespace

// ---- the edit screen's stand-in ----

PictureScreen::PictureScreen(QWidget* parent) : ui::Screen(parent) {
    setAutoFillBackground(true);
    setPalette(darkPalette(palette()));
    view_ = new ui::ImageView(this);
    view_->setContentMode(ui::ContentMode::AspectFit);
    back_ = iconButton(ui::Artwork::tinted(ui::Artwork::image(QStringLiteral("backButton"), {60, 60}),
                                           AppAppearance::defaultTintColor()),
                       this);
    back_->setObjectName(QStringLiteral("back"));
    QObject::connect(back_, &QPushButton::clicked, this, [this] {
        foundation::AppSounds::playSound(foundation::Sound::Cancel);
        emit backRequested();
    });
}

void PictureScreen::setPicture(const QImage& image) {
    picture_ = image;
    view_->setImage(image);
}

void PictureScreen::resizeEvent(QResizeEvent*) {
    back_->move(12, 12);
    view_->setGeometry(rect().adjusted(20, 64, -20, -20));
}

// ---- the root screen ----

MoxelViewController::MoxelViewController(MoxelAppSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setAutoFillBackground(true);
    setPalette(darkPalette(palette()));
    setAcceptDrops(true);
    picturesFolder = library::LibraryPaths::forUser().pictures;
    stack_ = new ScreenStack(this);
    library_ = new library::PhotoCollectionNavigationController;
    library_->setObjectName(QStringLiteral("library"));
    picture_ = new PictureScreen(stack_);
    picture_->hide();
    editScreen_ = picture_;
    editLoad_ = [this](const OpenedPicture& opened) { picture_->setPicture(toQImage(*opened.image)); };
    // What a start, a second start, a drop or a pick asks to open: what it hands over lands here.
    requests_ = new OpenRequests(this, picturesFolder);
    connect(requests_, &OpenRequests::pictureReady, this,
            [this](const OpenedPicture& picture, const std::filesystem::path& file) { openPicture(picture, file); });
    connect(requests_, &OpenRequests::cameraRequested, this, [this] { presentCamera(true); });
    connect(requests_, &OpenRequests::actionScheduled, this, [this] {
        stack_->dismissPresented();
        library_->setPhotoCollectionAssetsSavedPhotosGroup();
    });
    // The library's bar: settings on the left, the camera on the right.
    library_->navigationItemBlock = [this](library::NavigationItem& item) {
        auto button = [this](bool camera) {
            QPushButton* b = iconButton(barImage(camera), nullptr);
            b->setObjectName(camera ? QStringLiteral("camera") : QStringLiteral("settings"));
            QObject::connect(b, &QPushButton::clicked, this, [this, b, camera] {
                foundation::AppSounds::playSound(foundation::Sound::Confirm);
                ui::AnimationUtility::animateViewWithBounce(b);
                camera ? presentCamera(true) : presentSettings(true);
            });
            return b;
        };
        item.setLeftItems({button(false)});
        item.setRightItems({button(true)});
    };
    // The header's examples are the photographs that ship with the program (a tile without one
    // stays plain); "photoCollectionExampleThumbnail20.jpg" is the small form of example 20.
    library::setExamplePhotoProvider([](const QString& fileName) {
        QString identifier = fileName;
        identifier.remove(QStringLiteral(".jpg"));
        const bool thumbnail = identifier.contains(QStringLiteral("Thumbnail"));
        identifier.remove(QStringLiteral("Thumbnail"));
        QImage photo = screens::loadExamplePhoto(identifier.toStdString());
        if (thumbnail && !photo.isNull()) photo = photo.scaled(256, 256, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        return photo;
    });
    // A picture of the grid is read like any other; an example goes straight to the edit screen.
    connect(library_, &library::PhotoCollectionNavigationController::pictureSelected, this,
            [this](library::PhotoCollectionView* grid, int row) {
                auto asset = grid->model().assetAtIndex(row);
                if (asset) requests_->pickPicture(grid->library().absolutePath(*asset));
            });
    connect(library_, &library::PhotoCollectionNavigationController::exampleSelected, this,
            [this](library::PhotoCollectionView*, const QImage& image, const QString& name) {
                if (image.isNull()) return;
                if (examplePresetBlock) examplePresetBlock(name);
                foundation::AppSounds::playSound(foundation::Sound::OpenPicture);
                openPicture(OpenedPicture{imageFromQImage(image), nullptr, {}});
            });
    connect(picture_, &PictureScreen::backRequested, this, &MoxelViewController::popEditScreen);
    stack_->setRoot(library_);
    // Access alerts appear over this window; their "Settings" opens the settings screen.
    library::setAlertPresenter([this](const library::Alert& alert) {
        if (alert.buttons.empty()) return;
        ui::Alerts::showAlert(QString::fromStdString(alert.title), QString::fromStdString(alert.message),
                              QString::fromStdString(alert.buttons.front()),
                              [&] {
                                  QStringList others;
                                  for (std::size_t i = 1; i < alert.buttons.size(); ++i)
                                      others << QString::fromStdString(alert.buttons[i]);
                                  return others;
                              }(),
                              alert.buttonPressed, this);
    });
    library::setOpenSettingsHandler([this] { presentSettings(true); });
}

MoxelViewController::~MoxelViewController() {
    library::setAlertPresenter(nullptr);
    library::setOpenSettingsHandler(nullptr);
}

void MoxelViewController::resizeEvent(QResizeEvent*) {
    stack_->setGeometry(rect());
    if (splash_) splash_->setGeometry(rect());
}

void MoxelViewController::start() {
    presentSplash(false);
    QPointer<MoxelViewController> self(this);
    QTimer::singleShot(static_cast<int>(accessRequestDelay * 1000), this, [self] {
        if (!self) return;
        self->requestPhotoAccessForPhotoLibrary([self](double delay) {
            if (!self) return;
            self->presentPhotoLibrary([self, delay] {
                if (!self) return;
                self->readyToDismiss_ = true;
                self->dismissSplash(delay);
            });
        });
    });
}

void MoxelViewController::presentSplash(bool introductionShown) {
    splash_ = new SplashViewController(true, this);
    splash_->setGeometry(rect());
    splash_->show();
    splash_->raise();
    if (!introductionShown) foundation::AppSounds::playSound(foundation::Sound::Launch);
    QPointer<MoxelViewController> self(this);
    splash_->beginAnimating([self](bool) {
        if (!self) return;
        self->shouldFinish_ = true;
        self->dismissSplash();
    });
}

void MoxelViewController::dismissSplash(double delay) {
    // Both events lead here; whichever comes last fades the launch screen, once. A refused
    // picture folder does not hold it up: the library (and its file dialog) comes up anyway.
    if (!splash_ || !readyToDismiss_ || !shouldFinish_ || fading_) return;
    fading_ = true;
    splash_->finishAnimating();
    QPointer<MoxelViewController> self(this);
    QPointer<SplashViewController> splash(splash_);
    QTimer::singleShot(static_cast<int>(delay * 1000), this, [self, splash] {
        if (!self || !splash) return;
        // The launch screen fades as a picture of itself: its own views carry effects of their
        // own, which do not nest.
        auto* snapshot = new FadingSnapshot(splash->grab(), self);
        snapshot->setGeometry(splash->geometry());
        snapshot->show();
        snapshot->raise();
        splash->hide();
        splash->deleteLater();
        auto* fade = new QVariantAnimation(snapshot);
        fade->setDuration(200);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        QObject::connect(fade, &QVariantAnimation::valueChanged, snapshot,
                         [snapshot](const QVariant& value) { snapshot->setOpacity(value.toDouble()); });
        QObject::connect(fade, &QAbstractAnimation::finished, self, [self, snapshot] {
            snapshot->deleteLater();
            if (!self) return;
            self->splash_ = nullptr;
            self->didFinish_ = true;
            self->sayUnreadFiles();
            self->requests_->launchScreenGone();
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void MoxelViewController::requestPhotoAccessForPhotoLibrary(std::function<void(double)> callback) {
    // Listing the folder can block (a network mount, a slow disk): it runs on a thread of its
    // own, and no answer within the time-out counts as refused.
    const std::filesystem::path folder = picturesFolder;
    runWithTimeout<int>(
        this,
        [folder] {
            // A first start on a new account: the picture folder is made, as the library makes it.
            std::error_code error;
            if (!folder.empty() && !std::filesystem::exists(folder, error))
                std::filesystem::create_directories(folder, error);
            return static_cast<int>(library::hasPhotoAccess(folder));
        },
        accessTimeout,
        [this, callback](std::optional<int> level) {
            access_ = level.value_or(library::kAccessDenied);
            if (access_ != library::kAccessAuthorized) {
                library_->setMessage(ui::Localization::string(
                    "The picture folder cannot be read. Open a photo from elsewhere, or "
                    "drop one on this window."));
                library::showPhotoNotAuthorizedPrompt();
            }
            // Unlike a phone, pictures can still come from anywhere: the library comes up either way.
            callback(0);
        });
}

void MoxelViewController::presentPhotoLibrary(std::function<void()> completion) {
    libraryPresented_ = true;
    if (access_ == library::kAccessAuthorized && !library_->library()) {
        std::string error;
        if (!library_->openLibrary(library::LibraryPaths::forUser(picturesFolder), &error)) {
            library_->setMessage(QString::fromStdString(error));
        } else if (library::PhotoLibrary* opened = library_->library()) {
            // Share from the grid's context menu: the share sheet over this screen, for the picture
            // as it is (no album entry: the picture is in the library already).
            connect(library_->photoCollectionView()->contextMenu(), &library::PhotoContextMenu::shareRequested, this,
                    [this](const QImage& image, const std::filesystem::path&) {
                        auto* sheet = new ShareSheet(ShareSheetContext{}, this);
                        sheet->setObjectName(QStringLiteral("libraryShareSheet"));
                        sheet->setCompletionHandler([sheet](const media::ShareReport&) {
                            sheet->hide();
                            sheet->deleteLater();
                        });
                        media::SharedFiles result;
                        result.picture = imageFromQImage(image);
                        sheet->setResult(result, nullptr);
                        sheet->move((width() - sheet->width()) / 2, (height() - sheet->height()) / 2);
                        sheet->show();
                        sheet->raise();
                        sheet->setFocus();
                    });
            // An index that cannot be kept (it cannot be written, something else stands at its
            // place, or the disk fills up while the program runs) is said once, when the library
            // opens or when a scan finds it so; the library works from memory.
            QPointer<MoxelViewController> self(this);
            auto sayIfInMemory = [self, opened] {
                if (!self || self->indexInMemorySaid_ || !opened->index().inMemory()) return;
                self->indexInMemorySaid_ = true;
                ui::Alerts::showAlert(
                    ui::Localization::string("Photo Library"),
                    ui::Localization::string("The library's index cannot be stored, so the pictures are listed "
                                             "afresh each time Quillora starts: %@.")
                        .replace(QStringLiteral("%@"), QString::fromStdString(opened->index().recovery())),
                    ui::Localization::string("Dismiss"), {}, {}, self);
            };
            sayIfInMemory();
            opened->addChangeObserver([sayIfInMemory](const library::LibraryChange&) { sayIfInMemory(); });
            // The files a scan cannot read are said once each, in an alert of the library's.
            connect(library_, &library::PhotoCollectionNavigationController::scanFinished, this, [this, opened] {
                for (const library::LibraryError& error : opened->scanErrors())
                    if (scanErrorsSaid_.insert(error.path).second) unreadFiles_ << QString::fromStdString(error.message);
                sayUnreadFiles();
            });
        }
    }
    if (completion) completion();
}

void MoxelViewController::presentSettings(bool animated) {
    if (!settingsScreen_) {
        settingsScreen_ = new SettingsViewController(settings_, stack_);
        settingsScreen_->hide();
        settingsScreen_->setObjectName(QStringLiteral("settingsScreen"));
        connect(settingsScreen_, &SettingsViewController::dismissRequested, this,
                [this] { stack_->dismiss(settingsScreen_, bounceTransition(true)); });
        settingsScreen_->hasLimitedPhotoAccess = [] { return library::hasLimitedPhotoAccess(); };
        settingsScreen_->applySettingsBlock = [](const MoxelAppSettings& settings) {
            platform::sensors::LocationUtility::sharedInstance().setEnabled(settings.useGeotagging);
        };
    }
    stack_->present(settingsScreen_, animated ? bounceTransition(false) : ScreenStack::Transition());
}

void MoxelViewController::presentCamera(bool animated) {
    if (!cameraScreen_) {
        auto source = cameraSourceProvider ? cameraSourceProvider() : library::defaultCameraSource();
        if (!source) {
            ui::Alerts::showAlert(ui::Localization::string("Camera"),
                                  ui::Localization::string("No camera is available on this system."),
                                  ui::Localization::string("Dismiss"), {}, {}, this);
            return;
        }
        cameraScreen_ = new library::PhotoCameraNavigationController(stack_);
        cameraScreen_->hide();
        cameraScreen_->setStartInFrontFacing(true);
        library::PhotoCameraViewController* camera = cameraScreen_->photoCameraViewController();
        camera->setCameraSource(std::move(source));
        camera->setSettings([this] {
            return library::PhotoCameraViewController::Settings{settings_.saveOriginal, settings_.useGeotagging};
        });
        connect(camera, &library::PhotoCameraViewController::stillSelected, this,
                [this](const media::ImageRef& image, const std::shared_ptr<media::Metadata>&) {
                    if (cameraScreen_ && image) cameraScreen_->setOverlayImage(toQImage(*image), false);
                });
        connect(camera, &library::PhotoCameraViewController::stillConfirmed, this,
                [this](const media::ImageRef& image, const std::shared_ptr<media::Metadata>& metadata) {
                    // The photograph opens in the edit screen over the camera, to which its Back
                    // returns. A photograph taken over the edit screen is a new picture there, as
                    // one from the library, and the camera goes.
                    const bool overEditScreen = stack_->contains(editScreen_);
                    if (!image || overEditScreen) stack_->dismiss(cameraScreen_, bounceTransition(true));
                    if (!image) return;
                    if (overEditScreen && editScreenStartsAnew) editScreenStartsAnew();
                    openPicture(OpenedPicture{image, metadata, {}});
                });
        connect(camera, &library::PhotoCameraViewController::dismissRequested, this,
                [this] { stack_->dismiss(cameraScreen_, bounceTransition(true)); });
    }
    // "Save Original" keeps the camera's own still in the library the grid shows.
    cameraScreen_->photoCameraViewController()->setSaver(library_->saver());
    stack_->present(cameraScreen_, animated ? bounceTransition(false) : ScreenStack::Transition());
}

ScreenStack::Transition MoxelViewController::bounceTransition(bool reverse) {
    auto animator = std::make_shared<ui::BounceAnimationController>();
    animator->reverse = reverse;
    return stack_->animated(animator);
}

ScreenStack::Transition MoxelViewController::editTransition(bool reverse) {
    // The screen under the edit screen: the camera when the edit screen went over it.
    const bool overCamera = cameraScreen_ && stack_->contains(cameraScreen_) &&
                            (reverse ? stack_->top() == editScreen_ : stack_->top() == cameraScreen_);
    if (overCamera) {
        auto animator = std::make_shared<library::CameraEditViewAnimationController>();
        animator->reverse = reverse;
        animator->editScreen = editTransitionScreen;
        animator->camera = cameraScreen_->photoCameraViewController();
        return stack_->animated(animator);
    }
    auto animator = std::make_shared<ui::PhotoEditViewAnimationController>();
    animator->reverse = reverse;
    animator->editScreen = editTransitionScreen;
    // The picture flies from (or back to) its cell when the cell is on screen, else from the
    // middle of the grid: a stand-in in the grid marks the place for the flight's time. A
    // picture opened as a file has the cell of that file, or none when the grid does not hold it.
    library::PhotoCollectionView* grid = library_->photoCollectionView();
    QPointer<ui::ImageView> anchor;
    if (grid) {
        int row = grid->selectedIndexPath();
        if (!editedFile_.empty()) {
            const std::optional<library::Asset> asset = grid->library().assetForFile(editedFile_);
            const std::optional<int> held = asset ? grid->model().indexForAsset(*asset) : std::nullopt;
            row = held.value_or(-1);
        }
        QRect cell = row >= 0 && grid->cellVisible(row) ? grid->cellRect(row) : QRect();
        if (cell.isEmpty()) cell = QRect(grid->rect().center(), QSize(1, 1));
        anchor = new ui::ImageView(grid);
        anchor->setObjectName(QStringLiteral("libraryFlightAnchor"));
        anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
        anchor->setContentMode(grid->contentModeForLayout(grid->photoCollectionLayout()));
        anchor->setGeometry(cell);
        anchor->show();
        animator->librarySelectedImageView = anchor.data();
    }
    ScreenStack::Transition flight = stack_->animated(animator);
    return [flight, anchor](std::function<void()> done) {
        flight([anchor, done] {
            delete anchor.data();
            done();
        });
    };
}

void MoxelViewController::sayUnreadFiles() {
    // An alert over the launch screen would hold its fade: the files wait for it to go.
    if (!didFinish_ || unreadFiles_.isEmpty()) return;
    const QStringList unread = std::move(unreadFiles_);
    unreadFiles_.clear();
    // Not a photo the user opened: the library's own reading of its folder.
    ui::Alerts::showAlert(ui::Localization::string("Photo Library"),
                          ui::Localization::string("These files of the picture folder cannot be read:") +
                              QLatin1Char('\n') + refusedFilesMessage(unread),
                          ui::Localization::string("Dismiss"), {}, {}, this);
}

void MoxelViewController::openPicture(const OpenedPicture& picture) { openPicture(picture, {}); }

void MoxelViewController::openPicture(const OpenedPicture& picture, const std::filesystem::path& file) {
    if (!picture.ok()) return;
    // With the edit screen on top the picture replaces the one being edited, as a picture dropped
    // on it does: the look, the animation and the wave stay.
    if (editLoad_) editLoad_(picture);
    std::error_code ec;
    editedFile_ = file.empty() ? file : std::filesystem::absolute(file, ec).lexically_normal();
    if (!stack_->contains(editScreen_)) stack_->push(editScreen_, editTransition(false));
}

void MoxelViewController::setEditScreen(ui::Screen* screen, std::function<void(const OpenedPicture&)> load) {
    if (!screen || stack_->contains(screen)) return;
    if (screen->parentWidget() != stack_) screen->setParent(stack_);
    screen->hide();
    editScreen_ = screen;
    editLoad_ = std::move(load);
}

bool MoxelViewController::isEditScreenOnTop() const { return stack_->topPushed() == editScreen_; }

void MoxelViewController::popEditScreen() {
    if (stack_->top() == editScreen_) stack_->navigateBack(editTransition(true));
}

void MoxelViewController::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MoxelViewController::dropEvent(QDropEvent* event) {
    // A picture dropped on the edit screen replaces the one being edited there.
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(localFileBytes(url).toStdString());
    if (files.empty()) return;
    event->acceptProposedAction();
    requests_->pickFirstOf(std::move(files));
}

}  // namespace app
