// Live Photos: a still JPEG and a short QuickTime movie that carry the same content identifier
// (the still in its maker note, entry "17"; the movie as a QuickTime metadata item), the movie
// also marking the moment of the still with a timed-metadata track. This writes such pairs,
// loads a pair from its two files (checking that they belong together), writes the property
// list of an edited Live Photo, and keeps the Live Photo context with which an edit is made.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/MediaTime.h"
#include "media/Image.h"
#include "media/ImageGeometry.h"
#include "media/Metadata.h"
#include "media/VideoAsset.h"

namespace media {

// A new content identifier: an upper-case UUID (8-4-4-4-12).
std::string newContentIdentifier();

// A Live Photo: the pair of files it was made from and their common identifier.
class LivePhoto : public AssociatedObject {
public:
    const std::string& identifier() const { return identifier_; }
    std::optional<std::filesystem::path> livePhotoResourcePhotoURL() const { return photo_; }
    std::optional<std::filesystem::path> livePhotoResourceVideoURL() const { return video_; }
    void setLivePhotoResourcePhotoURL(std::optional<std::filesystem::path> url) { photo_ = std::move(url); }
    void setLivePhotoResourceVideoURL(std::optional<std::filesystem::path> url) { video_ = std::move(url); }
    bool wasLoadedFromResourceURLs() const { return photo_.has_value() && video_.has_value(); }
    static std::shared_ptr<LivePhoto> make(std::string identifier) {
        auto live = std::make_shared<LivePhoto>();
        live->identifier_ = std::move(identifier);
        return live;
    }

private:
    std::string identifier_;
    std::optional<std::filesystem::path> photo_;
    std::optional<std::filesystem::path> video_;
};
using LivePhotoRef = std::shared_ptr<LivePhoto>;

// Loads a Live Photo from a still and a movie: null unless the still's maker note and the movie's
// metadata carry the same identifier. The two files are remembered on it.
LivePhotoRef livePhotoWithPhotoUrl(const std::filesystem::path& photo, const std::filesystem::path& video,
                                   std::string* error = nullptr);
// The identifier in a still's maker note, or in a movie's metadata.
std::optional<std::string> stillContentIdentifier(const std::filesystem::path& photo);
std::optional<std::string> movieContentIdentifier(const std::filesystem::path& video);

struct LivePhotoWriteResult {
    bool success = false;
    std::string error;
};
// Writes the movie half of a pair: the movie's first video track re-encoded as H.264 at its
// natural size with its transform, no sound, the identifier item and the still-image-time
// track. A failure leaves no file at the destination.
LivePhotoWriteResult exportLivePhotoAsset(const VideoAsset& movie, const std::filesystem::path& destination,
                                          const std::string& identifier);

using LivePhotoCompletion = std::function<void(LivePhotoRef, const std::string& error)>;
// Writes a pair from a still and a movie (a new identifier, a still JPEG at quality 0.9 with the
// metadata, the identifier and the still's orientation, and the movie half) into files with
// names of their own in the private temporary folder, then loads the Live Photo from them. A
// failure removes both files and hands over null with the reason. The completion runs on the
// main queue, or at once with `completionOnMainQueue` false.
void livePhotoWithImage(const Image& still, const VideoAsset& movie, const Metadata* metadata,
                        const LivePhotoCompletion& completion, bool completionOnMainQueue = true);
// The same into the given files, answering directly.
LivePhotoRef writeLivePhotoPair(const Image& still, const VideoAsset& movie, const Metadata* metadata,
                                const std::filesystem::path& photo, const std::filesystem::path& video,
                                std::string* error);

// The adjustment data of an edit and its property list.
struct AdjustmentData {
    std::string formatIdentifier = "com.hollowmere.quillora";
    std::string formatVersion = "1.0";
    std::vector<std::uint8_t> data;
};
// Writes the XML property list (base version 0, the data, an empty editor bundle identifier,
// the format identifier and version) atomically; false on failure.
bool writeLivePhotoEditingAdjustmentData(const AdjustmentData& adjustment, const std::filesystem::path& url);

// ---- Live Photo context ----

struct LivePhotoCropContext {
    Rect relativeCropRect{0, 0, 1, 1};
    double rotationAngle = 0;
    double rotationOffsetAngle = 0;
    static LivePhotoCropContext make(Rect rect, double angle, double offset) { return {rect, angle, offset}; }
    CIImage crop(const CIImage& image) const;
    // The render size of the cropped movie.
    Size cropRenderSizeForAsset(const VideoAsset& asset) const;
};

// Where the edit of a Live Photo of the library goes, in place of the platform's content-editing
// output: the edited still and the edited movie, at the files the library keeps as the asset's
// rendered version (library::writeRenderedVersion names them).
struct LivePhotoEditingOutput {
    std::filesystem::path renderedStillURL;
    std::filesystem::path renderedMovieURL;
};

struct LivePhotoFrame {
    CIImage image;
    MediaTime time{0, 600, true};
    int type = 0;  // 0 the still, 1 a movie frame
    double renderScale = 1;
};

class LivePhotoContext : public AssociatedObject {
public:
    using EditingBlock = std::function<std::optional<CIImage>(const LivePhotoFrame& frame, MediaTime duration,
                                                              MediaTime stillTime, std::string* error)>;
    using ExportDone = std::function<void(VideoAssetRef)>;
    using EditingExportBlock =
        std::function<void(VideoAssetRef movie, const std::vector<MovieMetadataItem>& metadata, ExportDone done)>;
    using StartBlock = std::function<void()>;
    using CompletionBlock = std::function<void(bool success)>;
    using ReadCompletion = std::function<void(std::shared_ptr<LivePhotoContext>, const std::string& error)>;
    using SaveCompletion =
        std::function<void(std::optional<std::filesystem::path> photo, std::optional<std::filesystem::path> video)>;

    LivePhotoRef livePhoto;
    std::optional<std::filesystem::path> photoUrl;
    std::optional<std::filesystem::path> videoUrl;
    std::optional<LivePhotoCropContext> editingCropContext;
    EditingBlock editingBlock;
    EditingExportBlock editingExportBlock;
    StartBlock editingStartBlock;
    CompletionBlock editingCompletionBlock;

    // Copies the Live Photo's two files into files of the context's own; without a still or a
    // movie the completion gets null and the reason. Calls back on the calling thread.
    static void livePhotoContextWithLivePhoto(const LivePhotoRef& livePhoto, const std::function<void(double)>& progress,
                                              const ReadCompletion& completion);
    static std::shared_ptr<LivePhotoContext> livePhotoContextWithEditingBlock(
        EditingBlock editing, EditingExportBlock exporting, StartBlock start, CompletionBlock completion,
        const LivePhotoContext& context);

    bool hasEditing() const { return static_cast<bool>(editingBlock); }
    bool hasEditingCropContext() const { return editingCropContext.has_value(); }
    void raiseEditingStartBlock() const;
    void raiseEditingCompletionBlock(bool success) const;

    // Edits into a new pair of files (a new identifier): the still styled by the editing block
    // (or the edited still given), the movie by the export block or frame by frame by the
    // editing block. Every failure raises the completion block with false and hands over nulls.
    void saveLivePhotoEditingWithMetadataAsync(const Metadata* metadata, const ImageRef& editedStill,
                                               const SaveCompletion& completion);
    // Edits into an editing output: the start block first; the still and every movie frame styled
    // by the editing block (and cropped), with the movie's duration and still moment; the pair keeps
    // the Live Photo's own identifier, being a new version of the same asset. The completion gets
    // (success, the reason of a failure); without a Live Photo or an editing block it gets (false,
    // the reason) at once. A failure leaves neither file at the output.
    using OutputCompletion = std::function<void(bool success, const std::string& error)>;
    void saveLivePhotoEditingToOutput(const LivePhotoEditingOutput& output, const Metadata* metadata,
                                      const OutputCompletion& completion);
    // The same, answered directly; the completion block is raised with the success.
    bool saveLivePhotoEditingToOutput(const LivePhotoEditingOutput& output, const Metadata* metadata,
                                      std::string* error = nullptr);
    // The edit as a Live Photo loaded from the two result files; null when the edit failed.
    LivePhotoRef saveLivePhotoEditingToLivePhoto(const Metadata* metadata, const ImageRef& editedStill = nullptr);
    // Writes the adjustment property list to a file of the context's own and answers it.
    std::optional<std::filesystem::path> writeLivePhotoEditingAdjustmentData(const AdjustmentData& adjustment) const;

    ~LivePhotoContext() override;

private:
    // The files of the private temporary folder the context points at, given back when the last
    // context sharing them (the one that read them and the edited contexts made from it) goes.
    struct OwnedFiles {
        std::mutex mutex;
        std::vector<std::filesystem::path> files;
        void add(const std::filesystem::path& file);
        ~OwnedFiles();
    };
    std::shared_ptr<OwnedFiles> owned_ = std::make_shared<OwnedFiles>();
};

// Objects that carry a Live Photo or a context.
bool hasAssociatedLivePhotoContext(const Image& image);
std::shared_ptr<LivePhotoContext> associatedLivePhotoContext(const Image& image);
bool hasAssociatedLivePhotoEditingContext(const Image& image);
bool hasAssociatedLivePhoto(const Image& image);
LivePhotoRef associatedLivePhoto(const Image& image);

}  // namespace media
