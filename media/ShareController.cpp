/*
 * Turns a finished picture into files in the private temporary folder and passes files on to a
 * chosen folder, the default program or the mail composer. sharedFilesOf gathers what the picture
 * carries, SharedFiles::kind picks one of four forms, and ShareSession::writeFiles writes that
 * form and records the paths in files_. A recorded path then leaves in one of two ways: handOver
 * releases it so that it outlives the session, or finish, which the destructor also runs, deletes
 * it. A file that another program has yet to read must therefore be handed over before the session
 * ends. The activities at the end need no session and write a single JPEG under a fixed name.
 */
#include "media/ShareController.h"

#include <algorithm>
#include <cctype>

#include "foundation/LogUtility.h"
#include "foundation/Random.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/LivePhoto.h"
#include "media/MetadataCodec.h"
#include "media/VideoAsset.h"
#include "media/VideoUtility.h"
#include "foundation/PercentEncoding.h"

namespace media {

namespace fs = std::filesystem;

namespace {

// 12 random hexadecimal digits, as the last group of a new UUID.
std::string twelveHexDigits() {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    std::uint64_t bits = foundation::randomBits();
    // Each digit comes from the low four bits and the shift brings down the next four, so 12
    // digits use 48 of the 64 bits. Low bits of 0x2F give "F" first, then "2".
    for (int i = 0; i < 12; ++i, bits >>= 4) out += hex[bits & 15];
    return out;
}

// A copy of the file under the name in the private temporary folder; empty on failure.
// A copy of the file in the private folder; empty, with the cause in error, when it cannot be made.
fs::path privateCopy(const fs::path& file, const std::string& fileName, std::string* error) {
    const std::string target = HMFileUtility::temporaryFilename(fileName);
    if (target.empty()) {
        *error = "the temporary folder cannot be made";
        return {};
    }
    std::error_code ec;
    if (!fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec)) {
        *error = ec.message();
        // The name was already taken from the folder, and the caller sees only an empty path, so
        // it has to be given back here.
        HMFileUtility::markUniqueFilenameForDelete(target);
        return {};
    }
    return target;
}

// "<what> could not be <done>: <cause>." (the cause left out when there is none).
std::string because(const std::string& what, const std::string& cause) {
    // With the cause "disk full" this gives "The GIF could not be written: disk full."; with an
    // empty cause it gives "The GIF could not be written."
    return cause.empty() ? what + "." : what + ": " + cause + ".";
}

void removeHeld(const fs::path& file) {
    // Giving the name back removes the file (only ever inside the private folder).
    HMFileUtility::markUniqueFilenameForDelete(file.string());
    HMFileUtility::checkAndValidateFileNames();
}

std::string percentEncoded(const std::string& text) {
    return foundation::percentEncoded(text, "-._~");
}

std::string absoluteArgument(const fs::path& file) {
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    // When the absolute path cannot be worked out, the path is used as given. Normalising works on
    // the text alone, so "/a/b/../c.jpg" becomes "/a/c.jpg" without a look at the disk.
    return (ec ? file : absolute).lexically_normal().string();
}

}  // namespace

SharedKind SharedFiles::kind() const {
    // The order decides when several parts are set: a Live Photo needs both its files, otherwise a
    // movie wins over GIF bytes. Still is also the answer for an empty result, so writeFiles
    // checks the picture itself in that case.
    if (!livePhotoStill.empty() && !livePhotoMovie.empty()) return SharedKind::LivePhoto;
    if (!movie.empty()) return SharedKind::Movie;
    if (gifData) return SharedKind::Gif;
    return SharedKind::Still;
}

std::vector<fs::path> SharedFiles::files() const {
    std::vector<fs::path> list;
    for (const fs::path& file : {movie, livePhotoStill, livePhotoMovie})
        if (!file.empty()) list.push_back(file);
    return list;
}

SharedFiles sharedFilesOf(const ImageRef& picture) {
    SharedFiles shared;
    shared.picture = picture;
    if (!picture) return shared;
    shared.gifData = picture->associatedGifData();
    if (VideoAssetRef video = associatedVideoAsset(*picture)) shared.movie = video->url();
    if (auto live = std::dynamic_pointer_cast<LivePhoto>(picture->associatedObject());
        live && live->wasLoadedFromResourceURLs()) {
        // The two addresses are dereferenced unchecked, which relies on the
        // wasLoadedFromResourceURLs test above.
        shared.livePhotoStill = *live->livePhotoResourcePhotoURL();
        shared.livePhotoMovie = *live->livePhotoResourceVideoURL();
    }
    return shared;
}

ShareSession::ShareSession(bool uniqueFilenames) : unique_(uniqueFilenames) {}

ShareSession::~ShareSession() { finish(); }

std::string ShareSession::nameFor(const SharedFiles& result, const std::string& given) const {
    if (!unique_) return given;
    if (result.kind() == SharedKind::Movie) {
        // A movie "/tmp/ab12.mov" is shared as "IMG_ab12". A movie path without a stem falls
        // through to the random name.
        const std::string stem = result.movie.stem().string();
        if (!stem.empty()) return "IMG_" + stem;
    }
    return "IMG_" + twelveHexDigits();
}

// Every file of one call shares the same base name, so a Live Photo becomes a matching .jpg and
// .mov pair. Files collect in a local list and are held by the session only after all of them
// succeeded; each failure goes through fail, which removes what the call had written so far.
std::vector<fs::path> ShareSession::writeFiles(const SharedFiles& result, const Metadata* metadata, ImageSaveType saveType,
                                               const std::string& name, std::string* error) {
    auto fail = [&](std::vector<fs::path>& written, const std::string& reason) {
        for (const fs::path& file : written) {
            // An earlier call may have held the same path, for instance when the caller gives the
            // same name twice. Its entry must go together with the file.
            files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
            removeHeld(file);
        }
        if (error) *error = reason;
        return std::vector<fs::path>{};
    };
    std::vector<fs::path> written;
    const std::string base = nameFor(result, name);
    switch (result.kind()) {
        case SharedKind::LivePhoto: {
            std::string cause;
            const fs::path still = privateCopy(result.livePhotoStill, base + ".jpg", &cause);
            if (still.empty()) return fail(written, because("The Live Photo could not be copied", cause));
            // Listed before the position is taken out, so a failure in that step removes this copy
            // too.
            written.push_back(still);
            if (!keepsLocation_) {
                // The copy loses the position; its identifier and everything else stay.
                auto bytes = readFile(still);
                // Reading, stripping and writing must all succeed, otherwise the share fails
                // rather than going on with a still that keeps its position. Where reading or
                // stripping fails, the cause is still empty and the message ends after "copied".
                if (!bytes || !removeLocation(*bytes) || !writeFileAtomically(still, *bytes, &cause))
                    return fail(written, because("The Live Photo could not be copied", cause));
            }
            const fs::path movie = privateCopy(result.livePhotoMovie, base + ".mov", &cause);
            if (movie.empty()) return fail(written, because("The Live Photo could not be copied", cause));
            written.push_back(movie);
            break;
        }
        case SharedKind::Movie: {
            std::string cause;
            const fs::path movie = privateCopy(result.movie, base + ".mov", &cause);
            if (movie.empty()) return fail(written, because("The movie could not be copied", cause));
            written.push_back(movie);
            break;
        }
        case SharedKind::Gif: {
            const std::string target = HMFileUtility::temporaryFilename(base + ".gif");
            // Set beforehand for the empty target, where the condition below stops before the
            // write and nothing else would supply a cause.
            std::string cause = "the temporary folder cannot be made";
            if (target.empty() || !writeFileAtomically(target, *result.gifData, &cause)) {
                // This target is not in the written list yet, so fail would not give its name
                // back.
                if (!target.empty()) HMFileUtility::markUniqueFilenameForDelete(target);
                return fail(written, because("The GIF could not be written", cause));
            }
            written.push_back(target);
            break;
        }
        case SharedKind::Still: {
            if (!result.picture) return fail(written, "There is no picture.");
            const Image& picture = *result.picture;
            // A copy is stamped, so the caller's metadata stays as it was; null metadata starts
            // from an empty set.
            Metadata stamped = metadata ? *metadata : Metadata();
            stamped.setImageOrientation(picture.imageOrientation());
            stamped.autoPopulateMetadata(kAutoPopulateDateDigitized | kAutoPopulateSoftware);
            // Done after the other stamping, as the last change before the write.
            if (!keepsLocation_) stamped.removeDictionary(kMetadataGPS);
            std::optional<fs::path> file;
            std::string cause;
            // The write runs inside the callback, so its file and cause come back through the
            // captured variables.
            optimizeImageDestinationForSharing(
                [&] { file = writeImage(picture, base, saveType, &stamped, true, &cause); });
            if (!file) return fail(written, because("The picture could not be written", cause));
            written.push_back(*file);
            break;
        }
    }
    for (const fs::path& file : written) hold(file);
    // Makes a session usable again after finish(). Without this, the next finish() and the
    // destructor would return early and leave the new files behind.
    finished_ = false;
    return written;
}

// Dropping the path from files_ is what keeps finish() from deleting it. A path the session does
// not hold is ignored, so handing over the same single entry twice does no harm.
void ShareSession::handOver(const fs::path& file) {
    auto it = std::find(files_.begin(), files_.end(), file);
    if (it == files_.end()) return;
    files_.erase(it);
    // Held until the process ends; the private folder goes with it.
    HMFileUtility::markUniqueFilename(file.string(), true);
}

void ShareSession::finish() {
    if (finished_) return;
    finished_ = true;
    for (const fs::path& file : files_) removeHeld(file);
    files_.clear();
}

// An empty list of files also answers empty, but leaves error untouched, so the result alone does
// not tell failure from nothing to do.
std::vector<fs::path> saveFilesToFolder(const std::vector<fs::path>& files, const fs::path& folder, std::string* error) {
    std::vector<fs::path> copies;
    auto fail = [&](const std::string& reason) {
        std::error_code ec;
        // The error code is ignored, so one copy that cannot be removed does not stop the removal
        // of the others.
        for (const fs::path& copy : copies) fs::remove(copy, ec);
        if (error) *error = reason;
        return std::vector<fs::path>{};
    };
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail("The folder does not exist.");
    for (const fs::path& file : files) {
        // Streamed into the folder and renamed without replacing: a name taken meanwhile is skipped.
        const std::string stem = file.stem().string(), extension = file.extension().string();
        std::string reason;
        const std::optional<fs::path> copy = copyFileIntoFolder(
            file, folder,
            [&](int n) { return n == 0 ? file.filename().string() : stem + " " + std::to_string(n + 1) + extension; },
            &reason);
        if (!copy) return fail("The file could not be saved there: " + reason);
        copies.push_back(*copy);
    }
    return copies;
}

bool openWithDefaultProgram(ProgramLauncher& launcher, const fs::path& file) {
    return launcher.launch("xdg-open", {absoluteArgument(file)});
}

void openWithDefaultProgramWatched(ProgramLauncher& launcher, const fs::path& file, QObject* context,
                                   std::function<void(ProgramOutcome)> ended) {
    launcher.launchWatched("xdg-open", {absoluteArgument(file)}, context, std::move(ended));
}

std::string mailtoURL(const std::string& subject) {
    // The subject "My photo" gives "mailto:?subject=My%20photo".
    return subject.empty() ? std::string("mailto:") : "mailto:?subject=" + percentEncoded(subject);
}

bool mailFiles(ProgramLauncher& launcher, const std::vector<fs::path>& files, const std::string& subject) {
    std::vector<std::string> arguments;
    if (!subject.empty()) arguments = {"--subject", subject};
    for (const fs::path& file : files) {
        arguments.push_back("--attach");
        // Option and path are separate arguments, so a path with spaces needs no quoting.
        arguments.push_back(absoluteArgument(file));
    }
    if (launcher.launch("xdg-email", arguments)) return true;
    launcher.launch("xdg-open", {mailtoURL(subject)});
    // False even when the mailto: address was opened, because the files did not go along.
    return false;
}

void mailFilesWatched(ProgramLauncher& launcher, const std::vector<fs::path>& files,
                      const std::string& subject, QObject* context,
                      std::function<void(ProgramOutcome)> ended) {
    std::vector<std::string> arguments;
    if (!subject.empty()) arguments = {"--subject", subject};
    for (const fs::path& file : files) {
        arguments.push_back("--attach");
        arguments.push_back(absoluteArgument(file));
    }
    launcher.launchWatched("xdg-email", arguments, context,
                           [&launcher, subject, ended = std::move(ended)](ProgramOutcome outcome) {
                               if (outcome == ProgramOutcome::NotStarted)
                                   launcher.launch("xdg-open", {mailtoURL(subject)});
                               // Reports the outcome of xdg-email, whatever became of the
                               // fallback. An empty function is allowed.
                               if (ended) ended(outcome);
                           });
}

// ---- Activities ----

bool urlIsImage(const fs::path& url) {
    std::string extension = url.extension().string();
    // Lower-casing makes "photo.JPG" match ".jpg". The unsigned char matters because tolower is
    // undefined for negative values, which plain char can give for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* const kinds[] = {".jpg", ".jpeg", ".png", ".tif", ".tiff", ".gif", ".bmp", ".heic", ".webp"};
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return extension == k; });
}

// Judges files by name without reading them, so true does not promise that imageFromItems can load
// a picture.
bool isImageInItems(const std::vector<ShareItem>& items) {
    return std::any_of(items.begin(), items.end(),
                       [](const ShareItem& item) { return item.image || (!item.url.empty() && urlIsImage(item.url)); });
}

ImageRef imageFromItems(const std::vector<ShareItem>& items) {
    for (const ShareItem& item : items) {
        if (item.image) return item.image;
        // The first match decides: its result is returned as it is and later items are not tried.
        if (!item.url.empty() && urlIsImage(item.url)) return imageWithContentsOfFile(item.url);
    }
    return nullptr;
}

std::string stringFromItems(const std::vector<ShareItem>& items) {
    for (const ShareItem& item : items)
        if (!item.image && item.url.empty()) return item.text;
    return {};
}

std::optional<fs::path> ShareActivity::writeJpeg(const Image& image, const std::string& fileName) {
    const fs::path dir = HMFileUtility::temporaryDirectory();
    if (dir.empty()) return std::nullopt;
    const std::vector<std::uint8_t> bytes = jpegRepresentation(image, kJpegSaveQuality, nullptr);
    const fs::path file = dir / fileName;
    if (bytes.empty() || !writeFileAtomically(file, bytes)) return std::nullopt;
    // Set only after the write succeeded, so writtenFile() never names a file whose write failed.
    written_ = file;
    return file;
}

std::string OpenActivity::activityTitle() const { return foundation::Localization::localizedString("Open In"); }

bool OpenActivity::canPerformWithActivityItems(const std::vector<ShareItem>& items) const { return isImageInItems(items); }

bool OpenActivity::performActivity(const std::vector<ShareItem>& items, ProgramLauncher& launcher) {
    const auto file = writePicture(items);
    // Without a written file the launcher is not called and the answer is false.
    return file && openWithDefaultProgram(launcher, *file);
}

std::optional<fs::path> OpenActivity::writePicture(const std::vector<ShareItem>& items) {
    const ImageRef image = imageFromItems(items);
    if (!image) return std::nullopt;
    return writeJpeg(*image, "Quillora.jpg");
}

bool InstagramActivity::performActivity(const std::vector<ShareItem>& items, ProgramLauncher& launcher) {
    const ImageRef image = imageFromItems(items);
    // Availability is asked before writing, so no file is made when the app cannot be opened.
    if (!image || !isInstagramAvailable(launcher)) return false;
    const auto file = writeJpeg(*image, "Quillora.igo");
    return file && openWithDefaultProgram(launcher, *file);
}

}  // namespace media
