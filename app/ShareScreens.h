// The share screens: the destination chooser (save, share, Messages, Instagram, Facebook,
// Messenger), the format chooser (GIF, video, Live Photo; titles beginning with Save or Share)
// and the share sheet, which offers what the desktop can do with a file: save it to a folder of
// the user's choice, copy it to the clipboard (the picture and the file's address), open it
// with the default program, mail it, save it to the album, and the app's own "Open In". The
// sheet's files are those of one share session: copies in the private temporary folder,
// removed when the sheet finishes or is closed.
#pragma once

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/HandOff.h"
#include "media/Image.h"
#include "media/Metadata.h"
#include "media/ProgramLauncher.h"
#include "media/ShareController.h"

namespace library {
class AssetSaver;
}

namespace app {

class ResultProducer;

// The panel's colours: the background blended a tenth towards the tint; text half-way to white.
QColor sharePanelColor();
QColor shareTextColor();

// The destination chooser; reports the code of the button touched.
class ButtonShareViewController : public QWidget {
public:
    enum Code { Save = 0, Share = 1, Messages = 2, Instagram = 3, Facebook = 4, Messenger = 5 };
    explicit ButtonShareViewController(QWidget* parent = nullptr);
    void setShareBlock(std::function<void(int)> block) { shareBlock_ = std::move(block); }
    QPushButton* button(int code) const;
    // Calls the share block with the sender's code; nothing for another sender.
    void buttonTouched(QObject* sender);

private:
    std::vector<QPushButton*> buttons_;
    std::function<void(int)> shareBlock_;
};

// The format chooser; reports kind 0 (GIF), 1 (video), 2 (Live Photo).
class ShareViewController : public QWidget {
public:
    explicit ShareViewController(QWidget* parent = nullptr);
    void setShareBlock(std::function<void(int)> block) { shareBlock_ = std::move(block); }
    void setUseShareText(bool useShareText);
    bool useShareText() const { return useShareText_; }
    QPushButton* gifButton() const { return buttons_[0]; }
    QPushButton* videoButton() const { return buttons_[1]; }
    QPushButton* livePhotoButton() const { return buttons_[2]; }
    // The save size of the GIF, shown under the format buttons (1280 = the frames' own size).
    void setSaveSize(double saveSize);

private:
    std::vector<QPushButton*> buttons_;
    QLabel* sizeLabel_ = nullptr;
    bool useShareText_ = false;
    std::function<void(int)> shareBlock_;
};

// What the sheet works with; every part may be left out (a missing part disables its entry).
struct ShareSheetContext {
    std::shared_ptr<media::ProgramLauncher> launcher;      // null: the process-wide one
    library::AssetSaver* saver = nullptr;                   // the album save
    int saveType = 0;                                       // the stored still format
    bool geotag = false;                                    // shared stills may carry the position
    QClipboard* clipboard = nullptr;                        // null: the application's
    // Asks the user for a folder; none when they cancelled.
    std::function<std::optional<std::filesystem::path>()> chooseFolder;
};

class ShareSheet : public QWidget {
public:
    using Completion = std::function<void(const media::ShareReport&)>;
    ShareSheet(media::ImageRef picture, std::shared_ptr<media::Metadata> metadata, ShareSheetContext context,
               QWidget* parent = nullptr);
    ~ShareSheet() override;

    // One-shot: called once, with the report of the first activity that ends the share.
    void setCompletionHandler(Completion completion) { completion_ = std::move(completion); }

    // Writes the picture's files; false with the reason (the entries then stay disabled).
    bool prepare(std::string* error = nullptr);
    const media::ShareSession& session() const { return session_; }
    const std::vector<std::filesystem::path>& files() const { return files_; }

    // The entries, in the order shown: (activity type, title).
    std::vector<std::pair<std::string, QString>> activities() const;
    QPushButton* entry(const std::string& activityType) const;

    // The activities; each reports through the completion.
    void saveToFolder();
    void copyToClipboard();
    void openWithDefaultProgram();
    void mail();
    void saveToAlbum();
    void openIn();
    void cancel();

private:
    void report(const media::ShareReport& report);
    void addEntry(const std::string& type, const QString& title, void (ShareSheet::*action)());

    media::ImageRef picture_;
    std::shared_ptr<media::Metadata> metadata_;
    ShareSheetContext context_;
    media::ShareSession session_;
    std::vector<std::filesystem::path> files_;
    std::vector<std::pair<std::string, QPushButton*>> entries_;
    Completion completion_;
    bool ended_ = false;
};

// The picture as the library's hand-off roads take it.
library::SharedPicture sharedPictureOf(const media::ImageRef& picture);

// The share roads behind the destination chooser, from the producer's results: a destination and
// a format (0 GIF, 1 movie, 2 Live Photo, 3 still) produce the result, then save it to the album,
// open the share sheet with it, or hand it to another app, whose absence shows its error. The
// producer's own files (the movie, the Live Photo's pair) go when the share ends.
class ShareRoads {
public:
    ShareRoads(const ResultProducer& producer, ShareSheetContext context);
    ~ShareRoads();
    // The sheet opened by the share road, until it ends (null otherwise); parented to the parent.
    ShareSheet* present(int shareType, QWidget* parent, ShareSheet::Completion completion);
    void save(int shareType, const library::ShareCompletion& completion);
    void handOff(int code, int shareType, const library::ShareCompletion& completion);
    // Ends the share: the produced files are given back.
    void finish();
    // The files the producer wrote for this share and not yet given back.
    const std::vector<std::filesystem::path>& producedFiles() const { return produced_; }

private:
    media::ImageRef produce(int shareType);

    const ResultProducer& producer_;
    ShareSheetContext context_;
    std::vector<std::filesystem::path> produced_;
};

}  // namespace app
