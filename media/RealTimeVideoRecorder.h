// The real-time movie writer: after every frame the engine draws, `recordFrame` reads that
// frame's pixels and time from a frame source (on the renderer queue, where the engine's
// device is current) and hands them to the recorder's own queue, which encodes and writes them;
// the recorder never touches the GL context itself. Microphone sound can be appended as AAC.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/MediaTime.h"
#include "engine/VideoRecorder.h"
#include "media/MovieFile.h"
#include "platform/dispatch/Queue.h"

namespace media {

// Where a recorder takes its frames from.
class RecorderFrameSource {
public:
    virtual ~RecorderFrameSource() = default;
    // Fills B, G, R, A rows of the source size at the stride; false when no frame is there.
    virtual bool sample(void* pixels, std::size_t bytesPerRow) { return false; }
    // The frame's presentation time.
    virtual bool sampleTime(MediaTime& time) {
        time = MediaTime{0, 60, true};
        return false;
    }
    // The start of the recording (unset: -1/60).
    virtual MediaTime startTime() { return MediaTime{-1, 60, true}; }
};

// The frame source over the engine's recording hand-off.
class FramebufferFrameSource : public RecorderFrameSource {
public:
    FramebufferFrameSource(std::shared_ptr<FramebufferFrame> frame, int width, int height)
        : frame_(std::move(frame)), width_(width), height_(height) {}
    bool sample(void* pixels, std::size_t bytesPerRow) override;
    bool sampleTime(MediaTime& time) override;
    MediaTime startTime() override;

private:
    std::shared_ptr<FramebufferFrame> frame_;
    int width_;
    int height_;
};

class HMRealTimeVideoRecorder : public RealTimeVideoRecorder {
public:
    // The file name until the first start: the path, or a reserved "QuilloraEdit.mov" in the
    // private temporary folder.
    explicit HMRealTimeVideoRecorder(std::optional<std::filesystem::path> path = std::nullopt);
    ~HMRealTimeVideoRecorder() override;

    // The engine's entry points.
    void setPreferredOutputSize(const CVector2<double>& size) override;
    void start(int width, int height, int transform, std::shared_ptr<FramebufferFrame> frameSource,
               bool audio) override;
    bool started() const override;
    void recordFrame() override { (void)record(); }
    // `sampleBuffer` is an AudioSampleBuffer.
    void recordAudio(const void* sampleBuffer) override { (void)recordSound(static_cast<const AudioSampleBuffer*>(sampleBuffer)); }
    void stop() override;
    // The movie of the last recording; empty when it failed (nothing is left on disk then).
    std::filesystem::path filename() const override;

    // Starts with encoder-default compression (frame rate -1, multiplier 1).
    bool start(int width, int height, std::optional<AffineTransform> transform,
               std::shared_ptr<RecorderFrameSource> source, bool audio,
               std::optional<std::vector<MovieMetadataItem>> metadata);
    bool startWithFrameRate(int frameRate, double bitRateMultiplier, int width, int height,
                            std::optional<AffineTransform> transform, std::shared_ptr<RecorderFrameSource> source,
                            bool audio, std::optional<std::vector<MovieMetadataItem>> metadata);
    bool readyForAnotherFrame() const;
    bool readyForMoreAudio() const;
    bool record();
    bool recordSound(const AudioSampleBuffer* sample);
    // Why the last recording failed (empty after a complete movie).
    std::string lastError() const;
    CVector2<double> preferredOutputSize() const { return preferred_; }
    std::pair<int, int> outputSize() const { return {outputWidth_, outputHeight_}; }

    // How many frames may wait for the encoder at once; a frame beyond them is not taken.
    static constexpr int kFramesInFlight = 3;

private:
    void reset();

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::shared_ptr<platform::dispatch::SerialQueue> queue_;
    std::unique_ptr<MovieFileWriter> writer_;
    std::shared_ptr<RecorderFrameSource> source_;
    std::filesystem::path filename_;
    std::string error_;
    CVector2<double> preferred_{0.0, 0.0};
    MediaTime startTime_{-1, 60, true};
    MediaTime lastTime_{-1, 60, true};
    bool started_ = false;
    bool audio_ = false;
    bool failed_ = false;
    int inFlight_ = 0;
    int sourceWidth_ = 0, sourceHeight_ = 0, outputWidth_ = 0, outputHeight_ = 0;
    std::vector<std::vector<std::uint8_t>> spare_;
};

// Installs the engine's recorder factory: every engine then records through this recorder.
void installRealTimeVideoRecorderFactory();

}  // namespace media
