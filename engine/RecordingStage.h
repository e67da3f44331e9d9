// The recording stage, over the recording ring: four recording targets written by the final output
// and read back two frames late, so that the read never waits for the frame just drawn, and the
// real-time recorder that pulls those frames.
#pragma once

#include <filesystem>
#include <optional>

#include "engine/EngineRecords.h"
#include "engine/MediaTime.h"
#include "engine/VideoRecorder.h"

namespace engine {

// Writes the recording ring, the input geometry's size-chain and geometry marks and the frame's
// output mode when a recording begins or ends (and the matrix of the program the ring's targets are
// written with); reads the programs, the framebuffer objects, the chain's sizes and the frame's
// facing.
class RecordingStage {
public:
    RecordingStage(RecordingRing& ring, const Framebuffers& objects, const Programs& programs,
                   InputGeometry& geometry, FrameModes& modes)
        : ring_(ring), objects_(objects), programs_(programs), geometry_(geometry), modes_(modes) {}
    RecordingStage(const RecordingStage&) = delete;
    RecordingStage& operator=(const RecordingStage&) = delete;

    // Starts the real-time recorder the factory makes on the frames drawn from now on.
    bool beginVideoRecordingWithOrientation(int orientationCode, bool audio);
    void setVideoOutputSize(const CVector2<double>& size) { ring_.videoOutputSize = size; }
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
    RealTimeVideoRecorder* activeRecorder() const { return ring_.realTimeRecorder.get(); }

    // ---- The ring in a frame (FrameRenderer) ----
    // Moves the ring on at the start of a frame drawn from the input of this time; true when this
    // frame hands a recorded frame off.
    bool advanceRing(const MediaTime& inputTime);
    // Writes the frame's output into the ring's target of this frame, with its time.
    void recordOutput(HM::Graphics::ITexture2D* output, const MediaTime& inputTime);
    // Hands the frame written two frames earlier to the offline destination or the real-time recorder.
    void handOffRecordedFrame();

    // ---- Offline recording (OutputStage) ----
    void prepareRecording(RecordingMode mode, int width, int height, int resampleWidth, int resampleHeight);
    void releaseRecording();

private:
    void resetRecordingRing();

    RecordingRing& ring_;
    const Framebuffers& objects_;
    const Programs& programs_;
    InputGeometry& geometry_;
    FrameModes& modes_;
};

}  // namespace engine
