// The offline movie writer: pulls styled frames one at a time from its delegate into a buffer
// it lends, and the source's sound and timed-metadata samples, which it stores unchanged; it
// writes them on its own serial queue as fast as they come and reports the end. Every delegate
// request from the queue runs on the delegate's queue (the main queue unless given) while the
// recorder's queue waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/MediaTime.h"
#include "media/MovieFile.h"
#include "platform/dispatch/Queue.h"

namespace media {

// The frame record lent to the delegate for each frame.
struct VideoRecorderFrameRecord {
    MediaTime time{0, 60, true};    // written by the delegate
    std::uint64_t bytesPerRow = 0;  // of the lent buffer
    bool hasFrame = false;          // the delegate rendered a frame; false ends the video track
    bool skip = false;              // a source frame was consumed without an output frame
    void* pixels = nullptr;         // B, G, R, A rows of the movie's size
};

class HMVideoRecorderDelegate {
public:
    virtual ~HMVideoRecorderDelegate() = default;
    virtual void getVideoFrame(VideoRecorderFrameRecord& record) = 0;
    virtual bool doesHaveAudio() = 0;
    virtual bool doesHaveMetadata() = 0;
    // The formats of the passed-through tracks (asked once per start, after the two above).
    virtual std::shared_ptr<const PassThroughFormat> audioFormat() { return nullptr; }
    virtual std::optional<qt::TimedMetadataTrack> metadataFormat() { return std::nullopt; }
    // The next sample, or false at the end of the track.
    virtual bool getAudioSample(CompressedSample& sample) = 0;
    virtual bool getMetadataSample(CompressedSample& sample) = 0;
    virtual void willFinishRecording() = 0;
    // The movie is complete at the path; an empty path: the movie could not be written (and no
    // file is left).
    virtual void didFinishRecording(const std::filesystem::path& path) = 0;
};

class HMVideoRecorder {
public:
    HMVideoRecorder(HMVideoRecorderDelegate* delegate, std::optional<std::filesystem::path> filename = std::nullopt,
                    platform::dispatch::Queue* delegateQueue = nullptr);
    ~HMVideoRecorder();

    // Answers whether writing began; the first frame and first samples are asked for on the
    // calling thread.
    bool startWithFrameRate(int frameRate, double bitRateMultiplier, int width, int height,
                            std::optional<AffineTransform> transform,
                            std::optional<std::vector<MovieMetadataItem>> metadata);
    // Every track ends at its next request; the movie written so far is finished and reported.
    void cancel();
    // Cancels a running movie and waits until it has been finished.
    void stop();
    bool isWriting() const;
    std::filesystem::path filename() const;
    std::string lastError() const;
    // The number of tracks still being pulled.
    int tracksToFinish() const;

private:
    void pull();
    bool askFrame(VideoRecorderFrameRecord& record);
    void onDelegateQueue(const std::function<void()>& block);
    void finishedWithSamples();

    HMVideoRecorderDelegate* delegate_;
    platform::dispatch::Queue* delegateQueue_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::filesystem::path filename_;
    std::string error_;
    std::unique_ptr<MovieFileWriter> writer_;
    std::shared_ptr<platform::dispatch::SerialQueue> queue_;
    std::atomic<bool> cancel_{false};
    bool writing_ = false;
    int numToFinish_ = 0;
    int width_ = 0, height_ = 0;
    bool audio_ = false, metadata_ = false;
    std::optional<CompressedSample> pendingAudio_, pendingMetadata_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace media
