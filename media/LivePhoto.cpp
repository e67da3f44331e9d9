#include "media/LivePhoto.h"

#include <plist/plist.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

#include "foundation/Random.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/MetadataCodec.h"
#include "media/QuickTimeBoxes.h"
#include "media/VideoSource.h"
#include "media/VideoUtility.h"
#include "platform/dispatch/Queue.h"

namespace media {

namespace fs = std::filesystem;
namespace dispatch = platform::dispatch;

std::string newContentIdentifier() {
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const std::uint64_t v = foundation::randomBits();
        for (int k = 0; k < 8; ++k) bytes[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant
    static const char* const kHex = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 15]);
    }
    return text;
}

std::optional<std::string> stillContentIdentifier(const fs::path& photo) {
    std::optional<std::vector<std::uint8_t>> bytes = readFile(photo, std::size_t(256) << 20);
    if (!bytes) return std::nullopt;
    std::shared_ptr<Metadata> metadata = readMetadata(bytes->data(), bytes->size());
    return metadata ? metadata->livePhotoIdentifier() : std::nullopt;
}

std::optional<std::string> movieContentIdentifier(const fs::path& video) {
    std::optional<qt::MovieBoxInfo> info = qt::readMovieBoxInfo(video);
    return info ? livePhotoIdentifier(info->items) : std::nullopt;
}

LivePhotoRef livePhotoWithPhotoUrl(const fs::path& photo, const fs::path& video, std::string* error) {
    auto fail = [&](const char* text) -> LivePhotoRef {
        if (error) *error = text;
        return nullptr;
    };
    const std::optional<std::string> still = stillContentIdentifier(photo);
    if (!still) return fail("the still carries no content identifier");
    const std::optional<std::string> movie = movieContentIdentifier(video);
    if (!movie) return fail("the movie carries no content identifier");
    if (*still != *movie) return fail("the still and the movie carry different identifiers");
    LivePhotoRef live = LivePhoto::make(*still);
    live->setLivePhotoResourcePhotoURL(photo);
    live->setLivePhotoResourceVideoURL(video);
    return live;
}

namespace {

MovieMetadataItem identifierItem(const std::string& identifier) {
    return {"mdta", kContentIdentifierKey, identifier, qt::kDataTypeNameUTF8};
}

// The timed-metadata tracks of a movie (the still-image time among them), for passing through.
std::optional<qt::TimedMetadataTrack> timedMetadataOf(const fs::path& movie) {
    std::optional<qt::MovieBoxInfo> info = qt::readMovieBoxInfo(movie);
    if (!info) return std::nullopt;
    for (const qt::MovieTrackBoxes& track : info->tracks)
        if (track.sampleEntry == qt::fourcc("mebx") && !track.keys.empty() && !track.samples.empty())
            return qt::TimedMetadataTrack{track.timescale, track.keys, track.samples};
    return std::nullopt;
}

void removeFiles(std::initializer_list<fs::path> paths) {
    for (const fs::path& p : paths) {
        std::error_code ec;
        if (!p.empty()) fs::remove(p, ec);
    }
}

}  // namespace

LivePhotoWriteResult exportLivePhotoAsset(const VideoAsset& movie, const fs::path& destination,
                                          const std::string& identifier) {
    LivePhotoWriteResult result;
    if (!movie.facts().hasVideo) return {false, "the movie has no video track"};
    std::string openError;
    std::unique_ptr<VideoSource> reader = VideoSource::open(movie.url(), VideoSourceOptions{.timescale = 600}, &openError);
    if (!reader) return {false, "the movie cannot be decoded: " + openError};
    MovieWriterSettings settings = MovieWriterSettings::sized(reader->info().width, reader->info().height);
    settings.realTime = true;
    settings.transform = movie.facts().preferredTransform;
    settings.items = {identifierItem(identifier)};
    settings.metadataTrack = qt::stillImageTimeTrack();
    std::string error;
    std::unique_ptr<MovieFileWriter> writer = MovieFileWriter::create(destination, settings, &error);
    if (!writer) return {false, error};
    writer->startSession(MediaTime{0, 600, true});
    DecodedFrame frame;
    VideoSource::Read read = VideoSource::Read::Frame;
    while ((read = reader->read(frame)) == VideoSource::Read::Frame)
        if (!writer->appendVideoFrame(frame.pixels.data(), frame.bytesPerRow, frame.time)) break;
    if (read == VideoSource::Read::Failed) {
        writer->cancel();
        return {false, "the movie could not be decoded to its end: " + reader->error()};
    }
    if (!writer->finish(&error)) return {false, error};
    return {true, {}};
}

LivePhotoRef writeLivePhotoPair(const Image& still, const VideoAsset& movie, const Metadata* metadata,
                                const fs::path& photo, const fs::path& video, std::string* error) {
    removeFiles({photo, video});
    const std::string identifier = newContentIdentifier();
    Metadata stamped = metadata ? *metadata : Metadata();
    stamped.setLivePhotoIdentifier(identifier);
    stamped.setImageOrientation(still.imageOrientation());
    if (!writeJpegRepresentation(still, kJpegSaveQuality, &stamped, photo)) {
        if (error) *error = "the still could not be written";
        return nullptr;
    }
    const LivePhotoWriteResult written = exportLivePhotoAsset(movie, video, identifier);
    if (!written.success) {
        removeFiles({photo, video});
        if (error) *error = written.error;
        return nullptr;
    }
    LivePhotoRef live = livePhotoWithPhotoUrl(photo, video, error);
    if (!live) removeFiles({photo, video});
    return live;
}

void livePhotoWithImage(const Image& still, const VideoAsset& movie, const Metadata* metadata,
                        const LivePhotoCompletion& completion, bool completionOnMainQueue) {
    const fs::path photo = HMFileUtility::temporaryFilename("QuilloraLivePhoto.jpg");
    const fs::path video = HMFileUtility::temporaryFilename("QuilloraLivePhoto.mov");
    std::string error;
    LivePhotoRef live;
    if (photo.empty() || video.empty()) {
        error = "no temporary folder";
    } else {
        live = writeLivePhotoPair(still, movie, metadata, photo, video, &error);
    }
    if (!live) {
        HMFileUtility::markUniqueFilenameForDelete(photo.string());
        HMFileUtility::markUniqueFilenameForDelete(video.string());
    }
    if (!completion) return;
    if (completionOnMainQueue) {
        dispatch::mainQueue().async([completion, live, error] { completion(live, error); });
    } else {
        completion(live, error);
    }
}

bool writeLivePhotoEditingAdjustmentData(const AdjustmentData& adjustment, const fs::path& url) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "adjustmentBaseVersion", plist_new_uint(0));
    plist_dict_set_item(dict, "adjustmentData",
                        plist_new_data(reinterpret_cast<const char*>(adjustment.data.data()), adjustment.data.size()));
    plist_dict_set_item(dict, "adjustmentEditorBundleID", plist_new_string(""));
    plist_dict_set_item(dict, "adjustmentFormatIdentifier", plist_new_string(adjustment.formatIdentifier.c_str()));
    plist_dict_set_item(dict, "adjustmentFormatVersion", plist_new_string(adjustment.formatVersion.c_str()));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    plist_free(dict);
    if (xml == nullptr) return false;
    const bool ok = writeFileAtomically(url, reinterpret_cast<const std::uint8_t*>(xml), length);
    plist_to_xml_free(xml);
    return ok;
}

// ---- Crop ----

CIImage LivePhotoCropContext::crop(const CIImage& image) const {
    CIImage result = image;
    Rect cropRect = image.extent;
    applyCropToCIimage(image, relativeCropRect, rotationAngle, rotationOffsetAngle,
                       [&](const CIImage& turned, bool, Rect crop) {
                           result = turned;
                           cropRect = crop;
                       });
    // The turned picture drawn over the crop rectangle alone.
    ImageRef rendered = imageWithCIImage(result, cropRect);
    if (!rendered) return result;
    return CIImage{rendered, Rect{0, 0, double(rendered->pixelWidth()), double(rendered->pixelHeight())}, image.properties};
}

Size LivePhotoCropContext::cropRenderSizeForAsset(const VideoAsset& asset) const {
    const Size pixels = asset.pixelVideoDimensions();
    const Size normalized = asset.normalizedVideoDimensions();
    const double pw = pixels.width, ph = pixels.height, nw = normalized.width, nh = normalized.height;
    double W = pw, H = ph;
    if ((nw < nh && pw >= ph) || (nw > nh && ph >= pw)) {
        W = ph;
        H = pw;
    }
    const double w = W * relativeCropRect.width;
    const double h = H * relativeCropRect.height;
    if (std::fabs(rotationAngle - 1.5707963267948966) < 0.001 || std::fabs(rotationAngle - 4.71238898038469) < 0.001)
        return {h, w};
    return {w, h};
}

// ---- Context ----

namespace {

void onMainThread(const std::function<void()>& block) {
    if (dispatch::isMainThread()) {
        block();
    } else {
        dispatch::mainQueue().sync(block);
    }
}

// A copy of a file into a name of its own in the private folder; empty on failure.
fs::path copyIntoPrivateFolder(const fs::path& source, const std::string& name) {
    const fs::path target = HMFileUtility::temporaryFilename(name);
    if (target.empty()) return {};
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        HMFileUtility::markUniqueFilenameForDelete(target.string());
        return {};
    }
    return target;
}

}  // namespace

void LivePhotoContext::OwnedFiles::add(const fs::path& file) {
    std::lock_guard lock(mutex);
    files.push_back(file);
}

LivePhotoContext::OwnedFiles::~OwnedFiles() {
    for (const fs::path& p : files) HMFileUtility::markUniqueFilenameForDelete(p.string());
}

LivePhotoContext::~LivePhotoContext() = default;

void LivePhotoContext::livePhotoContextWithLivePhoto(const LivePhotoRef& livePhoto,
                                                     const std::function<void(double)>& progress,
                                                     const ReadCompletion& completion) {
    auto answer = [&](std::shared_ptr<LivePhotoContext> context, const std::string& error) {
        if (completion) completion(std::move(context), error);
    };
    // A Live Photo without its two files cannot be read: the caller hears why.
    if (!livePhoto || !livePhoto->livePhotoResourcePhotoURL() || !livePhoto->livePhotoResourceVideoURL())
        return answer(nullptr, "the Live Photo has no still or no movie");
    const fs::path photo = copyIntoPrivateFolder(*livePhoto->livePhotoResourcePhotoURL(), "QuilloraLivePhoto.jpg");
    if (photo.empty()) return answer(nullptr, "the still could not be copied");
    if (progress) progress(0.5);
    const fs::path video = copyIntoPrivateFolder(*livePhoto->livePhotoResourceVideoURL(), "QuilloraLivePhoto.mov");
    if (video.empty()) {
        HMFileUtility::markUniqueFilenameForDelete(photo.string());
        return answer(nullptr, "the movie could not be copied");
    }
    if (progress) progress(1.0);
    auto context = std::make_shared<LivePhotoContext>();
    context->livePhoto = livePhoto;
    context->photoUrl = photo;
    context->videoUrl = video;
    context->owned_->add(photo);
    context->owned_->add(video);
    answer(context, {});
}

std::shared_ptr<LivePhotoContext> LivePhotoContext::livePhotoContextWithEditingBlock(
    EditingBlock editing, EditingExportBlock exporting, StartBlock start, CompletionBlock completion,
    const LivePhotoContext& context) {
    auto copy = std::make_shared<LivePhotoContext>();
    copy->livePhoto = context.livePhoto;
    copy->photoUrl = context.photoUrl;
    copy->videoUrl = context.videoUrl;
    copy->editingCropContext = context.editingCropContext;
    copy->owned_ = context.owned_;  // the copy points at the same files: it shares their ownership
    copy->editingBlock = std::move(editing);
    copy->editingExportBlock = std::move(exporting);
    copy->editingStartBlock = std::move(start);
    copy->editingCompletionBlock = std::move(completion);
    return copy;
}

void LivePhotoContext::raiseEditingStartBlock() const {
    if (editingStartBlock) onMainThread(editingStartBlock);
}
void LivePhotoContext::raiseEditingCompletionBlock(bool success) const {
    if (editingCompletionBlock) onMainThread([&] { editingCompletionBlock(success); });
}

namespace {

// The edited still (the given picture, or the still drawn by the editing block) written as a JPEG
// that carries the pair's identifier; false when it cannot be drawn or written.
bool writeEditedStill(const ImageRef& editedStill, const ImageRef& stillPicture,
                      const LivePhotoContext::EditingBlock& editingBlock, const Metadata* metadata,
                      const std::string& identifier, MediaTime duration, MediaTime stillTime,
                      const fs::path& stillPath) {
    std::optional<CIImage> edited;
    if (editedStill) {
        edited = CIImage{editedStill, Rect{0, 0, double(editedStill->pixelWidth()), double(editedStill->pixelHeight())}, nullptr};
    } else {
        std::string error;
        LivePhotoFrame frame{CIImage{stillPicture, Rect{0, 0, double(stillPicture->pixelWidth()),
                                                        double(stillPicture->pixelHeight())},
                                     nullptr},
                             stillTime, 0, 1.0};
        edited = editingBlock(frame, duration, stillTime, &error);
        if (!error.empty()) edited.reset();
    }
    if (!edited || !edited->image) return false;
    ImageRef stillImage = imageWithCIImage(*edited, edited->extent);
    Metadata stamped = metadata ? *metadata : Metadata();
    stamped.setLivePhotoIdentifier(identifier);
    if (stillImage) stamped.setImageOrientation(stillImage->imageOrientation());
    return stillImage && writeJpegRepresentation(*stillImage, kJpegSaveQuality, &stamped, stillPath);
}

// What the movie of an edited pair is made from.
struct EditedMovieSource {
    const VideoAssetRef& movie;
    const std::vector<MovieMetadataItem>& metadata;
    const LivePhotoContext::EditingBlock& editingBlock;
    const std::optional<LivePhotoCropContext>& cropContext;
    bool styleFrames;  // each frame styled by the editing block; else only cropped
    double stillWidth;
    MediaTime duration;
    MediaTime stillTime;
};

// Writes the movie frame by frame into `moviePath`; false (with the partial movie cancelled) when
// a frame cannot be read, styled or written.
bool writeEditedMovie(const EditedMovieSource& source, const fs::path& moviePath) {
    std::unique_ptr<VideoSource> reader = VideoSource::open(source.movie->url(), VideoSourceOptions{.timescale = 600});
    if (!reader) return false;
    std::unique_ptr<MovieFileWriter> writer;
    DecodedFrame decoded;
    bool ok = true;
    VideoSource::Read read = VideoSource::Read::Frame;
    while (ok && (read = reader->read(decoded)) == VideoSource::Read::Frame) {
        ImageRef picture = Image::create(bitmapFromFrame(decoded));
        CIImage frame{picture, Rect{0, 0, double(decoded.width), double(decoded.height)}, nullptr};
        std::optional<CIImage> styled = frame;
        if (source.styleFrames) {
            std::string ignored;
            styled = source.editingBlock(
                LivePhotoFrame{frame, decoded.time, 1, decoded.width / std::max(source.stillWidth, 1.0)},
                source.duration, source.stillTime, &ignored);
        }
        if (!styled || !styled->image) {
            ok = false;
            break;
        }
        if (source.cropContext) styled = source.cropContext->crop(*styled);
        ImageRef result = imageWithCIImage(*styled, styled->extent);
        std::optional<PixelBuffer> pixels = result ? pixelBufferFromImage(*result) : std::nullopt;
        if (!pixels) {
            ok = false;
            break;
        }
        if (!writer) {
            MovieWriterSettings settings = MovieWriterSettings::sized(pixels->width, pixels->height);
            settings.transform = source.movie->facts().preferredTransform;
            settings.items = source.metadata;
            settings.metadataTrack = timedMetadataOf(source.movie->url());
            std::string error;
            writer = MovieFileWriter::create(moviePath, settings, &error);
            if (!writer) {
                ok = false;
                break;
            }
            writer->startSession(MediaTime{0, 600, true});
        }
        if (pixels->width != reader->info().width && pixels->width < 1) ok = false;
        ok = ok && writer->appendVideoFrame(pixels->pixels.data(), pixels->bytesPerRow, decoded.time);
    }
    std::string error;
    if (!ok || read == VideoSource::Read::Failed || !writer || !writer->finish(&error)) {
        if (writer) writer->cancel();
        return false;
    }
    return true;
}

}  // namespace

void LivePhotoContext::saveLivePhotoEditingWithMetadataAsync(const Metadata* metadata, const ImageRef& editedStill,
                                                             const SaveCompletion& completion) {
    auto failed = [&] {
        raiseEditingCompletionBlock(false);
        if (completion) completion(std::nullopt, std::nullopt);
    };
    if (!livePhoto || !editingBlock || !photoUrl || !videoUrl) return failed();
    raiseEditingStartBlock();
    const std::string identifier = newContentIdentifier();
    const fs::path stillPath = HMFileUtility::temporaryFilename("QuilloraLivePhotoEditing.jpg");
    const fs::path moviePath = HMFileUtility::temporaryFilename("QuilloraLivePhotoEditing.mov");
    owned_->add(stillPath);
    owned_->add(moviePath);
    if (stillPath.empty() || moviePath.empty()) return failed();
    const MediaTime duration{0, 600, true}, stillTime{0, 600, true};
    ImageRef stillPicture = imageWithContentsOfFile(*photoUrl);
    if (!stillPicture) return failed();
    if (!writeEditedStill(editedStill, stillPicture, editingBlock, metadata, identifier, duration, stillTime,
                          stillPath))
        return failed();
    VideoAssetRef movie = VideoAsset::open(*videoUrl);
    if (!movie) {
        removeFiles({stillPath});
        return failed();
    }
    const std::vector<MovieMetadataItem> movieMetadata = movie->metadataWithLivePhotoIdentifier(identifier);

    if (editingExportBlock && !editingCropContext) {
        editingExportBlock(movie, movieMetadata, [this, stillPath, completion](VideoAssetRef exported) {
            if (exported) {
                raiseEditingCompletionBlock(true);
                if (completion) completion(stillPath, exported->url());
            } else {
                std::error_code ec;
                fs::remove(stillPath, ec);
                raiseEditingCompletionBlock(false);
                if (completion) completion(std::nullopt, std::nullopt);
            }
        });
        return;
    }
    // Frame by frame: each movie frame styled by the editing block (and cropped), unless the
    // export block styles the movie, in which case the frames are only cropped for it.
    const EditedMovieSource source{movie,
                                   movieMetadata,
                                   editingBlock,
                                   editingCropContext,
                                   !editingExportBlock,
                                   double(stillPicture->pixelWidth()),
                                   duration,
                                   stillTime};
    if (!writeEditedMovie(source, moviePath)) {
        removeFiles({stillPath, moviePath});
        return failed();
    }
    if (editingExportBlock) {
        VideoAssetRef cropped = VideoAsset::open(moviePath);
        editingExportBlock(cropped, movieMetadata, [this, stillPath, completion](VideoAssetRef exported) {
            raiseEditingCompletionBlock(exported != nullptr);
            if (completion) {
                if (exported) {
                    completion(stillPath, exported->url());
                } else {
                    completion(std::nullopt, std::nullopt);
                }
            }
        });
        return;
    }
    raiseEditingCompletionBlock(true);
    if (completion) completion(stillPath, moviePath);
}

void LivePhotoContext::saveLivePhotoEditingToOutput(const LivePhotoEditingOutput& output,
                                                    const Metadata* metadata,
                                                    const OutputCompletion& completion) {
    auto done = [&](bool success, const std::string& error) {
        if (completion) completion(success, error);
    };
    if (!livePhoto || !editingBlock || !photoUrl || !videoUrl)
        return done(false, "there is no Live Photo edit to save");
    if (output.renderedStillURL.empty() || output.renderedMovieURL.empty())
        return done(false, "the editing output names no files");
    const VideoAssetRef movie = VideoAsset::open(*videoUrl);
    const ImageRef stillPicture = imageWithContentsOfFile(*photoUrl);
    if (!movie || !stillPicture) return done(false, "the Live Photo's files cannot be read");
    // The movie's duration and the moment of the still, from its still-image-time track.
    const MediaTime duration{std::llround(movie->facts().duration * 600.0), 600, true};
    MediaTime stillTime{0, 600, true};
    if (const auto track = timedMetadataOf(*videoUrl);
        track && track->timescale > 0 && !track->samples.empty())
        stillTime = MediaTime{track->samples.front().time * 600 / track->timescale, 600, true};
    const std::string identifier =
        livePhoto->identifier().empty() ? newContentIdentifier() : livePhoto->identifier();
    raiseEditingStartBlock();
    // The still, styled and cropped like every frame.
    std::string error;
    const LivePhotoFrame stillFrame{
        CIImage{stillPicture,
                Rect{0, 0, double(stillPicture->pixelWidth()), double(stillPicture->pixelHeight())}, nullptr},
        stillTime, 0, 1.0};
    std::optional<CIImage> edited = editingBlock(stillFrame, duration, stillTime, &error);
    if (edited && edited->image && editingCropContext) edited = editingCropContext->crop(*edited);
    const ImageRef editedStill =
        edited && edited->image && error.empty() ? imageWithCIImage(*edited, edited->extent) : nullptr;
    if (!editedStill) return done(false, error.empty() ? "the still could not be edited" : error);
    if (!writeEditedStill(editedStill, stillPicture, editingBlock, metadata, identifier, duration, stillTime,
                          output.renderedStillURL))
        return done(false, "the edited still could not be written");
    const std::vector<MovieMetadataItem> movieMetadata = movie->metadataWithLivePhotoIdentifier(identifier);
    const EditedMovieSource source{
        movie,    movieMetadata, editingBlock, editingCropContext, true, double(stillPicture->pixelWidth()),
        duration, stillTime};
    if (!writeEditedMovie(source, output.renderedMovieURL)) {
        removeFiles({output.renderedStillURL, output.renderedMovieURL});
        return done(false, "the edited movie could not be written");
    }
    done(true, {});
}

bool LivePhotoContext::saveLivePhotoEditingToOutput(const LivePhotoEditingOutput& output,
                                                    const Metadata* metadata, std::string* error) {
    bool success = false;
    saveLivePhotoEditingToOutput(output, metadata, [&](bool ok, const std::string& reason) {
        success = ok;
        if (error) *error = reason;
    });
    raiseEditingCompletionBlock(success);
    return success;
}

LivePhotoRef LivePhotoContext::saveLivePhotoEditingToLivePhoto(const Metadata* metadata, const ImageRef& editedStill) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::optional<fs::path> photo, video;
    };
    auto wait = std::make_shared<Wait>();
    saveLivePhotoEditingWithMetadataAsync(metadata, editedStill, [wait](std::optional<fs::path> p, std::optional<fs::path> v) {
        std::lock_guard lock(wait->mutex);
        wait->photo = std::move(p);
        wait->video = std::move(v);
        wait->done = true;
        wait->cv.notify_all();
    });
    auto isDone = [wait] {
        std::lock_guard lock(wait->mutex);
        return wait->done;
    };
    if (dispatch::isMainThread()) {
        while (!dispatch::mainQueue().runUntil(isDone, std::chrono::seconds(1))) {
        }
    } else {
        std::unique_lock lock(wait->mutex);
        wait->cv.wait(lock, [&] { return wait->done; });
    }
    if (!wait->photo || !wait->video) return nullptr;
    const LivePhotoRef loaded = livePhotoWithPhotoUrl(*wait->photo, *wait->video);
    if (!loaded) return nullptr;
    // The pair's files pass from this context to the Live Photo: they stay while it does, after the
    // context is gone, and go with it.
    auto pair = std::make_shared<OwnedFiles>();
    {
        std::lock_guard lock(owned_->mutex);
        for (const fs::path& file : {*wait->photo, *wait->video}) {
            auto& files = owned_->files;
            if (std::erase(files, file) > 0) pair->add(file);
        }
    }
    struct FileHoldingLivePhoto : LivePhoto {
        std::shared_ptr<const void> files;
    };
    auto live = std::make_shared<FileHoldingLivePhoto>();
    static_cast<LivePhoto&>(*live) = *loaded;
    live->files = pair;
    return live;
}

std::optional<fs::path> LivePhotoContext::writeLivePhotoEditingAdjustmentData(const AdjustmentData& adjustment) const {
    const fs::path url = HMFileUtility::temporaryFilename("QuilloraLivePhotoInfo.plist");
    if (url.empty()) return std::nullopt;
    if (!media::writeLivePhotoEditingAdjustmentData(adjustment, url)) {
        HMFileUtility::markUniqueFilenameForDelete(url.string());
        return std::nullopt;
    }
    return url;
}

// ---- Associated objects ----

std::shared_ptr<LivePhotoContext> associatedLivePhotoContext(const Image& image) {
    return std::dynamic_pointer_cast<LivePhotoContext>(image.associatedObject());
}
bool hasAssociatedLivePhotoContext(const Image& image) { return associatedLivePhotoContext(image) != nullptr; }
bool hasAssociatedLivePhotoEditingContext(const Image& image) {
    auto context = associatedLivePhotoContext(image);
    return context && context->hasEditing();
}
LivePhotoRef associatedLivePhoto(const Image& image) {
    std::shared_ptr<AssociatedObject> object = image.associatedObject();
    if (auto live = std::dynamic_pointer_cast<LivePhoto>(object)) return live;
    if (auto context = std::dynamic_pointer_cast<LivePhotoContext>(object)) return context->livePhoto;
    return nullptr;
}
bool hasAssociatedLivePhoto(const Image& image) { return associatedLivePhoto(image) != nullptr; }

}  // namespace media
