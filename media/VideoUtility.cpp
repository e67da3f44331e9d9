/*
 * Turns picture lists into movies, re-encodes videos on an even frame grid, copies a video's
 * streams unchanged into a new file and feeds video frames to the GIF maker. Decoding goes through
 * VideoSource and encoding through MovieFileWriter, while the unchanged copy drives libavformat
 * directly. Failures come back as error texts, and temporary names taken here are handed back
 * through HMFileUtility when the work fails. An export controller keeps its result under mutex_,
 * and the path of the newest transcode is shared between controllers under lastExportMutex. An
 * export runs in a fixed order: clear the old result, decode and write, finish, reopen the new
 * file, then publish it.
 */
#include "media/VideoUtility.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/FileUtility.h"
#include "media/ImageGeometry.h"
#include "media/VideoSource.h"
#include "platform/dispatch/Queue.h"
#include "platform/process/Starts.h"

namespace media {

namespace fs = std::filesystem;

// ---- Picture objects and texts ----

namespace {
// The associated object of a picture that stands for a video.
struct AssociatedVideo : AssociatedObject {
    explicit AssociatedVideo(VideoAssetRef a) : asset(std::move(a)) {}
    VideoAssetRef asset;
};

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at every step and the
// loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
}  // namespace

void setAssociatedVideoAsset(Image& image, VideoAssetRef asset) {
    // A null asset clears whatever object the picture had associated before.
    image.setAssociatedObject(asset ? std::make_shared<AssociatedVideo>(std::move(asset)) : nullptr);
}
VideoAssetRef associatedVideoAsset(const Image& image) {
    // The cast is checked, so a picture carrying some other kind of associated object answers null
    // like one carrying none.
    auto video = std::dynamic_pointer_cast<AssociatedVideo>(image.associatedObject());
    return video ? video->asset : nullptr;
}
bool hasAssociatedVideoAsset(const Image& image) { return associatedVideoAsset(image) != nullptr; }

std::string imageStringToVideoString(const std::string& text) {
    // Two passes cover the two spellings: "Images" becomes "Videos", while "IMAGE" stays as it is.
    return replaceAll(replaceAll(text, "Image", "Video"), "image", "video");
}
std::string photoStringToVideoString(const std::string& text) {
    return replaceAll(replaceAll(text, "Photo", "Video"), "photo", "video");
}

// ---- Image sequences ----

std::pair<int, int> imageSequenceMovieSize(Size size) {
    return {roundedToMultipleOf16(size.width), roundedToMultipleOf16(size.height)};
}

int imageSequenceRepetitions(std::size_t imageCount, double videoDuration, double frameDuration) {
    // With 3 pictures of 0.5 seconds one pass lasts 1.5 seconds; a 5 second movie gives 3.33,
    // rounded to 3 passes, so the movie runs 4.5 seconds rather than exactly 5.
    const double total = static_cast<double>(imageCount) * frameDuration;
    // Written as a negated comparison so that a NaN also ends here, as do zero and negative
    // totals; the division below needs a positive total.
    if (!(total > 0)) return 1;
    const float r = std::round(static_cast<float>(videoDuration / total));
    if (!(r >= 1)) return 1;
    // The cap comes before the conversion, because converting a float beyond the range of int is
    // undefined.
    return static_cast<int>(std::min(r, 100000.0f));
}

std::optional<PixelBuffer> pixelBufferFromImage(const Image& image) {
    // Only a reference is at hand and normalizeOrientation is given a shared pointer, so a new
    // Image is built from the same bitmap, scale and orientation.
    ImageRef upright = normalizeOrientation(std::const_pointer_cast<Image>(Image::create(image.bitmap(), image.scale(), image.imageOrientation())));
    if (!upright || !upright->bitmap()) return std::nullopt;
    PixelBuffer buffer;
    buffer.pixels = convertedPixels(*upright->bitmap());
    if (buffer.pixels.empty()) return std::nullopt;
    buffer.width = upright->pixelWidth();
    buffer.height = upright->pixelHeight();
    // Rows are packed without padding, four bytes to a pixel; the writer is given this stride
    // along with the bare pixel pointer.
    buffer.bytesPerRow = static_cast<std::size_t>(buffer.width) * 4;
    return buffer;
}

MovieResult imagesToVideoFile(const std::vector<ImageRef>& images, Size size, double videoDuration,
                              double frameDuration, const fs::path& destination, const ImageSequenceOptions& options) {
    MovieResult result;
    // Clears the url before answering, so a failed result never names a file.
    auto failed = [&](const std::string& text) {
        result.url.reset();
        result.error = text;
        return result;
    };
    if (images.empty()) return failed("no frames");
    if (!(frameDuration > 0)) return failed("no frame duration");
    const auto [width, height] = imageSequenceMovieSize(size);
    if (width < 16 || height < 16) return failed("no size for the movie");
    // True when rounding to multiples of 16 changed a side: 1080 x 1080 cannot stay as it is,
    // since 1080 is not such a multiple, and then every picture is resized.
    const bool resize = width != size.width || height != size.height;
    fs::path path = destination;
    const bool reserved = path.empty();
    if (reserved) path = HMFileUtility::temporaryFilename("QuilloraVideo.mov");
    if (path.empty()) return failed("no temporary folder");
    std::error_code ec;
    // A file already at the path is removed first; a missing one is no failure, as the error code
    // is not looked at.
    fs::remove(path, ec);
    MovieWriterSettings settings = MovieWriterSettings::sized(width, height);
    settings.videoTimescale = 10000;
    settings.exactTrackTimescale = true;
    settings.realTime = true;
    settings.items = options.items;
    std::string error;
    std::unique_ptr<MovieFileWriter> writer = MovieFileWriter::create(path, settings, &error);
    // Only a name reserved here is handed back. A destination chosen by the caller stays the
    // caller's to manage.
    auto giveBack = [&] {
        if (reserved) HMFileUtility::markUniqueFilenameForDelete(path.string());
    };
    if (!writer) {
        giveBack();
        return failed(error);
    }
    writer->startSession(MediaTime{0, 10000, true});
    const int repetitions = imageSequenceRepetitions(images.size(), videoDuration, frameDuration);
    // The number of frames to be written, kept as a double for the progress share.
    const double total = static_cast<double>(repetitions) * static_cast<double>(images.size());
    std::int64_t n = 0;
    for (int r = 0; r < repetitions; ++r) {
        for (const ImageRef& image : images) {
            ImageRef frame = image;
            // Every picture fills the movie's size (cropped and scaled when it is another size).
            if (frame && (resize || frame->size() != Size{double(width), double(height)} || frame->scale() != 1))
                frame = croppedAndResizedImage(*frame, Size{double(width), double(height)});
            std::optional<PixelBuffer> buffer = frame ? pixelBufferFromImage(*frame) : std::nullopt;
            // The writer gets only a pointer and a row size, so a buffer smaller than the movie
            // would be read past its end. A null picture in the list also ends here.
            if (!buffer || buffer->width != width || buffer->height != height) {
                writer->cancel();
                giveBack();
                return failed("a frame could not be read");
            }
            // Each time is computed from the frame's index and not by adding steps, so the cut-off
            // fractions do not pile up. At 1/30 second a frame, frame 1 is at 333 and frame 2 at
            // 666 ticks of 10,000.
            const MediaTime time{static_cast<std::int64_t>(frameDuration * 10000.0 * static_cast<double>(n)), 10000, true};
            if (!writer->appendVideoFrame(buffer->pixels.data(), buffer->bytesPerRow, time)) {
                // Finishing after a refused frame serves to fetch the writer's own error text; the
                // movie counts as failed whatever it answers.
                writer->finish(&error);
                giveBack();
                return failed(error.empty() ? "cannot write the movie" : error);
            }
            ++n;
            // The last report is 1.0 and comes before the file is finished, so the movie is not
            // yet complete then, and answering false even there stops it.
            if (options.progress && !options.progress(static_cast<double>(n) / total)) {
                writer->cancel();
                giveBack();
                return failed("stopped");
            }
        }
    }
    if (!writer->finish(&error)) {
        giveBack();
        return failed(error);
    }
    result.url = path;
    return result;
}

void imagesToVideo(const std::vector<ImageRef>& images, Size size, double videoDuration, double frameDuration,
                   const MovieCompletion& completion, bool completionOnMainQueue) {
    MovieResult result = imagesToVideoFile(images, size, videoDuration, frameDuration);
    if (!completion) return;
    if (completionOnMainQueue) {
        // Completion and result are captured by copy, because the queued block can run after this
        // function has returned.
        platform::dispatch::mainQueue().async([completion, result] { completion(result); });
    } else {
        completion(result);
    }
}

// ---- Transcode ----

namespace {

// The preset's size in the video's orientation, never larger than the video.
std::pair<int, int> fittedSize(int width, int height, const ExportPreset& preset) {
    // The preset is turned on its side for a portrait video: 1080 x 1920 is fitted into 720 x 1280
    // for the 1280 x 720 preset.
    const bool portrait = height > width;
    const double boxW = portrait ? preset.height : preset.width;
    const double boxH = portrait ? preset.width : preset.height;
    // The smaller ratio keeps both sides inside the box, and the 1.0 prevents enlarging. For 1920
    // x 800 in 1280 x 720 the ratios are 0.667 and 0.9, giving 1280 x 533.3, which the even
    // rounding makes 1280 x 534.
    const double scale = std::min({1.0, boxW / width, boxH / height});
    auto even = [](double v) { return std::max(2, static_cast<int>(std::lround(v / 2.0)) * 2); };
    return {even(width * scale), even(height * scale)};
}

}  // namespace

VideoAssetExportController::VideoAssetExportController(ExportPreset preset) : preset_(preset) {
    // Only a placeholder until an export succeeds; available_ tells whether exportedPath_ names a
    // real result.
    exportedPath_ = HMFileUtility::temporaryDirectory() / "Quillora.mov";
}

// The worker uses this object's members, so destruction blocks until it has ended.
VideoAssetExportController::~VideoAssetExportController() { wait(); }

fs::path VideoAssetExportController::exportedVideoPath() const {
    std::lock_guard lock(mutex_);
    return exportedPath_;
}
bool VideoAssetExportController::exportedVideoAvailable() const {
    std::lock_guard lock(mutex_);
    return available_;
}
VideoAssetRef VideoAssetExportController::exportedVideo() const {
    std::lock_guard lock(mutex_);
    return exported_;
}

namespace {
// The file of the latest transcode, given back by clearLastExport.
std::mutex lastExportMutex;
// Empty means there is nothing to give back.
std::string lastExportPath;
}  // namespace

void VideoAssetExportController::clearExport() {
    // The locks are taken in the order mutex_, then lastExportMutex. Code that needs both must
    // keep this order, or two threads can block each other.
    std::lock_guard lock(mutex_);
    if (available_) {
        std::lock_guard last(lastExportMutex);
        // Given back once only: a name given back may be handed out again.
        if (lastExportPath == exportedPath_.string()) lastExportPath.clear();
        HMFileUtility::markUniqueFilenameForDelete(exportedPath_.string());
    }
    available_ = false;
    exported_.reset();
}

void VideoAssetExportController::clearLastExport() {
    std::string path;
    {
        std::lock_guard lock(lastExportMutex);
        // Taking the path out under the lock means that two callers at once cannot both give back
        // the same name.
        path.swap(lastExportPath);
    }
    if (!path.empty()) HMFileUtility::markUniqueFilenameForDelete(path);
}

TranscodeResult VideoAssetExportController::exportAssetNow(VideoAssetRef asset, const std::string& assetName,
                                                           const Progress& progress) {
    {
        std::lock_guard lock(mutex_);
        // A finished export is answered again without comparing the asset passed in; clearExport
        // must be called before this controller transcodes another one.
        if (available_ && exported_) return {exported_, {}};
    }
    clearExport();
    // Starts out with the source, so each failure below hands the caller the video it came with.
    TranscodeResult result{asset, {}};
    if (!asset || !asset->facts().hasVideo) {
        result.error = "the source has no video";
        return result;
    }
    const fs::path path = HMFileUtility::temporaryFilename(assetName + ".mov");
    if (path.empty()) {
        result.error = "no temporary folder";
        return result;
    }
    const VideoAssetFacts& facts = asset->facts();
    const bool timelapse = asset->isTimelapse();
    // Upright unless time-lapse, which keeps its frames and carries its rotation as the matrix.
    std::int64_t code = 0;
    // Despite its name this is also true for code 1, a half turn. That one keeps width and height,
    // which is why only codes 2 and 3 swap the sides below.
    const bool quarterTurn = HMImageOrientation::fromTransform(&facts.preferredTransform, &code) && code != 0;
    int uprightW = facts.pixelWidth, uprightH = facts.pixelHeight;
    if (!timelapse && quarterTurn && (code == 2 || code == 3)) std::swap(uprightW, uprightH);
    const auto [outW, outH] = fittedSize(uprightW, uprightH, preset_);
    std::string openError;
    // Frame times are asked for in 600ths of a second, the timescale the writer is set to, so
    // time-lapse times can be passed on unchanged.
    std::unique_ptr<VideoSource> reader = VideoSource::open(asset->url(), VideoSourceOptions{.timescale = 600}, &openError);
    std::unique_ptr<SoundSampleReader> sound = facts.hasAudio ? SoundSampleReader::open(asset->url()) : nullptr;
    auto fail = [&](const std::string& text) {
        HMFileUtility::markUniqueFilenameForDelete(path.string());
        result.asset = asset;
        result.error = text;
        return result;
    };
    if (!reader) return fail("the source cannot be decoded: " + openError);
    MovieWriterSettings settings = MovieWriterSettings::sized(outW, outH, uprightW, uprightH);
    settings.videoTimescale = 600;
    if (timelapse && quarterTurn) settings.transform = facts.preferredTransform;
    if (sound) settings.audioPassThrough = sound->format();
    std::string error;
    std::unique_ptr<MovieFileWriter> writer = MovieFileWriter::create(path, settings, &error);
    if (!writer) return fail(error);
    writer->startSession(MediaTime{0, 600, true});
    const int rate = asset->defaultPreviewFramerate();
    const double duration = facts.duration;
    // One sound sample is always read ahead, since its time must be known before deciding whether
    // it is due.
    std::optional<CompressedSample> pendingSound;
    CompressedSample sample;
    if (sound && sound->next(sample)) pendingSound = sample;
    // Called after each picture with that picture's time, so sound and pictures are written side
    // by side. It answers false only when the writer refuses a sample.
    auto writeSoundUntil = [&](double seconds) {
        while (pendingSound && mediaTimeSeconds(pendingSound->time) <= seconds) {
            if (!writer->appendAudioSample(*pendingSound)) return false;
            if (sound->next(sample)) {
                pendingSound = sample;
            } else {
                pendingSound.reset();
            }
        }
        return true;
    };
    // The newest frame read and the one before it; held is what the grid shows until a later frame
    // replaces it.
    DecodedFrame frame, held;
    bool haveHeld = false;
    std::int64_t slot = 0;  // the next output frame on the 1/rate grid
    auto emit = [&](const DecodedFrame& f, MediaTime t) {
        // Normal videos get the rotation applied to their pixels. A time-lapse is passed as
        // decoded, because its rotation was put into the writer's settings.
        const DecodedFrame shown = timelapse ? f : applyQuarterTurn(f, facts.preferredTransform);
        return writer->appendVideoFrame(shown.pixels.data(), shown.bytesPerRow, t) &&
               writeSoundUntil(mediaTimeSeconds(t));
    };
    VideoSource::Read read = VideoSource::Read::Frame;
    while ((read = reader->read(frame)) == VideoSource::Read::Frame) {
        if (timelapse) {
            if (!emit(frame, frame.time)) break;
        } else {
            // Each grid time shows the latest source frame at or before it.
            while (haveHeld && static_cast<double>(slot) / rate < mediaTimeSeconds(frame.time)) {
                // A slot is filled once a later frame has arrived, when it is certain which frame
                // it shows. With a 30 a second source and a rate of 15, slots 0 and 1 show source
                // frames 0 and 2; a slower source has frames repeated. One slot is 600 / 15 = 40
                // ticks, and the rate must divide 600 evenly for these ticks to match the
                // comparison in seconds.
                if (!emit(held, MediaTime{slot * (600 / rate), 600, true})) break;
                ++slot;
            }
            // The pixels are moved, not copied; frame is filled afresh by the next read.
            held = std::move(frame);
            haveHeld = true;
        }
        if (progress && duration > 0) progress(static_cast<float>(std::min(1.0, mediaTimeSeconds(held.time) / duration)));
    }
    // The loop also ends on a normal end of stream, so damage has to be told apart here, before a
    // shortened movie is finished.
    if (read == VideoSource::Read::Failed) {
        writer->cancel();
        return fail("the source could not be decoded to its end: " + reader->error());
    }
    if (!timelapse && haveHeld) {
        // The last source frame lasts one source frame; the grid runs to its end.
        const double step = facts.frameRate > 0 ? 1.0 / facts.frameRate : 1.0 / rate;
        // The loop above stops with the last frame still held. For one second at 30 a second it is
        // at 29/30, its end is 1.0, and the grid at 15 runs through slot 14.
        const double videoEnd = mediaTimeSeconds(held.time) + step;
        // The small subtraction keeps rounding noise just above a whole number from adding a slot.
        // At least one frame is written, even for a single frame of no length.
        const std::int64_t end = std::max<std::int64_t>(slot == 0 ? 1 : slot, static_cast<std::int64_t>(std::ceil(videoEnd * rate - 1e-6)));
        for (; slot < end; ++slot)
            if (!emit(held, MediaTime{slot * (600 / rate), 600, true})) break;
    }
    // A bound beyond any real time lets out the sound that lasts longer than the last picture.
    writeSoundUntil(1e300);
    if (!writer->finish(&error)) return fail(error);
    VideoAssetRef exported = VideoAsset::open(path);
    if (!exported) return fail("the transcoded movie cannot be read");
    exported->setMediaSubtypes(asset->mediaSubtypes());
    if (progress) progress(1.0f);
    {
        // This lock ends with its block, before mutex_ is taken, so the two are never held here in
        // the reverse of clearExport's order.
        std::lock_guard last(lastExportMutex);
        lastExportPath = path.string();
    }
    std::lock_guard lock(mutex_);
    exportedPath_ = path;
    exported_ = exported;
    available_ = true;
    return {exported, {}};
}

void VideoAssetExportController::exportAsset(VideoAssetRef asset, const std::string& assetName, Completion completion,
                                             Progress progress) {
    // A controller has one worker slot, so an earlier export is waited for before the next one
    // starts.
    wait();
    // The arguments are copied into the work, but the controller is held by bare pointer; the wait
    // in the destructor is what keeps it alive long enough.
    const auto work = [this, asset, assetName, completion, progress] {
        TranscodeResult result = exportAssetNow(asset, assetName, progress);
        if (completion) completion(result);
    };
    auto done = std::make_shared<std::thread>(platform::startThread("a video export's thread", work));
    // No thread for it: the export runs on the caller's thread.
    if (!done->joinable()) {
        work();
        return;
    }
    std::lock_guard lock(mutex_);
    worker_ = done;
}

void VideoAssetExportController::wait() {
    std::shared_ptr<void> worker;
    {
        std::lock_guard lock(mutex_);
        // The worker is taken out under the lock and joined outside it. The worker locks mutex_
        // itself to publish its result, so joining with the lock held would block for good.
        worker = std::move(worker_);
    }
    if (auto* thread = static_cast<std::thread*>(worker.get()); thread && thread->joinable()) {
        // Reached when a completion or progress hook waits or drops the controller on the worker's
        // own thread. A thread cannot join itself, and destroying a joinable std::thread ends the
        // program, so it is detached.
        if (thread->get_id() == std::this_thread::get_id()) {
            thread->detach();
        } else {
            thread->join();
        }
    }
}

std::shared_ptr<VideoAssetExportController> VideoAssetExportController::exportAsset(
    VideoAssetRef asset, ExportPreset preset, Completion completion, Progress progress, const std::string& assetName) {
    // The file of the previous export is given back first, whichever controller made it.
    clearLastExport();
    auto controller = std::make_shared<VideoAssetExportController>(preset);
    controller->exportAsset(std::move(asset), assetName, std::move(completion), std::move(progress));
    // The caller has to keep this pointer while the export runs: dropping the last one blocks
    // until the worker is done.
    return controller;
}

// ---- Pass-through export of a video-backed picture ----

std::optional<fs::path> writeAVAssetToUrl(const VideoAsset& asset, const fs::path& url, const Metadata* metadata,
                                          std::string* error) {
    auto fail = [&](const std::string& text) -> std::optional<fs::path> {
        if (error) *error = text;
        return std::nullopt;
    };
    quietMediaLibraries();
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, asset.url().c_str(), nullptr, nullptr) < 0) return fail("cannot read the video");
    // From here the input is closed on every return path.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> in(input, [](AVFormatContext* f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(input, nullptr) < 0) return fail("cannot read the video");
    const fs::path folder = url.has_parent_path() ? url.parent_path() : fs::path(".");
    // The copy is built under a hidden name beside the destination, such as ".a.mov.XXXXXX" for
    // a.mov, so url stays untouched until commitFile.
    std::string temporary = (folder / ("." + url.filename().string() + ".XXXXXX")).string();
    // mkstemp fills in the X's in place and creates the file for its owner only, hence the mode
    // set next. The descriptor is not needed afterwards, as the muxer opens the file by name.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return fail("cannot write into " + folder.string());
    ::fchmod(fd, static_cast<mode_t>(newFileMode()));
    ::close(fd);
    AVFormatContext* output = nullptr;
    // The byte stream is closed before the context is freed, since avformat_free_context does not
    // close it. The output is set to null after freeing, so this also works for failures that come
    // later.
    auto cleanUp = [&](const std::string& text) {
        if (output) {
            if (output->pb) avio_closep(&output->pb);
            avformat_free_context(output);
            output = nullptr;
        }
        std::error_code ec;
        fs::remove(temporary, ec);
        return fail(text);
    };
    // The format is named outright because the temporary name has no extension to tell it by.
    if (avformat_alloc_output_context2(&output, nullptr, "mov", temporary.c_str()) < 0) return cleanUp("no muxer");
    // Output index for each input stream, -1 for one that is left out. Streams of data, video and
    // sound give -1, 0, 1.
    std::vector<int> map(input->nb_streams, -1);
    int videoOut = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_VIDEO && p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        AVStream* s = avformat_new_stream(output, nullptr);
        if (s == nullptr || avcodec_parameters_copy(s->codecpar, p) < 0) return cleanUp("cannot copy a track");
        // The tag belongs to the source's container; zero lets the QuickTime muxer choose a
        // fitting one.
        s->codecpar->codec_tag = 0;
        // Only a wish: writing the header may settle on another time base, which is why packets
        // are rescaled to the output's actual one.
        s->time_base = input->streams[i]->time_base;
        map[i] = s->index;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && videoOut < 0) videoOut = s->index;
    }
    if (videoOut < 0) return cleanUp("the source has no video");
    if (avio_open(&output->pb, temporary.c_str(), AVIO_FLAG_WRITE) < 0) return cleanUp("cannot write the movie");
    output->flags |= AVFMT_FLAG_BITEXACT;  // no software item of the muxer's own
    // The copy keeps the time its source was made; a source without one is dated now.
    const AVDictionaryEntry* made = av_dict_get(input->metadata, "creation_time", nullptr, 0);
    av_dict_set(&output->metadata, "creation_time",
                made && made->value && *made->value ? made->value
                                                    : movieCreationTimeText(std::chrono::system_clock::now()).c_str(),
                0);
    if (avformat_write_header(output, nullptr) < 0) return cleanUp("cannot start the movie");
    AVPacket* packet = av_packet_alloc();
    // Carries the first error through the steps below, each of which runs only while it is not
    // negative.
    int written = packet != nullptr ? 0 : AVERROR(ENOMEM);
    while (written >= 0 && av_read_frame(input, packet) >= 0) {
        const int target = map[static_cast<std::size_t>(packet->stream_index)];
        if (target >= 0) {
            av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base, output->streams[target]->time_base);
            packet->stream_index = target;
            // The byte position in the source file means nothing in the new one.
            packet->pos = -1;
            written = av_interleaved_write_frame(output, packet);
        }
        // Needed for packets of left-out streams; a written packet has already given up its data
        // to the muxer.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (written >= 0) written = av_write_trailer(output);
    // Writes are buffered, so a failure may show only in the stream's own error field and not in
    // the calls' results.
    if (written >= 0 && output->pb->error < 0) written = output->pb->error;
    // Closing flushes the last bytes and can itself fail. It also sets the pointer to null, so the
    // failure branch checks it before use.
    if (written >= 0) written = avio_closep(&output->pb);
    if (written < 0) {
        // The output's own error where it keeps one: the system's cause ("No space left on device").
        if (output->pb != nullptr && output->pb->error < 0) written = output->pb->error;
        char cause[AV_ERROR_MAX_STRING_SIZE] = {};
        return cleanUp(av_strerror(written, cause, sizeof cause) == 0 ? std::string("cannot write the movie: ") + cause
                                                                     : std::string("cannot write the movie"));
    }
    avformat_free_context(output);
    output = nullptr;
    // The edits work on the file by its path, so they come after the muxer has closed it. With an
    // identity transform and no items they are skipped.
    qt::MovieBoxEdits edits;
    if (!asset.facts().preferredTransform.isIdentity()) edits.videoTransform = asset.facts().preferredTransform;
    if (auto items = assetMetadataForImageMetadata(metadata)) edits.items = *items;
    std::string boxError;
    if ((edits.videoTransform || !edits.items.empty()) && !qt::applyMovieBoxEdits(temporary, edits, &boxError))
        return cleanUp(boxError);
    std::string commitError;
    if (!commitFile(temporary, url, &commitError)) return cleanUp(commitError);
    return url;
}

std::optional<fs::path> writeAVAssetWithMetadata(const VideoAsset& asset, const Metadata* metadata, std::string* error) {
    const fs::path path = HMFileUtility::temporaryFilename("Quillora.mov");
    if (path.empty()) {
        if (error) *error = "no temporary folder";
        return std::nullopt;
    }
    std::optional<fs::path> written = writeAVAssetToUrl(asset, path, metadata, error);
    // On success the name is left with the caller, who now owns the file.
    if (!written) HMFileUtility::markUniqueFilenameForDelete(path.string());
    return written;
}

// ---- GIF from a video ----

void gifFromAsset(VideoAssetRef asset, float timeIncrement, double gifWidth, GifCompletion completion,
                  bool synchronous) {
    // Wraps the simpler completion in one that drops the failure text, so both forms share one
    // implementation.
    gifFromAsset(
        std::move(asset), timeIncrement, gifWidth,
        GifResultCompletion([completion = std::move(completion)](ImageRef image, const std::string&) {
            if (completion) completion(std::move(image));
        }),
        synchronous);
}

void gifFromAsset(VideoAssetRef asset, float timeIncrement, double gifWidth, GifResultCompletion completion,
                  bool synchronous) {
    if (!asset || !asset->facts().hasVideo || !(timeIncrement > 0) || !(gifWidth >= 1)) {
        if (completion) completion(nullptr, "the source has no video");
        return;
    }
    const Size natural = asset->pixelVideoDimensions();
    const Size upright = asset->normalizedVideoDimensions();
    const Size gif = gifSizeForWidth(gifWidth, upright);
    // Decode at the size that becomes the GIF's once turned upright.
    const bool turned = upright.width != natural.width;
    const int decodeW = std::max(1, static_cast<int>(std::lround(turned ? gif.height : gif.width)));
    const int decodeH = std::max(1, static_cast<int>(std::lround(turned ? gif.width : gif.height)));
    std::string openError;
    // Shared, because the frame source and the completion both keep the reader, and they may run
    // after this function has returned.
    auto reader = std::shared_ptr<VideoSource>(VideoSource::open(
        asset->url(), VideoSourceOptions{.width = decodeW, .height = decodeH, .timescale = 600}, &openError));
    if (!reader) {
        if (completion) completion(nullptr, "the source cannot be decoded: " + openError);
        return;
    }
    const AffineTransform transform = asset->facts().preferredTransform;
    auto current = std::make_shared<DecodedFrame>();
    // Holds one frame read ahead; empty means the next one still has to be read.
    auto upcoming = std::make_shared<std::optional<DecodedFrame>>();
    // The reader only moves forward, so times must be asked for in rising order. At 30 frames a
    // second, asking for 0.1 takes the frames up to 0.1 and stops at 0.133, which stays in
    // upcoming for the next call.
    auto frames = [reader, current, upcoming, transform](double seconds) -> BitmapRef {
        // The frame shown at the time: the latest at or before it (within a hundredth).
        for (;;) {
            if (!*upcoming) {
                DecodedFrame next;
                const VideoSource::Read read = reader->read(next);
                // A file that breaks off gives no more frames, not its last one again.
                if (read == VideoSource::Read::Failed) return nullptr;
                // After the end current is kept, so later times show the last frame again.
                if (read == VideoSource::Read::End) break;
                *upcoming = std::move(next);
            }
            // The very first frame is accepted even when it starts after the time asked for, as
            // there is nothing earlier to show.
            if (mediaTimeSeconds((*upcoming)->time) > seconds + 0.01 && !current->pixels.empty()) break;
            *current = std::move(**upcoming);
            upcoming->reset();
        }
        if (current->pixels.empty()) return nullptr;
        return bitmapFromFrame(applyQuarterTurn(*current, transform));
    };
    // Only whole steps count: 5.25 seconds at a step of 0.5 gives 10 frames.
    const double count = std::floor(asset->facts().duration / timeIncrement);
    gifFromImageBlock(
        frames, timeIncrement, count,
        GifResultCompletion([reader, completion = std::move(completion)](ImageRef image, const std::string& error) {
            // The decoder's own words when the movie could not be read through.
            const std::string cause =
                image ? std::string() : reader->error().empty() ? error : "the source could not be decoded: " + reader->error();
            if (completion) completion(std::move(image), cause);
        }),
        synchronous);
}

}  // namespace media
