// An engine on a fresh off-screen graphics device, and the style model's view of it: an
// AdjustmentTarget that runs every operation at once on the test thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "parameters/AdjustmentTarget.h"

namespace styles_test {

class EngineTarget : public parameters::AdjustmentTarget {
public:
    // False when no OpenGL ES 3 device could be made current.
    bool start();

    MoxelGraphicsController& engine() { return *engine_; }

    void setAdjustment(const std::string& key, float value) override;
    float getAdjustment(const std::string& key) override;
    std::optional<std::string> adjustmentValueDescription(const std::string& key, float value) override;
    float adjustmentValueForDescription(const std::string& key, const std::string& text) override;
    const parameters::AdjustmentDefaults& adjustmentDefaults() override;
    void reconstructAndDrawView(bool) override {}
    void setGraphicsWillBeginRender(std::function<void()>) override {}
    void setGraphicsDidFinishRender(std::function<void()>) override {}
    void setSquiggleFramerate(double) override {}
    void squiggleCacheShouldUpdate() override {}
    float strength() override { return 1.0f; }

private:
    std::unique_ptr<HM::Graphics::IDevice> device_;
    std::unique_ptr<MoxelGraphicsController> engine_;
    std::optional<parameters::AdjustmentDefaults> defaults_;
};

}  // namespace styles_test
