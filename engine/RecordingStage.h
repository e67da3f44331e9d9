// The recording ring: four recording targets written by the final output and read back two frames
// late, so that the read never waits for the frame just drawn, and the real-time recorder that
// pulls those frames.
#pragma once

#include <filesystem>
#include <optional>

#include "engine/InputStage.h"
#include "engine/MediaTime.h"
#include "engine/VideoRecorder.h"

namespace engine {

class RecordingStage : public InputStage, protected virtual Framebuffers {
public:
    // Starts the real-time recorder the factory makes on the frames drawn from now on.
    bool beginVideoRecordingWithOrientation(int orientationCode, bool audio);
    void setVideoOutputSize(const CVector2<double>& size) { videoOutputSize = size; }
    void recordAudio(const void* sampleBuffer);
    std::optional<std::filesystem::path> finishVideoRecording();
    // Reads the recording target written two frames earlier (resampled to the movie size when
    // resampling targets exist) into the destination, BGRA, top row first, never past it.
    void readOutputPixels(bool flagA, bool flagB, void* destination, const ReadBackContext& context);
    // The recorder factory the media layer installs (process-wide); none makes recording fail.
    static void setRealTimeVideoRecorderFactory(RealTimeVideoRecorderFactory factory);
    // The time of the frame the recording target written two frames earlier holds, smoothed over
    // its neighbours when asked (smoothedFrameTime); -1/60 before the ring has one.
    MediaTime recordingFrameTime(bool smoothing) const;
    // The time of the recording's first handed-out frame; -1/60 until the ring has come to it.
    MediaTime recordingStartTime() const;
    // The recorder of the real-time recording in progress, or null.
    RealTimeVideoRecorder* activeRecorder() const { return realTimeRecorder.get(); }

protected:
    RecordingStage() = default;
    ~RecordingStage() = default;
    void prepareRecording(RecordingMode mode, int width, int height, int resampleWidth, int resampleHeight);
    void releaseRecording();
    void resetRecordingRing();
};

}  // namespace engine
