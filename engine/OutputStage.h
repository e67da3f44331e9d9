// The output stage: the current picture rendered into an image (and the black picture drawn once),
// the offline recording of a movie frame by frame, zoom, the compare split of "CA Post" and the
// output rotation of the presented picture.
#pragma once

#include <optional>

#include "engine/EngineRecords.h"
#include "engine/InputFrame.h"
#include "engine/RenderedImage.h"

namespace engine {
class FrameRenderer;
class InputStage;
class RecordingStage;

// Writes the "CA Post" compare settings (and the style mode while the black picture is drawn), the
// programs it places the output with, the recording ring's offline state, the input geometry's zoom,
// rotation and marks, the frame's output mode, and the work textures it reads the picture from;
// reads the input slot. Asks the input stage for the input and the size chain, the recording stage
// for the ring's targets, and the frame renderer for the frames.
class OutputStage {
public:
    struct Records {
        ParameterState& parameters;
        Programs& programs;
        RecordingRing& ring;
        const InputSlot& input;
        InputGeometry& geometry;
        FrameModes& modes;
        WorkTextures& work;
    };
    struct Stages {
        InputStage& input;
        RecordingStage& recording;
        FrameRenderer& frame;
    };
    OutputStage(const Records& records, const Stages& stages);
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;

    // A black 2 x 2 input drawn once without a style (the input stays black, the style as it was).
    void drawBlackImage();
    std::optional<RenderedImage> drawCurrentImageToImage();
    std::optional<RenderedImage> drawImageDataToImage(int width, int height);
    void setZoom(float factor);
    void setCompareShowing(bool showing);
    void setCompareSplitPoint(float x, float y);
    void setCompareSplitAngle(float angle);
    void applyOutputRotation(float angle);
    void setOutputRotationFromCode(int bufferWidth, int bufferHeight, unsigned code);

    // ---- Offline recording ----
    bool beginVideoAssetRecording();
    // Renders one frame of an offline recording (frame.pixels; none renders again what the
    // engine holds); true when a new frame (the one rendered two calls earlier) was written into
    // the destination with its time.
    bool renderForVideoAssetRecording(const InputFrame& frame, const OfflineFrameDestination& destination);
    bool endVideoAssetRecording();

private:
    ParameterState& parameters_;
    Programs& programs_;
    RecordingRing& ring_;
    const InputSlot& input_;
    InputGeometry& geometry_;
    FrameModes& modes_;
    WorkTextures& work_;
    InputStage& inputStage_;
    RecordingStage& recording_;
    FrameRenderer& frame_;
};

}  // namespace engine
