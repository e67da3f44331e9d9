// Sharing a finished picture on the desktop. A share is a session: the picture's files (the
// still in the stored format, the GIF bytes, the movie, or the Live Photo's still and movie) are
// written as copies under one new name ("IMG_" and 12 hexadecimal digits) into the process's
// private temporary folder, handed to what the user picks (a folder of their choice, the
// clipboard, the default program, the mail composer, the album), and removed when the share
// ends, whether it completed, failed or was cancelled half-way. Files handed to another program
// (which reads them after we return) stay until the process ends, when the private folder goes.
// Programs are started through the launcher with argument lists, never through a shell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/Image.h"
#include "media/ImageFiles.h"
#include "media/Metadata.h"
#include "media/ProgramLauncher.h"

namespace media {

// What the user did with the share, as reported to the caller.
inline constexpr const char* kShareActivitySaveToFolder = "SaveToFolder";
inline constexpr const char* kShareActivityCopyToPasteboard = "CopyToPasteboard";
inline constexpr const char* kShareActivityOpenWithDefault = "OpenWithDefaultProgram";
inline constexpr const char* kShareActivityMail = "Mail";
inline constexpr const char* kShareActivitySaveToCameraRoll = "SaveToCameraRoll";
inline constexpr const char* kShareActivityOpenIn = "com.hollowmere.open";
inline constexpr const char* kShareActivityInstagram = "com.hollowmere.instagram";

// The share report: the activity (none when the share was cancelled), whether it completed, and
// the error of a failed activity.
struct ShareReport {
    std::optional<std::string> activityType;
    bool completed = false;
    std::optional<std::string> error;
};

// What a result shares as.
enum class SharedKind { Still, Gif, Movie, LivePhoto };

// A finished result as files: the GIF's bytes, a written movie, or a Live Photo's still and movie
// files; `picture` is the still (for a GIF or a movie its first frame, which the clipboard and
// "Open In" take). The files are the holder's own, in the private temporary folder.
struct SharedFiles {
    ImageRef picture;
    std::shared_ptr<const std::vector<std::uint8_t>> gifData;
    std::filesystem::path movie;
    std::filesystem::path livePhotoStill;
    std::filesystem::path livePhotoMovie;

    SharedKind kind() const;
    // The files held (the movie, or the Live Photo's two), in that order.
    std::vector<std::filesystem::path> files() const;
};
// The picture's result as files: what rides on it (GIF bytes, a video asset's file, a Live Photo
// loaded from its files) named where it lies, without copying.
SharedFiles sharedFilesOf(const ImageRef& picture);

class ShareSession {
public:
    // With unique names every file is "IMG_<12 hex digits>" (or "IMG_<the movie's name>" for a
    // picture that carries a movie file); without, the name given to writeFiles.
    explicit ShareSession(bool uniqueFilenames = true);
    // Whether shared stills may carry the picture's position (the "Geotagging" setting); off, the
    // position is taken out of every still written, the Live Photo's still included.
    void setKeepsLocation(bool keep) { keepsLocation_ = keep; }
    ~ShareSession();  // a share never finished (cancelled, or its sheet closed) removes its files
    ShareSession(const ShareSession&) = delete;
    ShareSession& operator=(const ShareSession&) = delete;

    // Writes the result's files: the still as "NAME.jpg/.png/.tiff" (by the save type) with
    // the metadata stamped with the digitised date, the software and keyword and the picture's
    // orientation; a GIF as "NAME.gif"; a movie as a copy "NAME.mov"; a Live Photo as copies of
    // its still and movie. Empty with the reason in error when anything failed (and then nothing
    // written is left).
    std::vector<std::filesystem::path> writeFiles(const SharedFiles& result, const Metadata* metadata, ImageSaveType saveType,
                                                  const std::string& name = "Quillora", std::string* error = nullptr);
    // Every file the session holds, in the order written.
    const std::vector<std::filesystem::path>& files() const { return files_; }
    // A held file handed to another program: kept until the process ends.
    void handOver(const std::filesystem::path& file);
    // Ends the share: removes every file still held. Further calls do nothing.
    void finish();
    bool finished() const { return finished_; }

private:
    std::string nameFor(const SharedFiles& result, const std::string& given) const;
    void hold(const std::filesystem::path& file) { files_.push_back(file); }

    bool unique_;
    bool keepsLocation_ = false;
    bool finished_ = false;
    std::vector<std::filesystem::path> files_;
};

// Copies the files into the folder the user chose, never over a file there ("IMG_x.jpg", then
// "IMG_x 2.jpg", ...); answers the copies, or empty with the reason when any copy failed (copies
// already made are removed again).
std::vector<std::filesystem::path> saveFilesToFolder(const std::vector<std::filesystem::path>& files,
                                                     const std::filesystem::path& folder, std::string* error = nullptr);

// The default program for the file: "xdg-open" with the file's absolute path as its one argument.
bool openWithDefaultProgram(ProgramLauncher& launcher, const std::filesystem::path& file);
// The mail composer with the files attached: "xdg-email" with "--subject" (when one is given) and
// one "--attach" per file (absolute paths); when xdg-email cannot be started, a "mailto:" address with the subject
// through xdg-open (the files are then not attached, and the answer is false).
bool mailFiles(ProgramLauncher& launcher, const std::vector<std::filesystem::path>& files, const std::string& subject);
// The same two, told how their program ended as ProgramLauncher::launchWatched tells it (on the
// calling thread, through its event loop, never once `context` has gone). Where xdg-email cannot
// be started, the mailto: address goes to xdg-open as above and the answer is NotStarted (the
// launcher is used for it then, so it must outlive the context).
void openWithDefaultProgramWatched(ProgramLauncher& launcher, const std::filesystem::path& file,
                                   QObject* context, std::function<void(ProgramOutcome)> ended);
void mailFilesWatched(ProgramLauncher& launcher, const std::vector<std::filesystem::path>& files,
                      const std::string& subject, QObject* context,
                      std::function<void(ProgramOutcome)> ended);
// "mailto:", with "?subject=..." when one is given (everything but unreserved characters
// percent-encoded).
std::string mailtoURL(const std::string& subject);

// ---- The app's own activities ----

// One item of a share: a picture, a file, or a text.
struct ShareItem {
    ImageRef image;
    std::filesystem::path url;
    std::string text;
};
// Whether the file name's extension names a picture kind.
bool urlIsImage(const std::filesystem::path& url);
bool isImageInItems(const std::vector<ShareItem>& items);
// The first picture, or the picture read from the first picture file, whichever comes first.
ImageRef imageFromItems(const std::vector<ShareItem>& items);
std::string stringFromItems(const std::vector<ShareItem>& items);

class ShareActivity {
public:
    virtual ~ShareActivity() = default;
    virtual std::string activityType() const = 0;
    virtual std::string activityTitle() const = 0;
    virtual bool canPerformWithActivityItems(const std::vector<ShareItem>& items) const = 0;
    // Answers whether the activity was performed.
    virtual bool performActivity(const std::vector<ShareItem>& items, ProgramLauncher& launcher) = 0;
    // The file the last performance wrote (empty when none).
    const std::filesystem::path& writtenFile() const { return written_; }

protected:
    // Writes the picture as JPEG at 0.9 without metadata under the file name in the private
    // temporary folder (replacing an earlier one).
    std::optional<std::filesystem::path> writeJpeg(const Image& image, const std::string& fileName);
    std::filesystem::path written_;
};

// "Open In": the picture as "Quillora.jpg", opened with the default program.
class OpenActivity : public ShareActivity {
public:
    std::string activityType() const override { return kShareActivityOpenIn; }
    std::string activityTitle() const override;
    bool canPerformWithActivityItems(const std::vector<ShareItem>& items) const override;
    bool performActivity(const std::vector<ShareItem>& items, ProgramLauncher& launcher) override;
    // What performActivity hands to the default program: the items' picture written as JPEG in
    // the private folder; null when there is none or it cannot be written.
    std::optional<std::filesystem::path> writePicture(const std::vector<ShareItem>& items);
};

// The Instagram document ("Quillora.igo"): never offered, and its app cannot be opened here.
class InstagramActivity : public ShareActivity {
public:
    std::string activityType() const override { return kShareActivityInstagram; }
    std::string activityTitle() const override { return "Instagram"; }
    bool canPerformWithActivityItems(const std::vector<ShareItem>&) const override { return false; }
    bool performActivity(const std::vector<ShareItem>& items, ProgramLauncher& launcher) override;
    static bool isInstagramAvailable(const ProgramLauncher& launcher) { return launcher.canOpenURL("instagram://app"); }
};

}  // namespace media
