#include "app/ShareScreens.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include "app/OpenedFiles.h"
#include "app/ResultProducer.h"
#include "foundation/LogUtility.h"
#include "library/Access.h"
#include "library/AssetSaver.h"
#include "media/FileUtility.h"
#include "media/LivePhoto.h"
#include "media/VideoAsset.h"
#include "media/VideoUtility.h"
#include "ui/AppAppearance.h"

namespace app {

namespace fs = std::filesystem;

namespace {

QString localized(const char* text) { return QString::fromStdString(foundation::Localization::localizedString(text)); }

QColor blend(const QColor& a, const QColor& b, double f) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f));
}

void stylePanel(QWidget* w) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, sharePanelColor());
    w->setPalette(p);
}

QPushButton* panelButton(const QString& title, double fontSize, QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setFont(ui::AppAppearance::defaultTitleFontOfSize(fontSize));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    const QColor separator = ui::AppAppearance::defaultNeutralColor();
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid rgba(%3,%4,%5,26);"
                                    " padding: 10px 16px; }"
                                    "QPushButton:disabled { color: rgba(255,255,255,60); }")
                         .arg(shareTextColor().name(), sharePanelColor().name())
                         .arg(separator.red())
                         .arg(separator.green())
                         .arg(separator.blue()));
    b->setMinimumHeight(static_cast<int>(fontSize * 2.6));
    return b;
}

void giveBack(const fs::path& file) {
    media::HMFileUtility::markUniqueFilenameForDelete(file.string());
    media::HMFileUtility::checkAndValidateFileNames();
}

}  // namespace

QColor sharePanelColor() {
    return blend(ui::AppAppearance::defaultBackgroundColor(), ui::AppAppearance::defaultTintColor(), 0.1);
}
QColor shareTextColor() { return blend(ui::AppAppearance::defaultNeutralColor(), Qt::white, 0.5); }

// ---- Destination chooser ----

ButtonShareViewController::ButtonShareViewController(QWidget* parent) : QWidget(parent) {
    stylePanel(this);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(1);
    grid->setContentsMargins(1, 1, 1, 1);
    const char* titles[] = {"Save", "Share", "Messages", "Instagram", "Facebook", "Messenger"};
    for (int code = 0; code < 6; ++code) {
        QPushButton* b = panelButton(localized(titles[code]), 17, this);
        b->setObjectName(QString::fromLatin1(titles[code]).toLower() + QStringLiteral("Button"));
        b->setMinimumSize(120, 96);
        connect(b, &QPushButton::clicked, this, [this, b] { buttonTouched(b); });
        grid->addWidget(b, code / 3, code % 3);
        buttons_.push_back(b);
    }
    resize(sizeHint());
}

QPushButton* ButtonShareViewController::button(int code) const {
    return code >= 0 && code < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(code)] : nullptr;
}

void ButtonShareViewController::buttonTouched(QObject* sender) {
    for (std::size_t code = 0; code < buttons_.size(); ++code)
        if (buttons_[code] == sender && shareBlock_) return shareBlock_(static_cast<int>(code));
}

// ---- Format chooser ----

ShareViewController::ShareViewController(QWidget* parent) : QWidget(parent) {
    stylePanel(this);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(1);
    column->setContentsMargins(1, 1, 1, 1);
    for (int kind = 0; kind < 3; ++kind) {
        QPushButton* b = panelButton(QString(), 21, this);
        connect(b, &QPushButton::clicked, this, [this, kind] {
            if (shareBlock_) shareBlock_(kind);
        });
        column->addWidget(b);
        buttons_.push_back(b);
    }
    buttons_[0]->setObjectName(QStringLiteral("gifButton"));
    buttons_[1]->setObjectName(QStringLiteral("videoButton"));
    buttons_[2]->setObjectName(QStringLiteral("livePhotoButton"));
    sizeLabel_ = new QLabel(this);
    sizeLabel_->setAlignment(Qt::AlignCenter);
    sizeLabel_->setMinimumHeight(30);
    sizeLabel_->setFont(ui::AppAppearance::defaultTitleFontOfSize(13));
    QPalette p = sizeLabel_->palette();
    p.setColor(QPalette::WindowText, shareTextColor());
    sizeLabel_->setPalette(p);
    column->addWidget(sizeLabel_);
    setUseShareText(false);
    setSaveSize(1280);
    resize(360, sizeHint().height());
}

void ShareViewController::setUseShareText(bool useShareText) {
    useShareText_ = useShareText;
    buttons_[0]->setText(localized(useShareText ? "Share GIF" : "Save GIF"));
    buttons_[1]->setText(localized(useShareText ? "Share Video" : "Save Video"));
    buttons_[2]->setText(localized(useShareText ? "Share Live Photo" : "Save Live Photo"));
}

void ShareViewController::setSaveSize(double saveSize) {
    sizeLabel_->setText(saveSize == 1280 ? localized("GIF at the picture's size")
                                         : localized("GIF %1 pixels wide").arg(static_cast<int>(saveSize)));
}

// ---- Share sheet ----

ShareSheet::ShareSheet(media::ImageRef picture, std::shared_ptr<media::Metadata> metadata, ShareSheetContext context,
                       QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)), metadata_(std::move(metadata)), context_(std::move(context)) {
    if (!context_.launcher) context_.launcher = media::programLauncher();
    session_.setKeepsLocation(context_.geotag);
    if (!context_.chooseFolder)
        context_.chooseFolder = [this]() -> std::optional<fs::path> {
            const QString dir = QFileDialog::getExistingDirectory(this, localized("Save to Folder"));
            if (dir.isEmpty()) return std::nullopt;
            return fs::path(dir.toStdString());
        };
    stylePanel(this);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(1);
    column->setContentsMargins(1, 1, 1, 1);
    auto* title = new QLabel(localized("Share"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(ui::AppAppearance::defaultTitleFontOfSize(21));
    QPalette p = title->palette();
    p.setColor(QPalette::WindowText, shareTextColor());
    title->setPalette(p);
    title->setMinimumHeight(48);
    column->addWidget(title);
    addEntry(media::kShareActivitySaveToFolder, localized("Save to Folder…"), &ShareSheet::saveToFolder);
    addEntry(media::kShareActivityCopyToPasteboard, localized("Copy"), &ShareSheet::copyToClipboard);
    addEntry(media::kShareActivityOpenWithDefault, localized("Open"), &ShareSheet::openWithDefaultProgram);
    addEntry(media::kShareActivityMail, localized("Mail"), &ShareSheet::mail);
    addEntry(media::kShareActivitySaveToCameraRoll, localized("Save to Album"), &ShareSheet::saveToAlbum);
    // The app's own activity, offered when the items hold a picture (a GIF's bytes do not).
    if (picture_ && media::sharedKindOf(*picture_) != media::SharedKind::Gif)
        addEntry(media::kShareActivityOpenIn, QString::fromStdString(media::OpenActivity().activityTitle()),
                 &ShareSheet::openIn);
    addEntry("Cancel", localized("Cancel"), &ShareSheet::cancel);
    if (QPushButton* album = entry(media::kShareActivitySaveToCameraRoll)) album->setEnabled(context_.saver != nullptr);
    resize(320, sizeHint().height());
}

ShareSheet::~ShareSheet() {
    // Closed without an answer: the share was cancelled.
    if (!ended_) report(media::ShareReport{});
    session_.finish();
}

void ShareSheet::addEntry(const std::string& type, const QString& title, void (ShareSheet::*action)()) {
    QPushButton* b = panelButton(title, 17, this);
    b->setObjectName(QString::fromStdString(type));
    connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    layout()->addWidget(b);
    entries_.emplace_back(type, b);
}

std::vector<std::pair<std::string, QString>> ShareSheet::activities() const {
    std::vector<std::pair<std::string, QString>> list;
    for (const auto& [type, button] : entries_) list.emplace_back(type, button->text());
    return list;
}

QPushButton* ShareSheet::entry(const std::string& activityType) const {
    for (const auto& [type, button] : entries_)
        if (type == activityType) return button;
    return nullptr;
}

bool ShareSheet::prepare(std::string* error) {
    if (!files_.empty()) return true;
    if (!picture_) {
        if (error) *error = "There is no picture.";
        return false;
    }
    files_ = session_.writeFiles(*picture_, metadata_.get(), context_.saveType, "Quillora", error);
    return !files_.empty();
}

void ShareSheet::report(const media::ShareReport& report) {
    if (report.completed || !report.activityType) {
        // Completed or cancelled: the share ends and its files go.
        ended_ = true;
        session_.finish();
        for (const auto& [type, button] : entries_) button->setEnabled(false);
    }
    if (!completion_) return;
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    completion(report);
}

void ShareSheet::saveToFolder() {
    const std::string type = media::kShareActivitySaveToFolder;
    std::string error;
    if (!prepare(&error)) return report({type, false, error});
    const std::optional<fs::path> folder = context_.chooseFolder();
    if (!folder) return;  // the folder chooser was cancelled: the sheet stays
    std::vector<fs::path> copies = media::saveFilesToFolder(files_, *folder, &error);
    report({type, !copies.empty(), copies.empty() ? std::optional<std::string>(error) : std::nullopt});
}

void ShareSheet::copyToClipboard() {
    const std::string type = media::kShareActivityCopyToPasteboard;
    std::string error;
    if (!prepare(&error)) return report({type, false, error});
    QClipboard* clipboard = context_.clipboard ? context_.clipboard : QGuiApplication::clipboard();
    if (!clipboard) return report({type, false, std::string("There is no clipboard.")});
    auto* data = new QMimeData;
    data->setImageData(toQImage(*picture_));
    QList<QUrl> urls;
    QByteArray copied("copy");
    for (const fs::path& file : files_) {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
        urls << url;
        copied += '\n' + url.toEncoded();
        // The clipboard names the file after the share has ended.
        session_.handOver(file);
    }
    data->setUrls(urls);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    clipboard->setMimeData(data);
    report({type, true, std::nullopt});
}

void ShareSheet::openWithDefaultProgram() {
    const std::string type = media::kShareActivityOpenWithDefault;
    std::string error;
    if (!prepare(&error)) return report({type, false, error});
    const fs::path file = files_.front();
    if (!media::openWithDefaultProgram(*context_.launcher, file))
        return report({type, false, std::string("No program could be started to open the file.")});
    session_.handOver(file);
    report({type, true, std::nullopt});
}

void ShareSheet::mail() {
    const std::string type = media::kShareActivityMail;
    std::string error;
    if (!prepare(&error)) return report({type, false, error});
    // No text of ours goes with the files.
    if (!media::mailFiles(*context_.launcher, files_, std::string()))
        return report({type, false, std::string("The mail program could not be started.")});
    for (const fs::path& file : files_) session_.handOver(file);
    report({type, true, std::nullopt});
}

void ShareSheet::saveToAlbum() {
    if (!context_.saver || !picture_) return report({media::kShareActivitySaveToCameraRoll, false, std::string("There is no album.")});
    library::shareToAlbum(*context_.saver, sharedPictureOf(picture_), metadata_.get(),
                          [this](const library::ShareReport& r) { report({r.activityType, r.completed, r.error}); });
}

void ShareSheet::openIn() {
    media::OpenActivity activity;
    const bool performed = activity.performActivity({media::ShareItem{picture_, {}, {}}}, *context_.launcher);
    report({media::kShareActivityOpenIn, performed,
            performed ? std::nullopt : std::optional<std::string>("The picture could not be opened.")});
}

void ShareSheet::cancel() { report(media::ShareReport{}); }

// ---- Roads ----

library::SharedPicture sharedPictureOf(const media::ImageRef& picture) {
    library::SharedPicture shared;
    shared.picture = picture;
    if (!picture) return shared;
    shared.gifData = picture->associatedGifData();
    if (media::VideoAssetRef video = media::associatedVideoAsset(*picture)) shared.movie = video->url();
    if (auto live = std::dynamic_pointer_cast<media::LivePhoto>(picture->associatedObject());
        live && live->wasLoadedFromResourceURLs()) {
        shared.livePhotoStill = *live->livePhotoResourcePhotoURL();
        shared.livePhotoMovie = *live->livePhotoResourceVideoURL();
    }
    return shared;
}

ShareRoads::ShareRoads(const ResultProducer& producer, ShareSheetContext context)
    : producer_(producer), context_(std::move(context)) {
    if (!context_.launcher) context_.launcher = media::programLauncher();
    // The other apps' addresses are asked of the launcher: none of them opens here.
    std::weak_ptr<media::ProgramLauncher> launcher = context_.launcher;
    library::setHandOffEnvironment(
        [launcher](const std::string& url) {
            auto l = launcher.lock();
            return l && l->canOpenURL(url);
        },
        [launcher](const std::string& url) {
            if (auto l = launcher.lock()) l->launch("xdg-open", {url});
        });
}

ShareRoads::~ShareRoads() { finish(); }

media::ImageRef ShareRoads::produce(int shareType) {
    media::ImageRef image;
    producer_.processedImageForShareType(shareType, [&](const ProducedResult& result) { image = result.image; });
    if (!image) return nullptr;
    const library::SharedPicture shared = sharedPictureOf(image);
    for (const fs::path& file : {shared.movie, shared.livePhotoStill, shared.livePhotoMovie})
        if (!file.empty()) produced_.push_back(file);
    return image;
}

ShareSheet* ShareRoads::present(int shareType, QWidget* parent, ShareSheet::Completion completion) {
    media::ImageRef image = produce(shareType);
    if (!image) return nullptr;
    auto* sheet = new ShareSheet(image, producer_.processedImageMetadata(), context_, parent);
    sheet->setCompletionHandler(std::move(completion));
    return sheet;
}

void ShareRoads::save(int shareType, const library::ShareCompletion& completion) {
    media::ImageRef image = produce(shareType);
    if (!image || !context_.saver) {
        if (completion) completion({library::kActivityTypeSaveToAlbum, false, std::string("Nothing could be saved.")});
        return;
    }
    library::shareToAlbum(*context_.saver, sharedPictureOf(image), producer_.processedImageMetadata().get(),
                          completion);
}

void ShareRoads::handOff(int code, int shareType, const library::ShareCompletion& completion) {
    using Code = ButtonShareViewController::Code;
    if (code < Code::Messages || code > Code::Messenger) return;
    static const char* names[] = {"Messages", "Instagram", "Facebook", "Messenger"};
    const std::string name = names[code - Code::Messages];
    media::ImageRef image = produce(shareType);
    if (!image) {
        if (completion) completion({name, false, std::string("The result could not be made.")});
        return;
    }
    library::AssetSaver* saver = context_.saver;
    const library::SharedPicture shared = sharedPictureOf(image);
    if (!saver) {
        // Without an album the roads cannot save first; their apps are missing all the same.
        const library::HandOffError e = library::handOffError(name);
        library::presentAlert(library::Alert{e.domain, e.description, {"OK"}, nullptr});
        if (completion) completion({name, false, e.description});
        return;
    }
    switch (code) {
        case Code::Messages: library::shareToMessage(*saver, shared, completion); break;
        case Code::Instagram: library::shareToInstagram(*saver, shared, completion); break;
        case Code::Facebook: library::shareToFacebook(*saver, shared, completion); break;
        case Code::Messenger: library::shareToMessenger(*saver, shared, completion); break;
        default: break;
    }
}

void ShareRoads::finish() {
    for (const fs::path& file : produced_) giveBack(file);
    produced_.clear();
}

}  // namespace app
