// The style model's view of an engine that lives on the calling thread: every operation runs at
// once, with no queue in between. The benchmark and tests drive an engine this way; the render
// view, whose engine lives on its renderer queue, has its own target.
#pragma once

#include <optional>
#include <string>

#include "parameters/AdjustmentTarget.h"

namespace parameters {

class EngineAdjustmentTarget : public AdjustmentTarget {
public:
    // The engine must outlive this target and be used only on the calling thread.
    explicit EngineAdjustmentTarget(engine::MoxelGraphicsController* engine) : engine_(engine) {}

    void setAdjustment(const std::string& key, float value) override;
    void setAdjustmentRecord(const AdjustmentRecord& record) override;
    float getAdjustment(const std::string& key) override;
    std::optional<std::string> adjustmentValueDescription(const std::string& key, float value) override;
    float adjustmentValueForDescription(const std::string& key, const std::string& text) override;
    const AdjustmentDefaults& adjustmentDefaults() override;
    void reconstructAndDrawView(bool) override {}
    void setGraphicsWillBeginRender(std::function<void()>) override {}
    void setGraphicsDidFinishRender(std::function<void()>) override {}
    void setSquiggleFramerate(double) override {}
    void squiggleCacheShouldUpdate() override {}
    float strength() override { return 1.0f; }

protected:
    void setEngine(engine::MoxelGraphicsController* engine) { engine_ = engine; }

private:
    engine::MoxelGraphicsController* engine_;
    std::optional<AdjustmentDefaults> defaults_;
};

}  // namespace parameters
