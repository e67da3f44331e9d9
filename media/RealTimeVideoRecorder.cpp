/*
 * Records a movie from frames and sound while the engine runs. The caller's thread reads pixels
 * and times under the mutex and queues one task per frame or sound buffer; those tasks encode on a
 * serial queue and take the mutex only briefly. A recording runs from a start, through any mix of
 * frames and sound, to stop, which drains the queue and finishes the file. The file name and error
 * text outlive stop so the caller can collect the result, and the next start replaces them.
 */
#include "media/RealTimeVideoRecorder.h"

#include "engine/MoxelGraphicsController.h"
#include "media/FileUtility.h"

using engine::MoxelGraphicsController;

namespace media {

namespace fs = std::filesystem;

namespace {
// Marks a time not known yet. It equals the default start time of RecorderFrameSource, so a source
// that has no start compares equal to it.
const MediaTime kUnset{-1, 60, true};
constexpr const char* kEditMovieName = "QuilloraEdit.mov";
}  // namespace

bool FramebufferFrameSource::sample(void* pixels, std::size_t bytesPerRow) {
    if (!frame_) return false;
    return frame_->readPixels(pixels, ReadBackContext{width_, height_, bytesPerRow});
}
bool FramebufferFrameSource::sampleTime(MediaTime& time) {
    if (!frame_) return false;
    time = frame_->frameTime();
    return true;
}
MediaTime FramebufferFrameSource::startTime() { return frame_ ? frame_->startTime() : kUnset; }

HMRealTimeVideoRecorder::HMRealTimeVideoRecorder(std::optional<fs::path> path) {
    filename_ = path ? *path : fs::path(HMFileUtility::temporaryFilename(kEditMovieName));
}

// stop comes first so that queued frames are written and the writer is gone before its file is
// marked for deletion. A caller that wants the movie must take it while the recorder still exists.
HMRealTimeVideoRecorder::~HMRealTimeVideoRecorder() {
    stop();
    HMFileUtility::markUniqueFilenameForDelete(filename_.string());
}

void HMRealTimeVideoRecorder::setPreferredOutputSize(const CVector2<double>& size) {
    std::lock_guard lock(mutex_);
    preferred_ = size;
}

// The result of the inner start is dropped here, so a failure shows only through started() and
// lastError().
void HMRealTimeVideoRecorder::start(int width, int height, int transform, std::shared_ptr<FramebufferFrame> frameSource,
                                    bool audio) {
    (void)transform;  // always 0 from the engine: no transform
    auto source = std::make_shared<FramebufferFrameSource>(std::move(frameSource), width, height);
    start(width, height, std::nullopt, std::move(source), audio, std::nullopt);
}

bool HMRealTimeVideoRecorder::start(int width, int height, std::optional<AffineTransform> transform,
                                    std::shared_ptr<RecorderFrameSource> source, bool audio,
                                    std::optional<std::vector<MovieMetadataItem>> metadata) {
    return startWithFrameRate(-1, 1.0, width, height, transform, std::move(source), audio, std::move(metadata));
}

bool HMRealTimeVideoRecorder::startWithFrameRate(int frameRate, double bitRateMultiplier, int width, int height,
                                                 std::optional<AffineTransform> transform,
                                                 std::shared_ptr<RecorderFrameSource> source, bool audio,
                                                 std::optional<std::vector<MovieMetadataItem>> metadata) {
    std::unique_lock lock(mutex_);
    // One recording at a time: a second start is refused before anything changes, leaving the
    // running movie, its name and the error text alone.
    if (writer_) return false;
    // The previous movie is given back; the new one gets a name no other writer holds.
    HMFileUtility::markUniqueFilenameForDelete(filename_.string());
    // From here on a path passed to the constructor is no longer used.
    filename_ = HMFileUtility::temporaryFilename(kEditMovieName);
    error_.clear();
    failed_ = false;
    if (filename_.empty() || source == nullptr) {
        error_ = "no temporary folder or frame source";
        failed_ = true;
        filename_.clear();
        return false;
    }
    const auto [w, h] = orientedOutputSize(width, height, preferred_.x, preferred_.y);
    MovieWriterSettings settings = MovieWriterSettings::sized(w, h, width, height);
    settings.frameRate = frameRate;
    settings.bitRateMultiplier = bitRateMultiplier;
    settings.realTime = true;
    settings.transform = transform;
    settings.aacAudio = audio;
    if (metadata) settings.items = *metadata;
    std::string error;
    writer_ = MovieFileWriter::create(filename_, settings, &error);
    if (!writer_) {
        error_ = error;
        failed_ = true;
        HMFileUtility::markUniqueFilenameForDelete(filename_.string());
        filename_.clear();
        return false;
    }
    queue_ = platform::dispatch::SerialQueue::create("com.hollowmere.realTimeVideoRecorder");
    source_ = std::move(source);
    sourceWidth_ = width;
    sourceHeight_ = height;
    outputWidth_ = w;
    outputHeight_ = h;
    audio_ = audio;
    // The first frame or an earlier sound buffer sets the start time, which then stays fixed until
    // the recording ends.
    startTime_ = kUnset;
    lastTime_ = kUnset;
    inFlight_ = 0;
    started_ = true;
    return true;
}

bool HMRealTimeVideoRecorder::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool HMRealTimeVideoRecorder::readyForAnotherFrame() const {
    std::lock_guard lock(mutex_);
    return writer_ != nullptr && !failed_ && inFlight_ < kFramesInFlight;
}

bool HMRealTimeVideoRecorder::readyForMoreAudio() const {
    std::lock_guard lock(mutex_);
    return writer_ != nullptr && !failed_ && audio_;
}

// False means the frame was not taken: not started, failed, three frames already waiting, or no
// time or pixels from the source. A frame dropped for its time returns true.
bool HMRealTimeVideoRecorder::record() {
    std::unique_lock lock(mutex_);
    if (!started_ || writer_ == nullptr || failed_ || inFlight_ >= kFramesInFlight) return false;
    MediaTime time;
    if (!source_->sampleTime(time)) return false;
    if (startTime_ == kUnset) startTime_ = time;
    // A frame whose time does not advance is dropped without error.
    if (lastTime_ != kUnset && compareMediaTimes(time, lastTime_) <= 0 && time != startTime_) return true;
    std::vector<std::uint8_t> pixels;
    // Buffers come back from finished tasks. A new one is made only when none is spare and fewer
    // than three are in flight, so there are never more than three.
    if (!spare_.empty()) {
        pixels = std::move(spare_.back());
        spare_.pop_back();
    }
    // Four bytes per pixel with no row padding: a source 1920 wide and 1080 high gives a stride of
    // 7680 and a buffer of 8,294,400 bytes.
    const std::size_t stride = static_cast<std::size_t>(sourceWidth_) * 4;
    pixels.resize(stride * static_cast<std::size_t>(sourceHeight_));
    // The read happens here, on the caller's (renderer) thread; the encoding on our queue.
    if (!source_->sample(pixels.data(), stride)) return false;
    // Set only after the pixels were read, so a failed read does not make a retry at the same time
    // count as a repeat.
    lastTime_ = time;
    ++inFlight_;
    // The task holds a plain pointer, so the writer must outlive it. stop() ensures this by
    // keeping the writer until its own sync call on the same queue has returned.
    MovieFileWriter* writer = writer_.get();
    const MediaTime start = startTime_;
    queue_->async([this, writer, start, time, stride, pixels = std::move(pixels)]() mutable {
        // Sound tasks make the same check, so whichever task runs first opens the session; both
        // carry the same start time.
        if (!writer->sessionStarted()) writer->startSession(start);
        const bool ok = writer->appendVideoFrame(pixels.data(), stride, time);
        // Locked only after encoding, so the renderer thread does not wait on the mutex while a
        // frame is compressed.
        std::lock_guard inner(mutex_);
        if (!ok) failed_ = true;
        --inFlight_;
        spare_.push_back(std::move(pixels));
        idle_.notify_all();
    });
    return true;
}

bool HMRealTimeVideoRecorder::recordSound(const AudioSampleBuffer* sample) {
    std::unique_lock lock(mutex_);
    if (!started_ || writer_ == nullptr || failed_ || !audio_ || sample == nullptr) return false;
    // Sound may arrive before the first frame. The start is then asked of the source, and the
    // buffer is refused while the source has none.
    if (startTime_ == kUnset) {
        const MediaTime start = source_ ? source_->startTime() : MediaTime{0, 60, true};
        if (start != kUnset) startTime_ = start;
    }
    if (startTime_ == kUnset) return false;
    // A buffer that begins before the movie's start is refused whole, not trimmed: with a start of
    // 60/60, one at 59/60 is lost.
    if (compareMediaTimes(sample->time, startTime_) < 0) return false;
    MovieFileWriter* writer = writer_.get();
    const MediaTime start = startTime_;
    // The task keeps its own AudioSampleBuffer object, as the caller's pointer is not used after
    // the return. Sound is not counted in inFlight_, so the frame limit does not hold it back.
    queue_->async([this, writer, start, buffer = *sample]() {
        if (!writer->sessionStarted()) writer->startSession(start);
        if (!writer->appendAudio(buffer)) {
            std::lock_guard inner(mutex_);
            failed_ = true;
        }
    });
    return true;
}

void HMRealTimeVideoRecorder::stop() {
    std::unique_ptr<MovieFileWriter> writer;
    std::shared_ptr<platform::dispatch::SerialQueue> queue;
    {
        // Taking the writer out under the lock makes later record calls return false. The lock
        // must be released before the sync below, because queued tasks need it to finish; holding
        // it would deadlock.
        std::lock_guard lock(mutex_);
        writer = std::move(writer_);
        queue = std::move(queue_);
        started_ = false;
    }
    // Nothing was recording, so a repeated stop, or the one in the destructor, leaves the last
    // file name and error as they are.
    if (writer == nullptr) return;
    // Finishing waits only for our own queue, never for the main thread.
    bool ok = false;
    std::string error;
    queue->sync([&] { ok = writer->finish(&error); });
    queue.reset();
    std::lock_guard lock(mutex_);
    if (!ok) {
        error_ = error.empty() ? "the movie could not be written" : error;
        HMFileUtility::markUniqueFilenameForDelete(filename_.string());
        filename_.clear();
    }
    reset();
}

// Must be called with the mutex held; it does not lock, and std::mutex is not recursive. The file
// name and error text are left for the caller to read.
void HMRealTimeVideoRecorder::reset() {
    startTime_ = kUnset;
    lastTime_ = kUnset;
    started_ = false;
    source_.reset();
    inFlight_ = 0;
    spare_.clear();
    failed_ = false;
}

fs::path HMRealTimeVideoRecorder::filename() const {
    std::lock_guard lock(mutex_);
    return filename_;
}

std::string HMRealTimeVideoRecorder::lastError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void installRealTimeVideoRecorderFactory() {
    MoxelGraphicsController::setRealTimeVideoRecorderFactory(
        [] { return std::make_unique<HMRealTimeVideoRecorder>(); });
}

}  // namespace media
