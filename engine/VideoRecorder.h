// The engine's side of movie writing. A real-time recorder writes frames as they are drawn: the
// engine owns one, made by a factory that the media layer installs, and the recorder pulls each
// frame through a `FramebufferFrame` bound to the engine. An offline recording needs none of
// this: the caller receives the pixels of each frame from `renderForVideoAssetRecording`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "graphics/Vector.h"

namespace engine {
class RecordingStage;
}
struct MediaTime;

// Where a read-back of the engine's output goes: BGRA rows, top row first, `bytesPerRow` bytes
// a row and `height` rows (nothing is written past them).
struct ReadBackContext {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
};

// Where one frame of an offline recording goes: the movie's size (the output resampled to it),
// the rotation code of the movie, the pixels and their read-back context, and the frame's time
// (set to {-1, 60} when no frame was written).
struct OfflineFrameDestination {
    int scaledWidth = 0;
    int scaledHeight = 0;
    unsigned rotationCode = 0;
    void* pixels = nullptr;
    const ReadBackContext* context = nullptr;
    MediaTime* time = nullptr;
};

// The frame source over an engine: hands a writer the pixels and the time of the frame that the
// engine rendered two frames ago. Bound to the engine it was made with; runs on the renderer
// queue with the device current, like every engine call.
class FramebufferFrame {
public:
    explicit FramebufferFrame(engine::RecordingStage* engine) : engine_(engine) {}
    engine::RecordingStage* engine() const { return engine_; }
    // Reads the output pixels into the destination; false without an engine or destination.
    bool readPixels(void* destination, const ReadBackContext& context) const;
    // The time of the frame handed out (the entry of the frame-time ring two steps behind),
    // smoothed over its neighbours.
    MediaTime frameTime() const;
    // The recording's start: the time of its first handed-out frame (-1/60 until then).
    MediaTime startTime() const;

private:
    engine::RecordingStage* engine_;
};

// The frame-by-frame movie writer (made by the media layer).
class RealTimeVideoRecorder {
public:
    virtual ~RealTimeVideoRecorder() = default;
    virtual void setPreferredOutputSize(const CVector2<double>& size) = 0;
    // Begins writing a movie of width x height; `transform` is always 0 here.
    virtual void start(int width, int height, int transform, std::shared_ptr<FramebufferFrame> frameSource,
                       bool audio) = 0;
    virtual bool started() const = 0;
    // Pulls one frame from the frame source and appends it.
    virtual void recordFrame() = 0;
    // Appends an audio sample buffer (opaque to the engine).
    virtual void recordAudio(const void* sampleBuffer) = 0;
    virtual void stop() = 0;
    virtual std::filesystem::path filename() const = 0;
};

// Makes a recorder with a default temporary movie file; null on failure.
using RealTimeVideoRecorderFactory = std::function<std::unique_ptr<RealTimeVideoRecorder>()>;
