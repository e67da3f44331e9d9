/*
 * Turns result pictures, finished movies, GIFs and Live Photo pairs into files of the library's
 * picture folder. The entry for each kind builds a NewAsset and hands it to saveAsset, which runs
 * attempt until one returns no error. A Progress object carries over what earlier attempts got
 * done: the original is placed first, then the rendered version and its sidecar, which take their
 * names from the placed file, and the index is scanned last. The code runs synchronously, so a
 * completion has been called by the time its entry returns. lastIdentifier_ links a save to
 * lastAsset and to a later move into the album.
 */
#include "library/AssetSaver.h"

#include <chrono>
#include <ctime>

#include <QUuid>

#include "library/ImageHeader.h"
#include "library/PhotoLibrary.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/ImageGeometry.h"
#include "media/LivePhoto.h"

namespace library {

namespace fs = std::filesystem;

namespace {

// Names temporary files: a new UUID on each call keeps files that share the temporary folder
// apart.
std::string uniqueString() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// "Quillora 2026-12-17 00.12.05<ext>": the name a result saved at the time gets in the picture folder.
std::string resultName(std::chrono::system_clock::time_point when, const std::string& extension) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    // A stamp such as "2026-12-17 00.12.05" takes 19 characters and a terminator, so it fits. Its
    // resolution is one second: two results of the same second and extension get the same name
    // here.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &tm);
    return std::string("Quillora ") + stamp + extension;
}

}  // namespace

bool urlIsImage(const fs::path& path) { return isImageExtension(path); }

fs::path renderedMovieFor(const fs::path& renderedStill) {
    fs::path movie = renderedStill;
    return movie.replace_extension(".mov");
}

// Works in the order read, check, write the picture, write the sidecar, and a failure returns
// before the next step. The call can be repeated after a failure, because the rendered file's name
// depends only on the original's name and the same file is written again.
bool writeRenderedVersion(const fs::path& file, const media::ImageRef& rendered, const media::Metadata& metadata,
                          const std::vector<std::uint8_t>& adjustmentBytes, bool geotag, std::string* error) {
    auto sidecar = readSidecar(file, error);
    if (!sidecar) return false;
    // The extension is appended, not replaced: "a.png" gives "a.png.jpg" and "a.jpg" gives
    // "a.jpg.jpg", so two originals that differ only in extension keep separate rendered versions.
    std::string name = file.filename().string() + ".jpg";
    sidecar->adjustment = applicationAdjustmentData(adjustmentBytes);
    sidecar->renderedVersion = name;
    // A sidecar that would refuse the edit is known before the rendered version is written: that
    // would otherwise replace the one the old sidecar names, or be left named by none.
    if (!canWriteSidecar(file, *sidecar, error)) return false;
    // This metadata says orientation up, which is true only of the turned bitmap made below; the
    // two have to stay together.
    media::Metadata md = AssetSaver::renderedContentMetadata(&metadata);
    if (!geotag) md.removeDictionary(media::kMetadataGPS);
    media::ImageRef upright = rendered ? media::normalizeOrientation(rendered) : nullptr;
    fs::path folder = renderedVersionsFolder(file);
    std::error_code ec;
    // The error code only keeps this from throwing. A folder that could not be made shows up as a
    // failed write below, which has the message.
    fs::create_directories(folder, ec);
    if (const auto context = rendered ? media::associatedLivePhotoContext(*rendered) : nullptr;
        context && context->hasEditing()) {
        // A Live Photo's edit: its context writes the edited still and movie as the rendered version.
        std::string reason;
        if (!context->saveLivePhotoEditingToOutput({folder / name, renderedMovieFor(folder / name)}, &md,
                                                   &reason)) {
            if (error) *error = "The edited Live Photo could not be written: " + reason + ".";
            return false;
        }
    } else {
        std::string cause = "there is no picture";
        // Empty bytes stand for both a missing picture and a failed encoding; the next line tells
        // them apart for the message. A failed write reports through the same string.
        const std::vector<std::uint8_t> bytes =
            upright ? media::jpegRepresentation(*upright, media::kJpegSaveQuality, &md)
                    : std::vector<std::uint8_t>();
        if (upright && bytes.empty()) cause = "the picture could not be encoded";
        if (bytes.empty() || !media::writeFileAtomically(folder / name, bytes, &cause)) {
            if (error) *error = "The rendered version could not be written: " + cause + ".";
            return false;
        }
    }
    // Last, so that the sidecar names the rendered version only once that file is written.
    return writeSidecar(file, *sidecar, error);
}

AssetSaver::AssetSaver(PhotoLibrary& library, SettingsProvider settings)
    : library_(library), settings_(std::move(settings)) {}

std::optional<fs::path> AssetSaver::writeImage(const media::ImageRef& image, const media::Metadata* metadata,
                                               bool autoPopulate, bool copyData, bool useAlternateFormats,
                                               std::string* error) {
    if (!image) {
        if (error) *error = "There is no picture to save.";
        return std::nullopt;
    }
    // Read once, so that the position and the file kind are decided by the same settings.
    SaveSettings settings = settings_ ? settings_() : SaveSettings{};
    // Works on a copy: the stamping and the removal of the position below do not reach the
    // caller's metadata. Without metadata it starts from an empty set.
    media::Metadata md = metadata ? *metadata : media::Metadata{};
    if (autoPopulate) md.autoPopulateMetadata(kResultAutoPopulateBits);
    // The settings of this moment decide about the position, whatever the metadata was made with.
    if (!settings.geotag) md.removeDictionary(media::kMetadataGPS);
    // Last, so that no stamping can leave a stale orientation: the file turns the stored bitmap
    // the way the picture is shown.
    md.setImageOrientation(image->imageOrientation());
    const media::ImageSaveType type = useAlternateFormats ? settings.saveType : media::ImageSaveType::JPEG;
    std::string cause;
    auto path = media::writeImage(*image, uniqueString(), type, &md, copyData, &cause);
    if (!path && error) *error = "The picture could not be written: " + cause + ".";
    return path;
}

// Leaves the position in place if the metadata has one; writeRenderedVersion removes it afterwards
// when geotagging is off.
media::Metadata AssetSaver::renderedContentMetadata(const media::Metadata* metadata) {
    media::Metadata md = metadata ? *metadata : media::Metadata{};
    md.autoPopulateMetadata(kResultAutoPopulateBits);
    md.setImageOrientation(media::ImageOrientation::Up);
    return md;
}

// Asks for the settings on each call, so a retry follows an album setting changed since the last
// attempt. Without a provider the defaults apply, which choose the application's album.
fs::path AssetSaver::destinationFolder() const {
    SaveSettings settings = settings_ ? settings_() : SaveSettings{};
    return settings.useCustomAlbum ? library_.paths().applicationAlbum() : library_.paths().pictures;
}

// Returns nothing on success and the message on failure. Steps recorded in progress are skipped,
// so the same Progress must be passed to each attempt of one save and to no other save.
std::optional<std::string> AssetSaver::attempt(const NewAsset& request, Progress& progress, int attempt) {
    auto fails = [&](SaveStep step) { return failureHook && failureHook(step, attempt); };
    std::string error;
    if (progress.placedOriginal.empty()) {
        // Both hooks are asked before any file is touched, so a simulated failure leaves the
        // sources in place for the next attempt.
        if (fails(SaveStep::MoveOriginal)) return "The file could not be moved into the library.";
        if (!request.pairedMovie.empty() && fails(SaveStep::MovePairedMovie))
            return "The movie could not be moved into the library.";
        // A file of the library itself is never taken away from its place: a copy is moved.
        fs::path source = request.original;
        // A non-empty relative path means that the source lies inside the picture folder.
        if (!relativePathInside(library_.paths().pictures, source).empty()) {
            fs::path copy = media::HMFileUtility::temporaryDirectory() / (uniqueString() + source.extension().string());
            std::error_code ec;
            if (!fs::copy_file(source, copy, ec)) return "The original could not be copied: " + ec.message();
            progress.copiedOriginal = copy;
        }
        if (!progress.copiedOriginal.empty()) source = progress.copiedOriginal;
        // The extension comes from the request, while the copy's own name is a UUID that does not
        // reach the library.
        const std::string name = resultName(library_.now(), request.original.extension().string());
        std::optional<fs::path> placed;
        if (request.pairedMovie.empty()) {
            placed = moveFileIntoFolder(source, destinationFolder(), name, &error);
        } else if (auto pair = movePairIntoFolder(source, request.pairedMovie, destinationFolder(),
                                                  fs::path(name).stem().string(), &error)) {
            // A Live Photo's two halves get their names together, both free.
            placed = pair->first;
            progress.placedMovie = pair->second;
        }
        // The copy is deleted and forgotten, so the next attempt makes a new one and a save that
        // fails for good leaves none behind.
        if (!placed) {
            std::error_code ec;
            if (!progress.copiedOriginal.empty()) fs::remove(progress.copiedOriginal, ec);
            progress.copiedOriginal.clear();
            return error;
        }
        // Set only after the move succeeded. From here on a retry must not enter the block above,
        // because the source is no longer at its old path.
        progress.placedOriginal = *placed;
    }
    if (request.rendered && !progress.renderedWritten) {
        if (fails(SaveStep::WriteRenderedVersion)) return "The rendered version could not be written.";
        bool geotag = settings_ && settings_().geotag;
        if (!writeRenderedVersion(progress.placedOriginal, request.rendered, request.metadata,
                                  request.adjustmentBytes.value_or(std::vector<std::uint8_t>{}), geotag, &error))
            return error;
        // Kept apart from the placed original, so a failure in the index step does not encode and
        // write the rendered version again.
        progress.renderedWritten = true;
    }
    if (fails(SaveStep::Index)) return "The library could not be updated.";
    library_.scan();
    // The save is what lies on disk: a file in place is saved even when the index could not take
    // it in (it is listed by the next scan that can), so that nobody is invited to save it twice.
    std::error_code ec;
    if (!fs::is_regular_file(progress.placedOriginal, ec)) return "The saved file is no longer in the library's folder.";
    auto asset = library_.assetForFile(progress.placedOriginal);
    // When the scan did not list the file, the identifier is derived from its path relative to the
    // picture folder. lastAsset can then find it once a later scan takes it in; until then a
    // successful save may report no asset.
    lastIdentifier_ = asset ? asset->localIdentifier
                            : localIdentifierForPath(relativePathInside(library_.paths().pictures, progress.placedOriginal));
    return std::nullopt;
}

void AssetSaver::saveAsset(const NewAsset& request, const Completion& completion) {
    Progress progress;
    std::optional<std::string> error;
    // Counts from 0 up to and including the maximum: one first attempt and 10 retries make at most
    // 11. They follow each other without a pause, and the error reported at the end is that of the
    // last one.
    for (int tryCount = 0; tryCount <= kMaximumSaveRetries; ++tryCount) {
        error = attempt(request, progress, tryCount);
        if (!error) {
            if (completion) completion(true, std::nullopt, lastAsset());
            return;
        }
    }
    if (completion) completion(false, error, std::nullopt);
}

void AssetSaver::exportNewAsset(const media::ImageRef& image, const media::Metadata* metadata, bool autoPopulate,
                                const std::function<void(const std::optional<std::string>&)>& completion) {
    std::string error;
    // The two true arguments copy the metadata's data and choose the file kind of the save-type
    // setting instead of plain JPEG.
    auto file = writeImage(image, metadata, autoPopulate, true, true, &error);
    if (!file) {
        if (completion) completion(error);
        return;
    }
    NewAsset request;
    request.original = *file;
    std::optional<std::string> outcome;
    // Capturing outcome by reference works because saveAsset calls the completion before it
    // returns. It stays empty on success.
    saveAsset(request, [&](bool, const std::optional<std::string>& e, const std::optional<Asset>&) { outcome = e; });
    // The temporary name is given back (its file, if still there, removed) whatever the outcome.
    media::HMFileUtility::markUniqueFilenameForDelete(file->string());
    media::HMFileUtility::checkAndValidateFileNames();
    if (completion) completion(outcome);
}

void AssetSaver::saveMovie(const fs::path& movie, const Completion& completion) {
    NewAsset request;
    request.original = movie;
    saveAsset(request, completion);
}

// Setting pairedMovie makes attempt move both files as a pair under one common stem.
void AssetSaver::saveLivePhoto(const fs::path& still, const fs::path& movie, const Completion& completion) {
    NewAsset request;
    request.original = still;
    request.pairedMovie = movie;
    saveAsset(request, completion);
}

void AssetSaver::saveGifData(const std::vector<std::uint8_t>& gif, const Completion& completion) {
    fs::path dir = media::HMFileUtility::temporaryDirectory();
    fs::path file = dir / (uniqueString() + ".gif");
    // This text is reported only when the folder is empty, since the write is then not tried; a
    // failed write supplies its own reason.
    std::string error = "the temporary folder cannot be made";
    if (dir.empty() || !media::writeFileAtomically(file, gif, &error)) {
        if (completion) completion(false, "The GIF could not be written: " + error + ".", std::nullopt);
        return;
    }
    NewAsset request;
    request.original = file;
    saveAsset(request, completion);
    std::error_code ec;
    // After a successful save the file has been moved away and this does nothing; after a failed
    // one it removes the leftover.
    fs::remove(file, ec);
}

std::optional<AssetCollection> AssetSaver::assetCollectionForApplicationAlbum() { return library_.applicationAlbum(); }

// Looks the asset up anew on each call, so it gives none once the index no longer lists that
// identifier.
std::optional<Asset> AssetSaver::lastAsset() const {
    if (lastIdentifier_.empty()) return std::nullopt;
    return library_.assetWithIdentifier(lastIdentifier_);
}

void AssetSaver::addLastAssetToAssetCollectionForApplicationAlbum() {
    if (!settings_ || !settings_().useCustomAlbum) return;
    auto last = lastAsset();
    if (!last) return;
    auto album = assetCollectionForApplicationAlbum();
    // A save made with the album setting on is already there, so the move below is for one that
    // was placed while the setting was off.
    if (!album || last->album == album->folder) return;
    fs::path file = library_.absolutePath(*last);
    fs::path folder = library_.paths().applicationAlbum();
    std::optional<fs::path> placed;
    if (last->pairedVideo.empty()) {
        placed = moveFileIntoFolder(file, folder, file.filename().string());
    } else if (auto pair = movePairIntoFolder(file, library_.paths().pictures / last->pairedVideo, folder,
                                              file.stem().string())) {
        placed = pair->first;
    }
    if (!placed) return;
    std::error_code ec;
    // The sidecar is found by its picture's file name, so it follows under the name the picture
    // actually got in the album.
    if (fs::exists(sidecarPath(file), ec))
        moveFileIntoFolder(sidecarPath(file), folder, sidecarPath(*placed).filename().string());
    library_.scan();
    // The identifier held so far belongs to the old place; without this update lastAsset could
    // lose the moved file.
    if (auto moved = library_.assetForFile(*placed)) lastIdentifier_ = moved->localIdentifier;
}

}  // namespace library
