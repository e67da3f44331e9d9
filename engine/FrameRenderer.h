// The frame renderer: one frame in its order: programs and geometry brought up to date, the input
// copied into the working picture, "CA Pre", the pass graph of the style mode, and the hand-off of
// the result to the screen, the recording ring or a recorder. The level pictures, the flow fields
// and the face-feature mask are its passes too. The pass graphs of the layers and of the
// whole-picture line boil are in FrameStyleModes.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/EngineRecords.h"
#include "graphics/Graphics.h"
#include "graphics/Matrix.h"

namespace shaders {
class SquiggleProgram;
}

namespace engine {
struct LayerPass;
class InputStage;
class ParameterStore;
class ProgramRebuild;
class RecordingStage;

// Writes the derived data (the analyses marked stale), the input geometry's marks and placement of
// the input, the frame's modes and flags, and the work textures; reads the parameter records, the
// programs, the recording ring's mode, the input slot, the face records, the lookup textures and the
// framebuffer objects. Asks the program rebuild for the frame's programs, the input stage for the
// size chain and the colour-save slots, the parameter store for layer activity and the three-tone
// gradient, and the recording stage to move its ring on and take the frame.
class FrameRenderer {
public:
    static constexpr int kLayerCount = kEngineLayerCount;
    static constexpr int kLevelCount = kEngineLevelCount;

    // The records it works on, and the stages it calls.
    struct Records {
        const ParameterState& parameters;
        DerivedData& derived;
        const Programs& programs;
        const RecordingRing& ring;
        const InputSlot& input;
        InputGeometry& geometry;
        const FaceRecords& faces;
        FrameModes& modes;
        WorkTextures& work;
        const LookupTextures& lookups;
        const Framebuffers& objects;
    };
    struct Stages {
        ParameterStore& store;
        ProgramRebuild& rebuild;
        InputStage& input;
        RecordingStage& recording;
    };
    FrameRenderer(const Records& records, const Stages& stages);
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    void render();
    void resetContentScaleFactor();

    // ---- Level pictures and flow fields ----
    void buildLevelPictures(const std::array<HM::Graphics::ITexture2D*, kLevelCount>& levels, int count);
    void computeFlowField(int layer, int subLayer, int level, bool merge, HM::Graphics::ITexture2D* input,
                          HM::Graphics::ITexture2D* result, const CMatrix4& projection);

    // The displacement uniforms for layer index k (with the feature-mask range when features).
    void setLineBoilUniforms(shaders::SquiggleProgram* program, bool features, int passCount,
                             int layerIndex) const;

    // Repaints the single-channel feature mask when it is stale.
    void drawFaceFeatureMask();

    // The records the passes of a layer take (LayerPass.h).
    LayerPass layerPass();
    // Draws `source` (on unit 0) with `program` into the bound target, sampling it nearest for this
    // draw only; with postColorAdjustment the post stage's inputs are bound too.
    void drawSampledNearest(HM::Graphics::ITexture2D* source, HM::Graphics::IShaderProgram* program,
                            bool postColorAdjustment);

private:
    struct OutputFlags {
        bool direct = false;
        bool present = false;
        bool recording = false;
    };
    void updateGeometry();
    bool bindDrawable();
    bool bindDrawableOutputRect();
    // The stages of a frame, in the order render() runs them.
    using FramePreparation = std::tuple<std::uint64_t, std::uint64_t, int>;
    void presentNoInputColor();
    bool restoreSizeChain();
    void bringProgramsAndGeometryUpToDate();
    OutputFlags outputFlags() const;
    bool beginFrame(HM::Graphics::IDevice& device);
    bool refreshMissingLayerCaches();
    bool keepsPreparedPicture(StyleMode mode, std::uint64_t identity) const;
    bool keepsLayerPictures(std::optional<std::uint64_t> identity) const;
    bool holdsPreparedPicture(StyleMode mode, std::uint64_t identity) const;
    void markAnalysesStale(const FramePreparation& preparation);
    HM::Graphics::ITexture2D* drawInputPicture();
    void prepareStyleMode(StyleMode mode, HM::Graphics::ITexture2D* working);
    void drawStyleMode(StyleMode mode, const OutputFlags& flags, HM::Graphics::ITexture2D* working,
                       bool keepPrepared);
    void drawUnstyledPicture(const OutputFlags& flags, HM::Graphics::ITexture2D* working);
    void drawLuminanceIntoAlpha(HM::Graphics::ITexture2D* working);
    void reduceNoise(HM::Graphics::ITexture2D* working);
    void finishFrame(const OutputFlags& flags, bool handOff);
    void runOutputStage(const OutputFlags& flags, bool gradient, bool colorAdjustment, int sourceIndex);
    void runFinalOutput(const OutputFlags& flags);
    void planHeldLineInputs();
    void drawLayers(const OutputFlags& flags);
    void outputComposite(const OutputFlags& flags);
    void drawSquiggleOriginal(const OutputFlags& flags, bool keptPicture);

    const ParameterState& parameters_;
    DerivedData& derived_;
    const Programs& programs_;
    const RecordingRing& ring_;
    const InputSlot& input_;
    InputGeometry& geometry_;
    const FaceRecords& faces_;
    FrameModes& modes_;
    WorkTextures& work_;
    const LookupTextures& lookups_;
    const Framebuffers& objects_;
    ParameterStore& store_;
    ProgramRebuild& rebuild_;
    InputStage& inputStage_;
    RecordingStage& recording_;
};

}  // namespace engine
