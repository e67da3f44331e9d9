// Render-view stand-ins for the style, animation and adjustment models (header only, so that only
// the tests that include it carry it): a fake that keeps parameter values in a map and records what
// reaches it, and one that forwards to a real engine on the calling thread. Both register
// themselves as the adjustment target for their lifetime.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/MoxelGraphicsController.h"
#include "parameters/AdjustmentTarget.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"

namespace testing_support {

class RegisteredTarget : public parameters::AdjustmentTarget {
public:
    RegisteredTarget() { parameters::setAdjustmentTarget(this); }
    ~RegisteredTarget() override {
        if (parameters::adjustmentTarget() == this) parameters::setAdjustmentTarget(nullptr);
    }

    void reconstructAndDrawView(bool) override { ++redraws; }
    void setGraphicsWillBeginRender(std::function<void()> hook) override {
        std::lock_guard lock(hookMutex);
        willBegin = std::move(hook);
    }
    void setGraphicsDidFinishRender(std::function<void()> hook) override {
        std::lock_guard lock(hookMutex);
        didFinish = std::move(hook);
    }
    void setSquiggleFramerate(double rate) override { framerates.push_back(rate); }
    void squiggleCacheShouldUpdate() override { ++cacheUpdates; }
    float strength() override { return strengthValue; }
    std::optional<std::string> adjustmentValueDescription(const std::string& key, float value) override {
        return parameters::describeValue(key, value);
    }
    float adjustmentValueForDescription(const std::string& key, const std::string& text) override {
        return parameters::parseValue(key, text);
    }

    // A frame as the render view draws one: the hooks around the drawing.
    void frame(const std::function<void()>& draw = {}) {
        beginFrame();
        if (draw) draw();
        endFrame();
    }
    void beginFrame() {
        std::function<void()> hook;
        {
            std::lock_guard lock(hookMutex);
            hook = willBegin;
        }
        if (hook) hook();
    }
    void endFrame() {
        std::function<void()> hook;
        {
            std::lock_guard lock(hookMutex);
            hook = didFinish;
        }
        if (hook) hook();
    }
    bool hasHooks() {
        std::lock_guard lock(hookMutex);
        return willBegin && didFinish;
    }

    int redraws = 0;
    int cacheUpdates = 0;
    float strengthValue = 0;
    std::vector<double> framerates;

private:
    std::mutex hookMutex;
    std::function<void()> willBegin, didFinish;
};

// Values in a map that starts at every parameter's default; every set is logged.
class FakeTarget : public RegisteredTarget {
public:
    FakeTarget() {
        for (const parameters::Parameter& parameter : parameters::vocabulary()) {
            defaults_.emplace_back(parameter.key, parameter.defaultNormalized());
            values[parameter.key] = parameter.defaultNormalized();
        }
    }

    void setAdjustment(const std::string& key, float value) override {
        log.emplace_back(key, value);
        if (values.contains(key)) values[key] = value;
    }
    float getAdjustment(const std::string& key) override {
        auto found = values.find(key);
        return found == values.end() ? 0.0f : found->second;
    }
    const parameters::AdjustmentDefaults& adjustmentDefaults() override { return defaults_; }
    void beginAdjustmentRecord() override { ++records; }

    std::map<std::string, float> values;
    std::vector<std::pair<std::string, float>> log;
    int records = 0;

private:
    parameters::AdjustmentDefaults defaults_;
};

// A real engine (its graphics device current on the calling thread); the defaults are the engine's
// values when the target is made.
class EngineTarget : public RegisteredTarget {
public:
    explicit EngineTarget(engine::MoxelGraphicsController& engine)
        : engine(engine), defaults_(parameters::captureAdjustmentDefaults(engine)) {}

    void setAdjustment(const std::string& key, float value) override {
        engine.setAdjustment(key, true, value);
    }
    float getAdjustment(const std::string& key) override { return engine.getAdjustment(key); }
    const parameters::AdjustmentDefaults& adjustmentDefaults() override { return defaults_; }

    engine::MoxelGraphicsController& engine;

private:
    parameters::AdjustmentDefaults defaults_;
};

}  // namespace testing_support
