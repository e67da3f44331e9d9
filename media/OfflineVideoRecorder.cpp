#include "media/OfflineVideoRecorder.h"

#include "media/FileUtility.h"

namespace media {

namespace fs = std::filesystem;
namespace dispatch = platform::dispatch;

namespace {
constexpr const char* kEditMovieName = "QuilloraEdit.mov";
}

HMVideoRecorder::HMVideoRecorder(HMVideoRecorderDelegate* delegate, std::optional<fs::path> filename,
                                 dispatch::Queue* delegateQueue)
    : delegate_(delegate), delegateQueue_(delegateQueue ? delegateQueue : &dispatch::mainQueue()) {
    filename_ = filename ? *filename : fs::path(HMFileUtility::temporaryFilename(kEditMovieName));
}

HMVideoRecorder::~HMVideoRecorder() {
    stop();
    HMFileUtility::markUniqueFilenameForDelete(filename_.string());
}

void HMVideoRecorder::onDelegateQueue(const std::function<void()>& block) { delegateQueue_->sync(block); }

bool HMVideoRecorder::startWithFrameRate(int frameRate, double bitRateMultiplier, int width, int height,
                                         std::optional<AffineTransform> transform,
                                         std::optional<std::vector<MovieMetadataItem>> metadata) {
    fs::path filename;
    {
        std::lock_guard lock(mutex_);
        if (writing_ || delegate_ == nullptr) return false;
        writing_ = true;  // claimed: a second start is refused from here on
        HMFileUtility::markUniqueFilenameForDelete(filename_.string());
        filename_ = HMFileUtility::temporaryFilename(kEditMovieName);
        filename = filename_;
        error_.clear();
    }
    // The delegate is asked without the lock held, so it may ask the recorder about itself.
    cancel_ = false;
    audio_ = delegate_->doesHaveAudio();
    metadata_ = delegate_->doesHaveMetadata();
    MovieWriterSettings settings = MovieWriterSettings::sized(width, height);
    settings.frameRate = frameRate;
    settings.bitRateMultiplier = bitRateMultiplier;
    settings.transform = transform;
    if (metadata) settings.items = *metadata;
    if (audio_) settings.audioPassThrough = delegate_->audioFormat();
    if (metadata_) settings.metadataTrack = delegate_->metadataFormat();
    audio_ = audio_ && settings.audioPassThrough != nullptr;
    metadata_ = metadata_ && settings.metadataTrack.has_value();
    std::string error;
    if (!filename.empty()) writer_ = MovieFileWriter::create(filename, settings, &error);
    auto refuse = [&](const std::string& text) {
        if (writer_) writer_->cancel();
        writer_.reset();
        std::lock_guard lock(mutex_);
        error_ = text;
        HMFileUtility::markUniqueFilenameForDelete(filename_.string());
        filename_.clear();
        writing_ = false;
        idle_.notify_all();
        return false;
    };
    if (!writer_) return refuse(error.empty() ? "no temporary folder" : error);
    width_ = width;
    height_ = height;
    // The first frame and the first samples come on the calling thread.
    buffer_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    VideoRecorderFrameRecord record;
    record.bytesPerRow = static_cast<std::uint64_t>(width) * 4;
    record.pixels = buffer_.data();
    delegate_->getVideoFrame(record);
    while (record.hasFrame && record.skip) {
        record.hasFrame = false;
        record.skip = false;
        delegate_->getVideoFrame(record);
    }
    if (!record.hasFrame) return refuse("the first frame could not be rendered");
    pendingAudio_.reset();
    pendingMetadata_.reset();
    CompressedSample sample;
    if (audio_ && delegate_->getAudioSample(sample)) pendingAudio_ = sample;
    if (metadata_ && delegate_->getMetadataSample(sample)) pendingMetadata_ = sample;
    writer_->startSession(movieSessionStart(record.time, pendingAudio_, pendingMetadata_));
    if (!writer_->appendVideoFrame(buffer_.data(), record.bytesPerRow, record.time))
        return refuse("the first frame could not be written");
    std::shared_ptr<dispatch::SerialQueue> previous;  // of an earlier movie, ended outside the lock
    std::shared_ptr<dispatch::SerialQueue> queue =
        dispatch::SerialQueue::create("com.hollowmere.videoRecorder");
    {
        std::lock_guard lock(mutex_);
        numToFinish_ = 1 + (audio_ ? 1 : 0) + (metadata_ ? 1 : 0);
        previous = std::move(queue_);
        queue_ = queue;
    }
    // Queued without the lock: where no thread can start, the pull runs in this call, and its end
    // takes the lock.
    queue->async([this] { pull(); });
    return true;
}

bool HMVideoRecorder::askFrame(VideoRecorderFrameRecord& record) {
    record.hasFrame = false;
    record.skip = false;
    record.bytesPerRow = static_cast<std::uint64_t>(width_) * 4;
    record.pixels = buffer_.data();
    onDelegateQueue([&] { delegate_->getVideoFrame(record); });
    return !cancel_ && record.hasFrame;
}

// One loop on the recorder's queue: video frames in order, each followed by the sound and
// metadata samples up to its time; a track ends when its delegate answers nothing or on cancel.
void HMVideoRecorder::pull() {
    bool videoOpen = true;
    bool ok = true;
    auto drain = [&](bool& open, std::optional<CompressedSample>& pending, bool isAudio, const MediaTime* until) {
        while (open) {
            if (cancel_ || !pending) {
                open = false;
                finishedWithSamples();
                return;
            }
            if (until && compareMediaTimes(pending->time, *until) > 0) return;
            ok = (isAudio ? writer_->appendAudioSample(*pending) : writer_->appendMetadataSample(*pending)) && ok;
            CompressedSample next;
            bool got = false;
            onDelegateQueue([&] { got = isAudio ? delegate_->getAudioSample(next) : delegate_->getMetadataSample(next); });
            if (got) {
                pending = std::move(next);
            } else {
                pending.reset();
            }
        }
    };
    bool audioOpen = audio_, metadataOpen = metadata_;
    while (videoOpen) {
        VideoRecorderFrameRecord record;
        if (!askFrame(record)) {
            videoOpen = false;
            finishedWithSamples();
            break;
        }
        if (record.skip) continue;  // the same buffer is lent again
        ok = writer_->appendVideoFrame(buffer_.data(), record.bytesPerRow, record.time) && ok;
        drain(audioOpen, pendingAudio_, true, &record.time);
        drain(metadataOpen, pendingMetadata_, false, &record.time);
    }
    drain(audioOpen, pendingAudio_, true, nullptr);
    drain(metadataOpen, pendingMetadata_, false, nullptr);
    (void)ok;  // a failed append fails the movie at its end
}

void HMVideoRecorder::finishedWithSamples() {
    std::unique_ptr<MovieFileWriter> writer;
    {
        std::lock_guard lock(mutex_);
        if (--numToFinish_ > 0) return;
        writer = std::move(writer_);
    }
    std::string error;
    const bool ok = writer && writer->finish(&error);
    fs::path path;
    {
        std::lock_guard lock(mutex_);
        if (ok) {
            path = filename_;
        } else {
            error_ = error.empty() ? "the movie could not be written" : error;
            HMFileUtility::markUniqueFilenameForDelete(filename_.string());
            filename_.clear();
        }
    }
    onDelegateQueue([&] {
        delegate_->willFinishRecording();
        delegate_->didFinishRecording(path);
    });
    std::lock_guard lock(mutex_);
    writing_ = false;
    idle_.notify_all();
}

void HMVideoRecorder::cancel() { cancel_ = true; }

void HMVideoRecorder::stop() {
    cancel_ = true;
    // The queue may be waiting for the delegate's queue: keep the main queue turning meanwhile.
    auto finished = [this] {
        std::lock_guard lock(mutex_);
        return !writing_;
    };
    if (delegateQueue_ == &dispatch::mainQueue() && dispatch::isMainThread()) {
        // A recorder that has finished runs nothing of the main queue (its caller may be going).
        while (!finished() && !dispatch::mainQueue().runUntil(finished, std::chrono::seconds(1))) {
        }
    } else {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !writing_; });
    }
    std::shared_ptr<dispatch::SerialQueue> queue;
    {
        std::lock_guard lock(mutex_);
        queue = std::move(queue_);
    }
    queue.reset();
    cancel_ = false;
}

bool HMVideoRecorder::isWriting() const {
    std::lock_guard lock(mutex_);
    return writing_;
}
fs::path HMVideoRecorder::filename() const {
    std::lock_guard lock(mutex_);
    return filename_;
}
std::string HMVideoRecorder::lastError() const {
    std::lock_guard lock(mutex_);
    return error_;
}
int HMVideoRecorder::tracksToFinish() const {
    std::lock_guard lock(mutex_);
    return numToFinish_;
}

}  // namespace media
