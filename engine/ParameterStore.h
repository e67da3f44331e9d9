// The parameter store: the verbs that write the parameter records (the registry's keys,
// the settings by place, the vignette control, the hue quantisation and gradient map settings, a
// sub-layer's squiggle type and the line boil's frame update), with the layer activity they read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/ParameterRegistry.h"

// The three "CA Post" settings that one vignette control value stands for.
struct VignetteAdjustments {
    float beginNormalized = 1.0f;  // "CA Post Vignette Begin" over 0 to 0.707107
    bool on = false;               // "CA Post Vignette On/Off"
    bool black = true;             // "CA Post Vignette Black On/Off"
};

namespace engine {

// Writes the parameter records and the derived-data flags a change marks, asks the programs for a
// rebuild, counts the change in the frame's modes; reads the face records (layer activity); writes
// the lookup textures: the effect colours' gradient it uploads and the tone-map pictures a colour
// stage's change drops.
class ParameterStore {
public:
    static constexpr int kLayerCount = kEngineLayerCount;

    ParameterStore(ParameterState& parameters, DerivedData& derived, Programs& programs,
                   const FaceRecords& faces, FrameModes& modes, LookupTextures& lookups)
        : parameters_(parameters),
          derived_(derived),
          programs_(programs),
          faces_(faces),
          modes_(modes),
          lookups_(lookups) {}
    ParameterStore(const ParameterStore&) = delete;
    ParameterStore& operator=(const ParameterStore&) = delete;

    // The parameter registry, through the vocabulary the parameters library installs
    // (ParameterRegistry.h); never called by engine code. Unknown keys change nothing.
    void setAdjustment(const std::string& key, bool markForRender, float value);
    // Settings of parameters named by their place in catalogue order, in the order given (a place
    // past the catalogue changes nothing): what a look applied hands over at once.
    void setAdjustments(std::span<const ParameterSetting> settings, bool markForRender);
    float getAdjustment(const std::string& key) const;
    // The text form of a value; empty for a value that has no text (an option without a name).
    std::optional<std::string> adjustmentValueDescription(const std::string& key, float value) const;
    float adjustmentValueForDescription(const std::string& key, const std::string& text) const;
    // Every key with its category path, in catalogue order.
    static std::vector<std::pair<std::string, std::vector<std::string>>> adjustmentCatalog();
    // Every parameter's record, as the registry's setters left them (a copy keeps the values of a
    // view whose engine lives on another thread: parameters/ParameterMirror.h).
    const ParameterState& parameterState() const { return parameters_; }

    // The "CA Post" settings for a vignette control value v (clamped to 0..1): 0.5 none, below a
    // black vignette, above a white one.
    static VignetteAdjustments vignetteAdjustments(float value);
    // The control value of the current "CA Post" settings, and of those of a stage record.
    float vignette() const { return vignetteOf(parameters_.caPost); }
    static float vignetteOf(const ColorAdjustmentStage& post);
    // Sets the three settings through the parameter registry.
    void setVignette(float value, bool markForRender);

    // Layer activity.
    bool isLayerActive(int layer) const;
    static bool isColorChangeActive(const ColorSubLayer& color);
    // Bit 3L + s set for every enabled sub-layer s of every active layer L.
    std::uint32_t activeSubLayerMask() const;
    // Call whenever the set of active layers may change (face switches, face features, a
    // Mask's "Use Color Save"): raises the cache's dirty flag when some active layer's enabled
    // sub-layer was not active at the last rebuild, so its programs get built.
    void layerActivityMayHaveChanged();
    // The layer's "Face/Eyes/Mouth On/Off" meet a known feature.
    bool layerUsesFeatures(int layer) const;
    // Features are known and a "Squiggle Original" feature switch is on.
    bool lineBoilUsesFeatures() const;

    // ---- Hue quantisation settings and the gradient map (GradientMap.cpp) ----
    // The setters take normalised values (0 to 1).
    void setHueQuantMapType(float x);
    void setHueQuantNormalize(float x);
    void setGradientMapType(float x);
    // which: 0 shadow, 1 midtone, 2 highlight colour.
    void setGradientMapColor(int which, const CVector3& color);
    // Fills the gradient lookup from colour stops (r, g, b, position) when it exists.
    void setEffectColors(const std::vector<CVector4>& stops);
    void rebuildThreeToneGradient();
    bool anyActiveThreeToneEdge() const;

    // ---- Line boil (LineBoil.cpp) ----
    // The frame update for a frame number; returns the animated amplitude.
    float setSquiggleFrameNumber(int frameNumber);
    // "DF Squiggle Type" of a sub-layer (0 Color, 1 Edge, 2 Mask) from a normalised value.
    void setSubLayerSquiggleType(int layer, int subLayer, float x);

private:
    // The records the registry's setters write.
    ParameterRecords parameterRecords();
    // The engine's side of a parameter change.
    class Effects;

    ParameterState& parameters_;
    DerivedData& derived_;
    Programs& programs_;
    const FaceRecords& faces_;
    FrameModes& modes_;
    LookupTextures& lookups_;
};

}  // namespace engine
