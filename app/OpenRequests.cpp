#include "app/OpenRequests.h"
#include "app/WindowFrame.h"

#include "app/Background.h"
#include "foundation/AppSounds.h"
#include "media/PictureTypes.h"
#include "ui/ActivityView.h"
#include "ui/Alerts.h"
#include "ui/AppAppearance.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>

namespace app {

OpenRequests::OpenRequests(QWidget* screen, const std::filesystem::path& picturesFolder)
    : QObject(screen), screen_(screen), picturesFolder_(picturesFolder) {}

void OpenRequests::launchScreenGone() {
    launchScreenGone_ = true;
    waitingWhat_.clear();
    if (deferred_) {
        auto block = std::move(deferred_);
        deferred_ = nullptr;
        block();
    }
}

void OpenRequests::dismissApplicationControllersAndExecuteBlock(std::function<void()> block) {
    replaceWaitingAction(std::move(block), {}, false);
}

void OpenRequests::replaceWaitingAction(std::function<void()> block, const QString& what, bool files) {
    // A start's pictures and a shortcut or URL replace one another as any two actions do. A
    // picture that gives way is said at once; an action that gives way to pictures waits with
    // them, for a picture that cannot be opened changes nothing: it is carried out when none of
    // them opens, and said to have given way when one does (pictures giving way to pictures are
    // not said: the last opens).
    const bool filesReplaced = !filesWaiting_.empty();
    std::function<void()>& slot = launchScreenGone_ ? waiting_ : deferred_;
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
    // Files that gave way opened nothing: a start held for them may now have its turn.
    if (!filesWaitingStarts_.empty() && !held_.empty())
        QMetaObject::invokeMethod(this, &OpenRequests::handleHeldStarts, Qt::QueuedConnection);
    filesWaitingStarts_.clear();
    waitingWhat_ = files ? QString() : what;
    if (!launchScreenGone_) {
        deferred_ = std::move(block);  // only the latest waits
        return;
    }
    // Once the launch screen has gone, too, only the latest waits: the actions that arrive within
    // the 0.2 s (every picture a later start names) replace one another, so a start naming a
    // thousand pictures opens its last and holds no more than that one meanwhile.
    waiting_ = std::move(block);
    // What is presented goes for a shortcut or a URL now; for pictures only once one opens.
    if (!files && !waitingAnnounced_) {
        waitingAnnounced_ = true;
        emit actionScheduled();
    }
    if (waitingScheduled_) return;
    waitingScheduled_ = true;
    QPointer<OpenRequests> self(this);
    QTimer::singleShot(200, this, [self] {
        if (!self) return;
        self->waitingScheduled_ = false;
        self->waitingAnnounced_ = false;
        self->waitingWhat_.clear();
        auto block = std::move(self->waiting_);
        self->waiting_ = nullptr;
        if (block) block();
    });
}

bool OpenRequests::performShortcut(const QString& type) {
    replaceWaitingAction(
        [this, type] {
            if (type == kShortcutTakePhoto) emit cameraRequested();
            // "Load Photo": the library is showing the user's pictures already.
        },
        ui::Localization::string("the shortcut \"%1\"").arg(type), false);
    return true;
}

bool OpenRequests::openUrl(const QUrl& url) {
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

bool OpenRequests::openFile(const std::filesystem::path& path) {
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

void OpenRequests::waitFile(const std::filesystem::path& path, quint64 started) {
    // Only the path is kept while the action waits; the action, once it runs, opens the last of
    // the waiting files that opens (one that cannot be opened changes nothing).
    if (filesWaiting_.empty()) {
        replaceWaitingAction(
            [this] {
                FilesAction action = std::exchange(filesWaitingAction_, {});
                action.files = std::exchange(filesWaiting_, {});
                action.starts = std::exchange(filesWaitingStarts_, {});
                openLastOf(std::move(action));
            },
            displayPath(path), true);
    }
    filesWaiting_.push_back(path);
    filesWaitingStarts_.push_back(started);
}

void OpenRequests::FilesAction::takeOver(FilesAction later) {
    files.insert(files.end(), std::make_move_iterator(later.files.begin()), std::make_move_iterator(later.files.end()));
    starts.insert(starts.end(), later.starts.begin(), later.starts.end());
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
    std::size_t index = 0;  // of the file that opens among those read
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
            result.index = i;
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

void OpenRequests::openLastOf(FilesAction action) {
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
    readingStarts_ = action.starts;
    ui::MoxelActivityView::beginAnimateActivityViewInView(screen_);
    auto pending = std::make_shared<FilesAction>(std::move(action));
    runWithTimeout<StartFiles>(
        this, [files = pending->files, read = pictureReader] { return readStartFiles(files, read); }, pickTimeout,
        [this, pending](std::optional<StartFiles> read) {
            openingFiles_ = false;
            readingStarts_.clear();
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
            if (opens) {
                // The start whose picture opens is the one those made before it give way to.
                if (read->index < pending->starts.size())
                    newestStart_ = std::max(newestStart_, pending->starts[read->index]);
                emit actionScheduled();
                emit pictureReady(read->picture, read->file);
            }
            else if (pending->replaced) pending->replaced();
            if (nextFiles_) {
                FilesAction next = std::move(*nextFiles_);
                nextFiles_.reset();
                openLastOf(std::move(next));
            }
            if (!held_.empty()) handleHeldStarts();
        });
}

QString refusedFilesMessage(const QStringList& refused, int shown) {
    shown = std::max(shown, 1);
    // One name more than the bound is shown rather than "and 1 more".
    if (refused.size() <= shown + 1) return refused.join(QLatin1Char('\n'));
    return refused.mid(0, shown).join(QLatin1Char('\n')) + QLatin1Char('\n') +
           ui::Localization::string("and %1 more").arg(refused.size() - shown);
}

void OpenRequests::showRefusedFiles(const QStringList& refused) {
    if (refused.isEmpty()) return;
    // What one start's requests refuse is said in one alert.
    if (collectingRefused_) {
        collected_ << refused;
        return;
    }
    showOpenPhotoAlert(refused);
}

void OpenRequests::showOpenPhotoAlert(QStringList lines) {
    // Two alerts up at once would leave the one underneath out of the keyboard's reach once the
    // top one goes: the one up gives way to one that says its lines and the new ones.
    if (openPhotoAlert_ && openPhotoAlert_->isVisible()) {
        lines = openPhotoLines_ + lines;
        openPhotoAlert_->hide();
        openPhotoAlert_->deleteLater();
    }
    openPhotoLines_ = lines;
    openPhotoAlert_ = ui::Alerts::showAlert(ui::Localization::string("Open Photo"), refusedFilesMessage(lines),
                                            ui::Localization::string("Dismiss"), {}, {}, screen_);
}

quint64 OpenRequests::newestStartToRead() const {
    quint64 newest = 0;
    for (const quint64 started : filesWaitingStarts_) newest = std::max(newest, started);
    for (const quint64 started : readingStarts_) newest = std::max(newest, started);
    if (nextFiles_)
        for (const quint64 started : nextFiles_->starts) newest = std::max(newest, started);
    return newest;
}

void OpenRequests::handleHeldStarts() {
    if (handlingHeld_) return;
    handlingHeld_ = true;
    // In the order they came; each gives way, is held again, or is handled now.
    for (HeldStart& start : std::exchange(held_, {})) handleRequests(start.requests, start.started);
    handlingHeld_ = false;
}

void OpenRequests::handleRequests(const std::vector<LaunchRequest>& requests, quint64 started) {
    // Of starts made in quick succession a later one may be quicker to reach this program. One
    // made before a start that carried out an action (a picture that opened, a shortcut, a
    // "quillora:" URL) was asked for first: it gives way to that start as a whole, and neither
    // raises the window nor takes the keyboard. One made before a start whose pictures are still
    // to be read waits for that reading: it gives way if one of them opens, and is handled if none
    // does. A start that carries out nothing (it only raises the window, or names files that
    // cannot be opened) makes no other give way.
    if (started != 0) {
        if (started < newestStart_) {
            if (!requests.empty())
                std::fprintf(stderr,
                             "quillora: a start made before the one whose action was carried out last came "
                             "after it: what it named gives way to that start's\n");
            return;
        }
        if (started < newestStartToRead()) {
            held_.push_back({requests, started});
            return;
        }
    }
    if (QWidget* top = screen_->window()) raiseWindow(*top);
    // The files are kept as their paths while they arrive; the one that opens is read on a
    // worker once its action runs, and those refused are said then, in one alert.
    collectingRefused_ = true;
    for (const LaunchRequest& request : requests) {
        switch (request.kind) {
            case LaunchRequest::Kind::File: waitFile(request.file(), started); break;
            case LaunchRequest::Kind::Url: {
                // A file URL waits as its path does; nothing of the file is read here.
                const QUrl url(QString::fromUtf8(request.value));
                if (url.isLocalFile()) {
                    waitFile(localFileBytes(url).toStdString(), started);
                } else {
                    openUrl(url);
                    // An action of ours, the latest: the starts made before this one give way to it.
                    if (url.scheme().compare(kUrlScheme, Qt::CaseInsensitive) == 0)
                        newestStart_ = std::max(newestStart_, started);
                }
                break;
            }
            case LaunchRequest::Kind::Shortcut:
                performShortcut(QString::fromUtf8(request.value));
                newestStart_ = std::max(newestStart_, started);
                break;
        }
    }
    collectingRefused_ = false;
    // A start whose files wait says what it has to say with what their reading finds.
    if (!filesWaiting_.empty()) filesWaitingAction_.lines << std::exchange(collected_, {});
    else showRefusedFiles(std::exchange(collected_, {}));
}

std::filesystem::path OpenRequests::newestPicture() const {
    // Names are taken as their bytes; hidden files and folders are skipped.
    namespace fs = std::filesystem;
    fs::path newest;
    fs::file_time_type newestTime;
    std::error_code ec;
    fs::recursive_directory_iterator it(picturesFolder_, fs::directory_options::skip_permission_denied, ec);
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

void OpenRequests::pickPicture(const std::filesystem::path& path) {
    if (picking_) return;
    picking_ = true;
    ui::MoxelActivityView::beginAnimateActivityViewInView(screen_);
    // Reading the picture and its metadata may block: it has its own thread and a time-out, after
    // which the screen takes input again.
    runWithTimeout<OpenedPicture>(
        this, [path, read = pictureReader] { return read(path); }, pickTimeout,
        [this, path](std::optional<OpenedPicture> opened) {
            picking_ = false;
            ui::MoxelActivityView::finishAnimateActivityView();
            if (!opened || !opened->ok()) {
                showOpenPhotoAlert(
                    {opened ? opened->error : ui::Localization::string("The photo took too long to read.")});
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

void OpenRequests::pickFirstOf(std::vector<std::filesystem::path> files) {
    if (files.empty()) return;
    if (files.size() == 1) return pickPicture(files.front());
    if (picking_) return;
    picking_ = true;
    ui::MoxelActivityView::beginAnimateActivityViewInView(screen_);
    runWithTimeout<DroppedFiles>(
        this, [files = std::move(files), read = pictureReader] { return readDroppedFiles(files, read); }, pickTimeout,
        [this](std::optional<DroppedFiles> read) {
            picking_ = false;
            ui::MoxelActivityView::finishAnimateActivityView();
            QStringList lines =
                read ? read->refused : QStringList{ui::Localization::string("The photos took too long to read.")};
            if (read && read->picture.ok() && !read->after.empty())
                lines << droppedFilesNotOpenedMessage(read->after);
            if (!lines.isEmpty()) showOpenPhotoAlert(lines);
            if (read && read->picture.ok()) openPicked(read->picture, read->file);
        });
}

void OpenRequests::openPicked(const OpenedPicture& picture, const std::filesystem::path& path) {
    if (!picture.metadata || !picture.metadata->hasSoftwareMetadata("Quillora")) {
        foundation::AppSounds::playSound(foundation::Sound::OpenPicture);
        emit pictureReady(picture, path);
        return;
    }
    QPointer<OpenRequests> self(this);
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
                emit self->pictureReady(picture, path);
            });
        },
        screen_);
}

}  // namespace app
