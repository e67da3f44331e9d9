// The frame renderer: over the programs and their rebuild (ProgramRebuild.h), the work textures and
// held results, and one
// frame in its order: programs and geometry brought up to date, the input copied into the working
// picture, "CA Pre", the pass graph of the style mode, and the hand-off of the result to the
// screen, the recording ring or a recorder. Also the face features, whose mask a frame draws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/FaceFeature.h"
#include "engine/ProgramRebuild.h"
#include "graphics/Graphics.h"
#include "graphics/Matrix.h"

namespace shaders {
class SquiggleProgram;
}

namespace engine {
struct LayerPass;

class FrameRenderer : public ProgramRebuild {
public:
    void render();
    void drawBlackImage();
    void resetContentScaleFactor();

    // ---- Level pictures and flow fields ----
    void buildLevelPictures(const std::array<HM::Graphics::ITexture2D*, kLevelCount>& levels, int count);
    void computeFlowField(int layer, int subLayer, int level, bool merge, HM::Graphics::ITexture2D* input,
                          HM::Graphics::ITexture2D* result, const CMatrix4& projection);

    // The displacement uniforms for layer index k (with the feature-mask range when features).
    void setLineBoilUniforms(shaders::SquiggleProgram* program, bool features, int passCount,
                             int layerIndex) const;

    // ---- Face features (FaceFeatures.cpp) ----
    // Faces measured in the viewport's pixels.
    void setFaceFeatures(const std::vector<FaceFeature>& faces);
    // Faces measured in a frame of the given sides (the picture they were found in, y upwards):
    // placed in the viewport, and placed again whenever the viewport's sides change.
    void setFaceFeatures(const std::vector<FaceFeature>& faces, int frameWidth, int frameHeight);
    // Repaints the single-channel feature mask when it is stale.
    void drawFaceFeatureMask();
    // The features last set, in the viewport's pixels, and the placements of faces, eyes and mouths
    // made from them.
    const std::vector<FaceFeature>& currentFaceFeatures() const { return faceFeatures; }
    const std::vector<CMatrix4>& currentFacePlacements() const { return facePlacements; }
    const std::vector<CMatrix4>& currentEyePlacements() const { return eyePlacements; }
    const std::vector<CMatrix4>& currentMouthPlacements() const { return mouthPlacements; }

protected:
    FrameRenderer() = default;
    ~FrameRenderer() = default;
    // The placements again when the viewport's sides differ from those they were made for.
    void followViewportWithFaces();
    // The placements of the features for the current viewport.
    void placeFaceFeatures();
    // The records the passes of a layer take (LayerPass.h).
    LayerPass layerPass();
    struct OutputFlags {
        bool direct = false;
        bool present = false;
        bool recording = false;
    };
    void updateGeometry();
    bool bindDrawable();
    bool bindDrawableOutputRect();
    void drawSampledNearest(HM::Graphics::ITexture2D* source, HM::Graphics::IShaderProgram* program,
                            bool postColorAdjustment);

private:
    // The stages of a frame, in the order render() runs them.
    using FramePreparation = std::tuple<std::uint64_t, std::uint64_t, int>;
    void presentNoInputColor();
    bool restoreSizeChain();
    void bringProgramsAndGeometryUpToDate();
    OutputFlags outputFlags() const;
    bool beginFrame(HM::Graphics::IDevice& device);
    bool advanceRecordingRing();  // true when this frame hands a recorded frame off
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
    void handOffRecordedFrame();
    void planHeldLineInputs();
    void drawLayers(const OutputFlags& flags);
    void outputComposite(const OutputFlags& flags);
    void drawSquiggleOriginal(const OutputFlags& flags, bool keptPicture);
};

}  // namespace engine
