// Parameter records as a new engine holds them, and a ParameterEffects that records what setters
// ask of the engine, summarised as one line of text for table-driven checks.
#pragma once

#include <string>
#include <vector>

#include "parameters/ParameterAccess.h"

namespace testing_support {

struct Records {
    EngineParameters params;
    ColorAdjustmentStage caPre;
    ColorAdjustmentStage caPost;
    Layer layers[parameters::kLayerCount];

    // The records' own initialisers plus what the engine constructor adds: Layer0's Color and Edge
    // channels start on, and the stages know their index.
    Records();
    parameters::ParameterRecords view() { return {params, caPre, caPost, layers}; }
};

class RecordingEffects : public parameters::ParameterEffects {
public:
    explicit RecordingEffects(const Records& records) : records_(records) {}

    void setHueClustersDirty(bool value) override { events.push_back(value ? "hue=1" : "hue=0"); }
    void markToneTable() override { events.push_back("tone"); }
    void markThreeToneLevels() override { events.push_back("levels"); }
    void markThreeToneGradient() override { events.push_back("gradient"); }
    void markSquiggleSettings() override { events.push_back("phase"); }
    void markFeatureMask() override { events.push_back("feature"); }
    // A layer is active when its strength is above 0 and something in it is on.
    bool isLayerActive(int layer) const override;
    // Hue, saturation or value change in effect by the layer's methods and amounts.
    bool isColorChangeActive(const ColorSubLayer& color) const override;

    // "tone; hue=1; levels"; empty when nothing happened.
    std::string summary() const;
    void clear();

    std::vector<std::string> events;

private:
    const Records& records_;
};

}  // namespace testing_support
