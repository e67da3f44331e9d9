#include "app/MoxelViewController.h"

#include "app/Background.h"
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
#include "media/PictureTypes.h"
#include "app/screens/ExamplePresets.h"
#include "platform/sensors/LocationUtility.h"
#include "ui/ActivityView.h"
#include "ui/Alerts.h"
#include "ui/AppAppearance.h"
#include "ui/AnimationUtility.h"
#include "ui/Artwork.h"
#include "ui/ImageView.h"

#include <QApplication>
#include <QFile>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iterator>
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
                if (asset) pickPicture(grid->library().absolutePath(*asset));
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
            self->waitingWhat_.clear();
            self->sayUnreadFiles();
            if (self->deferred_) {
                auto block = std::move(self->deferred_);
                self->deferred_ = nullptr;
                block();
            }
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



void MoxelViewController::dismissApplicationControllersAndExecuteBlock(std::function<void()> block) {
    replaceWaitingAction(std::move(block), {}, false);
}

void MoxelViewController::replaceWaitingAction(std::function<void()> block, const QString& what, bool files) {
    // A start's pictures and a shortcut or URL replace one another as any two actions do. A
    // picture that gives way is said at once; an action that gives way to pictures waits with
    // them, for a picture that cannot be opened changes nothing: it is carried out when none of
    // them opens, and said to have given way when one does (pictures giving way to pictures are
    // not said: the last opens).
    const bool filesReplaced = !filesWaiting_.empty();
    std::function<void()>& slot = didFinish_ ? waiting_ : deferred_;
    if (files) {
        if (!filesReplaced) {
            filesWaitingAction_.replaced = std::move(slot);
            filesWaitingAction_.replacedWhat = waitingWhat_;
        }
    } else {
        QStringList lines = std::exchange(filesWaitingAction_.lines, {});
        if (filesReplaced && !what.isEmpty()) {
            QString said = ui::Localization::string("%1 was not opened: %2, named after it, goes instead.")
                               .arg(displayPath(filesWaiting_.back()), what);
            said[0] = said[0].toUpper();
            std::fprintf(stderr, "quillora: %s\n", said.toLocal8Bit().constData());
            lines << said;
        }
        filesWaitingAction_ = {};
        showRefusedFiles(lines);
    }
    filesWaiting_.clear();
    waitingWhat_ = files ? QString() : what;
    if (!didFinish_) {
        deferred_ = std::move(block);  // only the latest waits
        return;
    }
    // Once the launch screen has gone, too, only the latest waits: the actions that arrive within
    // the 0.2 s (every picture a later start names) replace one another, so a start naming a
    // thousand pictures opens its last and holds no more than that one meanwhile.
    waiting_ = std::move(block);
    if (waitingScheduled_) return;
    waitingScheduled_ = true;
    stack_->dismissPresented();
    library_->setPhotoCollectionAssetsSavedPhotosGroup();
    QPointer<MoxelViewController> self(this);
    QTimer::singleShot(200, this, [self] {
        if (!self) return;
        self->waitingScheduled_ = false;
        self->waitingWhat_.clear();
        auto block = std::move(self->waiting_);
        self->waiting_ = nullptr;
        if (block) block();
    });
}

bool MoxelViewController::performShortcut(const QString& type) {
    replaceWaitingAction(
        [this, type] {
            if (type == kShortcutTakePhoto) presentCamera(true);
            // "Load Photo": the library is showing the user's pictures already.
        },
        ui::Localization::string("the shortcut \"%1\"").arg(type), false);
    return true;
}

bool MoxelViewController::openUrl(const QUrl& url) {
    if (url.isEmpty()) return false;
    if (url.isLocalFile()) return openFile(localFileBytes(url).toStdString());
    if (url.scheme().compare(kUrlScheme, Qt::CaseInsensitive) == 0) {
        // The newest picture opens; an empty or unreadable folder opens nothing.
        replaceWaitingAction(
            [this] {
                const std::filesystem::path newest = newestPicture();
                if (!newest.empty()) pickPicture(newest);
            },
            ui::Localization::string("the URL %1").arg(url.toDisplayString()), false);
        return false;
    }
    return false;
}

bool MoxelViewController::openFile(const std::filesystem::path& path) {
    // What is told without decoding the picture answers at once; the picture is read on a worker
    // when its turn comes.
    const QString problem = pictureFileProblem(path);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "quillora: %s\n", problem.toLocal8Bit().constData());
        showRefusedFiles({problem});
        return false;
    }
    waitFile(path);
    return true;
}

void MoxelViewController::waitFile(const std::filesystem::path& path) {
    // Only the path is kept while the action waits; the action, once it runs, opens the last of
    // the waiting files that opens (one that cannot be opened changes nothing).
    if (filesWaiting_.empty()) {
        replaceWaitingAction(
            [this] {
                FilesAction action = std::exchange(filesWaitingAction_, {});
                action.files = std::exchange(filesWaiting_, {});
                openLastOf(std::move(action));
            },
            displayPath(path), true);
    }
    filesWaiting_.push_back(path);
}

void MoxelViewController::FilesAction::takeOver(FilesAction later) {
    files.insert(files.end(), std::make_move_iterator(later.files.begin()), std::make_move_iterator(later.files.end()));
    lines << later.lines;
    if (later.replaced) {
        replaced = std::move(later.replaced);
        replacedWhat = later.replacedWhat;
    }
}

namespace {

// What reading a start's files on a worker found: the picture that opens (none when none does),
// its file, and why the others that could be told cannot be opened, in the files' order.
struct StartFiles {
    OpenedPicture picture;
    std::filesystem::path file;
    QStringList refused;
};

StartFiles readStartFiles(const std::vector<std::filesystem::path>& files,
                          const std::function<OpenedPicture(const std::filesystem::path&)>& read) {
    StartFiles result;
    std::vector<QString> refused(files.size());
    std::size_t opened = 0;  // none opens: every one was decoded
    // The last that opens is decoded; those after it that could not be are refused...
    for (std::size_t i = files.size(); i-- > 0;) {
        OpenedPicture picture = read(files[i]);
        if (picture.ok()) {
            result.picture = std::move(picture);
            result.file = files[i];
            opened = i;
            break;
        }
        refused[i] = picture.error;
    }
    // ...and those before it are only looked at.
    for (std::size_t i = 0; i < opened; ++i) refused[i] = pictureFileProblem(files[i]);
    for (const QString& reason : refused)
        if (!reason.isEmpty()) result.refused << reason;
    return result;
}

}  // namespace

void MoxelViewController::openLastOf(FilesAction action) {
    if (action.files.empty()) {
        showRefusedFiles(action.lines);
        if (action.replaced) action.replaced();
        return;
    }
    if (openingFiles_) {
        // The files that come while others are read wait for them, and then open over them.
        if (nextFiles_) nextFiles_->takeOver(std::move(action));
        else nextFiles_ = std::move(action);
        return;
    }
    openingFiles_ = true;
    ui::MoxelActivityView::beginAnimateActivityViewInView(this);
    auto pending = std::make_shared<FilesAction>(std::move(action));
    runWithTimeout<StartFiles>(
        this, [files = pending->files, read = pictureReader] { return readStartFiles(files, read); }, pickTimeout,
        [this, pending](std::optional<StartFiles> read) {
            openingFiles_ = false;
            ui::MoxelActivityView::finishAnimateActivityView();
            // What the starts said and what the reading found, in one alert.
            QStringList lines = pending->lines;
            const QStringList refused =
                read ? read->refused : QStringList{ui::Localization::string("The photo took too long to read.")};
            for (const QString& reason : refused) std::fprintf(stderr, "quillora: %s\n", reason.toLocal8Bit().constData());
            lines << refused;
            const bool opens = read && read->picture.ok();
            if (opens && !pending->replacedWhat.isEmpty()) {
                QString said = ui::Localization::string("%1 was not carried out: %2, named after it, opens instead.")
                                   .arg(pending->replacedWhat, displayPath(read->file));
                said[0] = said[0].toUpper();
                std::fprintf(stderr, "quillora: %s\n", said.toLocal8Bit().constData());
                lines << said;
            }
            showRefusedFiles(lines);
            if (opens) openPicture(read->picture, read->file);
            else if (pending->replaced) pending->replaced();
            if (nextFiles_) {
                FilesAction next = std::move(*nextFiles_);
                nextFiles_.reset();
                openLastOf(std::move(next));
            }
        });
}

QString refusedFilesMessage(const QStringList& refused, int shown) {
    shown = std::max(shown, 1);
    // One name more than the bound is shown rather than "and 1 more".
    if (refused.size() <= shown + 1) return refused.join(QLatin1Char('\n'));
    return refused.mid(0, shown).join(QLatin1Char('\n')) + QLatin1Char('\n') +
           ui::Localization::string("and %1 more").arg(refused.size() - shown);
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

void MoxelViewController::showRefusedFiles(const QStringList& refused) {
    if (refused.isEmpty()) return;
    // What one start's requests refuse is said in one alert.
    if (collectingRefused_) {
        collected_ << refused;
        return;
    }
    ui::Alerts::showAlert(ui::Localization::string("Open Photo"), refusedFilesMessage(refused),
                          ui::Localization::string("Dismiss"), {}, {}, this);
}

void MoxelViewController::handleRequests(const std::vector<LaunchRequest>& requests) {
    if (QWidget* top = window()) {
        top->show();
        top->raise();
        top->activateWindow();
    }
    // The files are kept as their paths while they arrive; the one that opens is read on a
    // worker once its action runs, and those refused are said then, in one alert.
    collectingRefused_ = true;
    for (const LaunchRequest& request : requests) {
        switch (request.kind) {
            case LaunchRequest::Kind::File: waitFile(request.file()); break;
            case LaunchRequest::Kind::Url: {
                // A file URL waits as its path does; nothing of the file is read here.
                const QUrl url(QString::fromUtf8(request.value));
                if (url.isLocalFile()) waitFile(localFileBytes(url).toStdString());
                else openUrl(url);
                break;
            }
            case LaunchRequest::Kind::Shortcut: performShortcut(QString::fromUtf8(request.value)); break;
        }
    }
    collectingRefused_ = false;
    // A start whose files wait says what it has to say with what their reading finds.
    if (!filesWaiting_.empty()) filesWaitingAction_.lines << std::exchange(collected_, {});
    else showRefusedFiles(std::exchange(collected_, {}));
}

std::filesystem::path MoxelViewController::newestPicture() const {
    // Names are taken as their bytes; hidden files and folders are skipped.
    namespace fs = std::filesystem;
    fs::path newest;
    fs::file_time_type newestTime;
    std::error_code ec;
    fs::recursive_directory_iterator it(picturesFolder, fs::directory_options::skip_permission_denied, ec);
    int visited = 0;
    for (; !ec && it != fs::recursive_directory_iterator() && visited++ < 20000; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code entryError;
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.')) {
            if (entry.is_directory(entryError)) it.disable_recursion_pending();
            continue;
        }
        if (!entry.is_regular_file(entryError) || !media::isOpenedPictureName(entry.path()))
            continue;
        const fs::file_time_type time = entry.last_write_time(entryError);
        if (entryError) continue;
        if (newest.empty() || time > newestTime) {
            newest = entry.path();
            newestTime = time;
        }
    }
    return newest;
}

void MoxelViewController::pickPicture(const std::filesystem::path& path) {
    if (picking_) return;
    picking_ = true;
    ui::MoxelActivityView::beginAnimateActivityViewInView(this);
    // Reading the picture and its metadata may block: it has its own thread and a time-out, after
    // which the screen takes input again.
    runWithTimeout<OpenedPicture>(
        this, [path, read = pictureReader] { return read(path); }, pickTimeout,
        [this, path](std::optional<OpenedPicture> opened) {
            picking_ = false;
            ui::MoxelActivityView::finishAnimateActivityView();
            if (!opened || !opened->ok()) {
                ui::Alerts::showAlert(
                    ui::Localization::string("Open Photo"),
                    opened ? opened->error : ui::Localization::string("The photo took too long to read."),
                    ui::Localization::string("Dismiss"), {}, {}, this);
                return;
            }
            openPicked(*opened, path);
        });
}

namespace {

// What reading a drop's files found: its first picture that opens (none when none does), its
// file, why those before it cannot be opened, and the files after it, which are not read.
struct DroppedFiles {
    OpenedPicture picture;
    std::filesystem::path file;
    QStringList refused;
    std::vector<std::filesystem::path> after;
};

DroppedFiles readDroppedFiles(const std::vector<std::filesystem::path>& files,
                              const std::function<OpenedPicture(const std::filesystem::path&)>& read) {
    DroppedFiles result;
    for (std::size_t i = 0; i < files.size(); ++i) {
        OpenedPicture picture = read(files[i]);
        if (!picture.ok()) {
            result.refused << picture.error;
            continue;
        }
        result.picture = std::move(picture);
        result.file = files[i];
        result.after.assign(files.begin() + static_cast<std::ptrdiff_t>(i) + 1, files.end());
        break;
    }
    return result;
}

}  // namespace

QString droppedFilesNotOpenedMessage(const std::vector<std::filesystem::path>& files, int shown) {
    if (files.empty()) return {};
    shown = std::max(shown, 1);
    const int count = static_cast<int>(files.size());
    // One name more than the bound is shown rather than "and 1 more".
    const int named = count <= shown + 1 ? count : shown;
    QStringList names;
    for (int i = 0; i < named; ++i) names << displayPath(files[static_cast<std::size_t>(i)].filename());
    QString list = names.join(QStringLiteral(", "));
    if (named < count) list += QLatin1Char(' ') + ui::Localization::string("and %1 more").arg(count - named);
    const QString line = count == 1 ? ui::Localization::string("A drop opens its first picture only: %1 was not opened.")
                                    : ui::Localization::string("A drop opens its first picture only: %1 other files "
                                                               "were not opened (%2).");
    return count == 1 ? line.arg(list) : line.arg(count).arg(list);
}

void MoxelViewController::pickFirstOf(std::vector<std::filesystem::path> files) {
    if (files.empty()) return;
    if (files.size() == 1) return pickPicture(files.front());
    if (picking_) return;
    picking_ = true;
    ui::MoxelActivityView::beginAnimateActivityViewInView(this);
    runWithTimeout<DroppedFiles>(
        this, [files = std::move(files), read = pictureReader] { return readDroppedFiles(files, read); }, pickTimeout,
        [this](std::optional<DroppedFiles> read) {
            picking_ = false;
            ui::MoxelActivityView::finishAnimateActivityView();
            QStringList lines =
                read ? read->refused : QStringList{ui::Localization::string("The photos took too long to read.")};
            if (read && read->picture.ok() && !read->after.empty())
                lines << droppedFilesNotOpenedMessage(read->after);
            if (!lines.isEmpty())
                ui::Alerts::showAlert(ui::Localization::string("Open Photo"), refusedFilesMessage(lines),
                                      ui::Localization::string("Dismiss"), {}, {}, this);
            if (read && read->picture.ok()) openPicked(read->picture, read->file);
        });
}

void MoxelViewController::openPicked(const OpenedPicture& picture, const std::filesystem::path& path) {
    if (!picture.metadata || !picture.metadata->hasSoftwareMetadata("Quillora")) {
        foundation::AppSounds::playSound(foundation::Sound::OpenPicture);
        openPicture(picture, path);
        return;
    }
    QPointer<MoxelViewController> self(this);
    ui::Alerts::showAlert(
        ui::Localization::string("%@ Image").replace(QStringLiteral("%@"), QStringLiteral("Quillora")),
        ui::Localization::string("This image was previously created with %@. You can continue to "
                                 "apply effects over the existing "
                                 "image.")
            .replace(QStringLiteral("%@"), QStringLiteral("Quillora")),
        ui::Localization::string("Cancel"), {ui::Localization::string("Continue")},
        [self, picture, path](int index) {
            if (index != 1) return;
            QTimer::singleShot(500, self, [self, picture, path] {
                if (!self) return;
                foundation::AppSounds::playSound(foundation::Sound::OpenPicture);
                self->openPicture(picture, path);
            });
        },
        this);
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
    pickFirstOf(std::move(files));
}

}  // namespace app
