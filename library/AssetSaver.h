// Saving results into the library: a result picture becomes a file in our private temporary
// folder (in the file kind of the save-type setting, with its metadata), then a new asset is made
// from that file (or from a finished GIF, movie or Live Photo pair) by one atomic rename into the
// application's album "Quillora" (the top of the picture folder when the album setting is off).
// A rendered version and our adjustment data go beside the original (the rendered file in the
// album's ".quillora" folder, the data in the XMP sidecar). A failed save is retried up to ten
// more times; a retry repeats only the steps that have not yet succeeded, so no file is ever
// moved twice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/Asset.h"
#include "library/Sidecar.h"
#include "media/Image.h"
#include "media/ImageFiles.h"
#include "media/Metadata.h"

namespace library {

class PhotoLibrary;

// The settings a save reads, at save time.
struct SaveSettings {
    media::ImageSaveType saveType = media::ImageSaveType::JPEG;  // JPEG at 0.9, PNG or TIFF
    bool useCustomAlbum = true;  // results go into (and are added to) the application's album
    bool geotag = false;         // results may carry a position
};

// The auto-populate bits of a result file and of a rendered version: date digitised, the
// product's software and keyword, the edit keyword.
inline constexpr std::uint32_t kResultAutoPopulateBits = 28;
inline constexpr int kMaximumSaveRetries = 10;

// Whether the file name's extension names a picture kind (".jpg", ".png", ".tiff"...).
bool urlIsImage(const std::filesystem::path& path);

// Writes the rendered version of a picture file (upright JPEG at 0.9 with the rendered-version
// metadata, the position only with geotagging on) into its album's ".quillora" folder and our
// adjustment data with its name into the file's sidecar, keeping the sidecar's other entries. A
// rendered picture that carries a Live Photo edit has its context write the edited pair there
// instead: the still under that name, the movie beside it (renderedMovieFor).
// The movie beside a rendered version that is the still of an edited Live Photo ("a.jpg.jpg" has
// "a.jpg.mov").
std::filesystem::path renderedMovieFor(const std::filesystem::path& renderedStill);
bool writeRenderedVersion(const std::filesystem::path& file, const media::ImageRef& rendered,
                          const media::Metadata& metadata, const std::vector<std::uint8_t>& adjustmentBytes,
                          bool geotag, std::string* error = nullptr);

// The steps of one save, for the failure hook of tests.
enum class SaveStep { MoveOriginal, MovePairedMovie, WriteRenderedVersion, Index };

class AssetSaver {
public:
    using SettingsProvider = std::function<SaveSettings()>;
    // (success, error message when it failed, the new asset when it succeeded)
    using Completion = std::function<void(bool, const std::optional<std::string>&, const std::optional<Asset>&)>;

    AssetSaver(PhotoLibrary& library, SettingsProvider settings);

    // A result written to a temporary file: the metadata copied, stamped with the result bits
    // when autoPopulate is set, the position dropped unless geotagging is on now, and the
    // picture's orientation recorded last (so the file shows the picture as it is shown). The
    // kind is the save-type setting with useAlternateFormats, else JPEG. Null with a message.
    std::optional<std::filesystem::path> writeImage(const media::ImageRef& image, const media::Metadata* metadata,
                                                    bool autoPopulate = false, bool copyData = false,
                                                    bool useAlternateFormats = false, std::string* error = nullptr);
    // Metadata of a rendered version: the result bits and orientation up.
    static media::Metadata renderedContentMetadata(const media::Metadata* metadata);

    // What a new asset is made of.
    struct NewAsset {
        std::filesystem::path original;     // a finished picture, GIF or movie file (a file of
                                            // the library is copied, any other file moved)
        std::filesystem::path pairedMovie;  // with a still: the Live Photo's movie
        media::ImageRef rendered;           // a rendered version to keep beside the original
        std::optional<std::vector<std::uint8_t>> adjustmentBytes;
        media::Metadata metadata;           // for the rendered version
    };
    // Makes the new asset; the completion runs once, after the last attempt.
    void saveAsset(const NewAsset& request, const Completion& completion);
    // A result picture as a new asset in the kind of the setting; the temporary file is removed
    // whatever the outcome. The completion receives the error or none.
    void exportNewAsset(const media::ImageRef& image, const media::Metadata* metadata, bool autoPopulate,
                        const std::function<void(const std::optional<std::string>&)>& completion);
    // Finished files handed over by the movie and Live Photo writers.
    void saveMovie(const std::filesystem::path& movie, const Completion& completion);
    void saveLivePhoto(const std::filesystem::path& still, const std::filesystem::path& movie,
                       const Completion& completion);
    void saveGifData(const std::vector<std::uint8_t>& gif, const Completion& completion);

    // The application's album, made on demand.
    std::optional<AssetCollection> assetCollectionForApplicationAlbum();
    SaveSettings settings() const { return settings_ ? settings_() : SaveSettings{}; }
    PhotoLibrary& library() const { return library_; }
    // The asset this saver made last (of any kind); none before the first save.
    std::optional<Asset> lastAsset() const;
    // With the album setting on, puts the last saved asset into the application's album (one
    // rename, only when it is elsewhere).
    void addLastAssetToAssetCollectionForApplicationAlbum();

    // Tests: answers true to make that step of that attempt fail.
    std::function<bool(SaveStep, int attempt)> failureHook;

private:
    struct Progress {
        std::filesystem::path copiedOriginal;
        std::filesystem::path placedOriginal;
        std::filesystem::path placedMovie;
        bool renderedWritten = false;
    };
    std::optional<std::string> attempt(const NewAsset& request, Progress& progress, int attempt);
    std::filesystem::path destinationFolder() const;

    PhotoLibrary& library_;
    SettingsProvider settings_;
    std::string lastIdentifier_;
};

}  // namespace library
