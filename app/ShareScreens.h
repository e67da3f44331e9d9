// The share screens: the destination chooser (save, share, Messages, Instagram, Facebook,
// Messenger), the format chooser (GIF, video, Live Photo; titles beginning with Save or Share)
// and the share sheet, which offers what the desktop can do with a file: save it to a folder of
// the user's choice, copy it to the clipboard (the picture and the file's address), open it
// with the default program, mail it, save it to the album (the sheet's copies moved there), and
// the app's own "Open In". The sheet's files are those of one share session: copies in the
// private temporary folder, removed when the sheet finishes or is closed.
#pragma once

#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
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
#include "app/ResultProducer.h"

namespace library {
class AssetSaver;
}

namespace ui {
class ElasticView;
}

namespace app {

// The panel's colours: the background blended a tenth towards the tint; text half-way to white.
QColor sharePanelColor();
QColor shareTextColor();

// The destinations of the destination chooser, by the code its button reports; the chooser
// shows them in this order.
enum class ShareDestination : int { Save = 0, Share = 1, Messages = 2, Instagram = 3, Facebook = 4, Messenger = 5 };
// The title of the destination's button, which is also the name of the app it hands a result to.
const char* shareDestinationTitle(ShareDestination destination);

// The destination chooser; reports the destination of the button touched. Each button shows its
// icon (the template picture "shareSave", "shareShare", ... tinted with the text colour) on an
// elastic view inset from the button's edges; whenever the chooser is shown every icon gets a
// small push and springs back.
class ButtonShareViewController : public QWidget {
public:
    explicit ButtonShareViewController(QWidget* parent = nullptr);
    void setShareBlock(std::function<void(ShareDestination)> block) { shareBlock_ = std::move(block); }
    QPushButton* button(ShareDestination destination) const;
    // Calls the share block with the sender's destination; nothing for another sender.
    void buttonTouched(QObject* sender);
    // The icon's inset from every edge of the destination's button.
    static double imageInset(ShareDestination destination);
    // The elastic view holding the icon of the destination's button.
    ui::ElasticView* elasticView(ShareDestination destination) const;
    // The push each icon gets when the chooser is shown.
    static constexpr double kPushMagnitude = 0.025;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addElasticViewWithContentView(QPushButton* button, ShareDestination destination);

    std::vector<QPushButton*> buttons_;
    std::vector<ui::ElasticView*> elastics_;
    std::function<void(ShareDestination)> shareBlock_;
};

// The format chooser; reports the share type of the button touched (GIF, movie, Live Photo).
class ShareViewController : public QWidget {
public:
    explicit ShareViewController(QWidget* parent = nullptr);
    void setShareBlock(std::function<void(ShareType)> block) { shareBlock_ = std::move(block); }
    void setUseShareText(bool useShareText);
    bool useShareText() const { return useShareText_; }
    QPushButton* gifButton() const { return buttons_[0]; }
    QPushButton* videoButton() const { return buttons_[1]; }
    QPushButton* livePhotoButton() const { return buttons_[2]; }
    // The size in pixels of the GIF a press makes, shown under the format buttons (none: no
    // caption).
    void setGifSize(int width, int height);
    // Bounces the view vertically about its bottom edge over 0.8 s (a damped bounce that shakes
    // and overshoots); the chooser's caller runs it on the chooser as it appears.
    static void animateWithBounce(QWidget* view);
    static constexpr double kBounceDuration = 0.8;
    // The bounce's height scale at the fraction t (0 to 1) of its duration.
    static double bounceScale(double t);

private:
    std::vector<QPushButton*> buttons_;
    QLabel* sizeLabel_ = nullptr;
    bool useShareText_ = false;
    std::function<void(ShareType)> shareBlock_;
};

// What the sheet works with; every part may be left out (a missing part disables its entry).
struct ShareSheetContext {
    std::shared_ptr<media::ProgramLauncher> launcher;      // null: the process-wide one
    library::AssetSaver* saver = nullptr;                   // the album save
    media::ImageSaveType saveType = media::ImageSaveType::JPEG;  // the stored still format
    bool geotag = false;                                    // shared stills may carry the position
    QClipboard* clipboard = nullptr;                        // null: the application's
    // Asks the user for a folder; none when they cancelled.
    std::function<std::optional<std::filesystem::path>()> chooseFolder;
};

// The activity a share reports when its result could not be made (with the reason).
inline constexpr const char* kShareActivityMakeResult = "MakeResult";

// A result being made: what is made, a progress bar and Cancel.
class ShareProgressView : public QWidget {
public:
    explicit ShareProgressView(const QString& title, QWidget* parent = nullptr);
    void setCancelBlock(std::function<void()> block) { cancelBlock_ = std::move(block); }
    // The share done, 0 to 1.
    void setProgress(double done);
    double progress() const;
    QPushButton* cancelButton() const { return cancel_; }

private:
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::function<void()> cancelBlock_;
};

// The share sheet. Opened before its result is made, it shows the progress and Cancel until the
// result comes (`setResult`), then its entries.
class ShareSheet : public QWidget {
public:
    using Completion = std::function<void(const media::ShareReport&)>;
    explicit ShareSheet(ShareSheetContext context, QWidget* parent = nullptr);
    ShareSheet(media::SharedFiles result, std::shared_ptr<media::Metadata> metadata, ShareSheetContext context,
               QWidget* parent = nullptr);
    ~ShareSheet() override;

    // One-shot: called once, with the report of the first activity that ends the share.
    void setCompletionHandler(Completion completion) { completion_ = std::move(completion); }
    // Called once when the share ends in any way (the result being made is then not wanted).
    void setEndBlock(std::function<void()> block) { endBlock_ = std::move(block); }

    // The result has come: the sheet writes its files and shows its entries; when they cannot be
    // written the share fails with the reason (activity kShareActivityMakeResult).
    void setResult(media::SharedFiles result, std::shared_ptr<media::Metadata> metadata);
    // The result could not be made: the share fails with the reason.
    void resultFailed(const std::string& reason);
    void setProgress(double done);
    // Whether the result has come and its entries are shown.
    bool ready() const { return ready_; }
    // Whether the entries came so lately that a press is still taken as aimed at the progress.
    bool entriesSettling() const { return entriesShown_.isValid() && entriesShown_.elapsed() < kEntriesSettleMs; }
    // Whether the share has ended (completed, cancelled, or its result could not be made).
    bool ended() const { return ended_; }
    ShareProgressView* progressView() const { return progress_; }

    // Writes the result's files; false with the reason (the entries then stay disabled).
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

    // Moves the focus to the sheet's next control (the previous one backwards), round its own
    // controls only: its shown entries, or the progress's Cancel while the result is made.
    void moveFocus(bool forward);

    // How long after the entries take the progress's place a press with the pointer still where it
    // was is taken as aimed at the progress (ms).
    static constexpr int kEntriesSettleMs = 500;
    // How long a started program may run before the share takes it as having taken the files (ms).
    static constexpr int kProgramSettleMs = 5000;
    // Whether a started program's end is awaited.
    bool waitingForProgram() const { return waitingForProgram_; }

protected:
    // Esc cancels the share, as Cancel does.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The window's pointer events: a press aimed at the progress never reaches an entry.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab go round the sheet's own controls, never to the screen behind it.
    bool focusNextPrevChild(bool next) override;

private:
    void report(const media::ShareReport& report);
    // A road that starts a program (Open, Mail, Open In): the entries but Cancel are held until
    // the program has ended, whose end the share's answer is (a failure said with `failure`), or
    // until it has run kProgramSettleMs, which is taken as done. What to give the launcher.
    std::function<void(media::ProgramOutcome)> programRoad(const std::string& type, std::string failure);
    // Holds every entry but Cancel while a program's end is awaited, or gives them back.
    void holdEntries(bool held);
    void addEntry(const std::string& type, const QString& title, void (ShareSheet::*action)());

    media::SharedFiles result_;
    std::shared_ptr<media::Metadata> metadata_;
    ShareSheetContext context_;
    media::ShareSession session_;
    std::vector<std::filesystem::path> files_;
    std::vector<std::pair<std::string, QPushButton*>> entries_;
    ShareProgressView* progress_ = nullptr;
    Completion completion_;
    std::function<void()> endBlock_;
    bool ended_ = false;
    bool ready_ = false;
    bool waitingForProgram_ = false;
    int programRoads_ = 0;  // the latest program road's number
    // Where the pointer was (global) when the entries came, and since when; whether it has moved
    // since; a press held back whose release is held back too.
    QPointF pointer_;
    QPointF pointerAtEntries_;
    QElapsedTimer entriesShown_;
    bool pointerMoved_ = false;
    bool holdingRelease_ = false;
    bool pressedBeforeEntries_ = false;  // a button held down when the entries came
    QRect progressCancelAt_;  // where the progress's Cancel stood (global), until the entries came
};

}  // namespace app
