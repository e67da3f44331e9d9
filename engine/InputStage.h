// The input stage: the input slot (the current picture and how it came), the camera viewport and
// the size chain that sizes every intermediate texture from the picture's geometry.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "engine/InputFrame.h"
#include "engine/EngineRecords.h"

namespace engine {

// Writes the input slot, the input geometry with the size chain, the work textures and lookup
// textures it sizes and makes, the size slot of the programs, the derived-data flags a new picture
// marks and the frame's request; reads the face records (whether the feature mask is repainted).
class InputStage {
public:
    static constexpr int kLevelCount = kEngineLevelCount;

    InputStage(InputSlot& input, InputGeometry& geometry, WorkTextures& work, LookupTextures& lookups,
               Programs& programs, DerivedData& derived, const FaceRecords& faces, FrameModes& modes)
        : input_(input),
          geometry_(geometry),
          work_(work),
          lookups_(lookups),
          programs_(programs),
          derived_(derived),
          faces_(faces),
          modes_(modes) {}
    InputStage(const InputStage&) = delete;
    InputStage& operator=(const InputStage&) = delete;

    // Sets the input from frame.pixels: 8-bit pixels, rows packed, in the frame's pixel layout
    // (see InputFrame). Null pixels drop the input and release the resources. False, with nothing
    // changed, for a size below 1, a crop outside the buffer, an unknown orientation or layout.
    bool setInputPixels(const InputFrame& frame);
    // The same with frame.pixelBuffer, bound to a cached input texture; the buffer must be
    // the frame's buffer size.
    bool setInputPixelBuffer(const InputFrame& frame);
    // Stores the viewport (sides at least 1) and rebuilds the size chain when an input is set.
    void setCameraViewport(int x, int y, int width, int height);
    // Frames on screen drawn at the output size, as the read-back draws them, and scaled into the
    // output rectangle (instead of at the rectangle's size): the live preview of a still between
    // two of its line-boil sequences then draws on the sequences' size chain and its results.
    void setScreenAtOutputSize(bool on);
    bool screenAtOutputSize() const { return geometry_.screenDrawnAtOutputSize; }
    int levelCount() const { return static_cast<int>(geometry_.levelWidths.size()); }
    bool hasInputPicture() const { return input_.hasInput; }
    // The pixel layout of the current input (see setInputPixels; 3 before any input).
    int inputLayout() const { return input_.inputPixelLayout; }
    // The viewport and the rectangle of it the picture is drawn into.
    const HM::Graphics::CRectangle& viewport() const { return geometry_.cameraViewport; }
    const HM::Graphics::CRectangle& outputRectangle() const { return geometry_.outputRect; }
    // The sides of level 0 of the input's frames: those of the line boil's frames, read back,
    // which a wave drag's live frames on screen share. None without an input.
    std::vector<std::pair<int, int>> frameLevelZeroSides() const;

    // Drops the input texture and everything sized by the level chain.
    void releaseResources();
    // Releases everything sized by the level chain (the level textures and framebuffer objects,
    // the save slots, the layer caches) by resetting the record that owns it.
    void releaseSizeDependentTextures();
    // Makes or drops the two colour-save slots.
    void updateColorSaveTextures(const std::array<bool, 2>& wanted);

    // The size chain again for the current input and output mode; clears sizeChainDirty (a frame,
    // and a picture rendered for an image, before they draw).
    void rebuildCurrentSizeChain();

private:
    bool setInput(const InputFrame& frame, bool pixelBuffer);
    // The chain for the frame's geometry (its pixels and time are not read).
    void rebuildSizeChain(const InputFrame& frame, bool pixelBuffer);
    void createIntermediateTextures();
    void createLookupTextures();

    InputSlot& input_;
    InputGeometry& geometry_;
    WorkTextures& work_;
    LookupTextures& lookups_;
    Programs& programs_;
    DerivedData& derived_;
    const FaceRecords& faces_;
    FrameModes& modes_;
};

}  // namespace engine
