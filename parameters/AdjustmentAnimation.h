// Line-boil animations: how the drawn lines wobble from frame to frame. An animation is a record of
// the engine's line-boil parameters plus the frame count, frame rate and cache flag it gives the
// shared frame-sequence settings; the controller holds the twenty-five offered animations, the
// current one, and those shared settings.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace parameters {

class AdjustmentController;
class AdjustmentAnimationController;
class AdjustmentTarget;

struct AdjustmentAnimation {
    std::string title;
    std::string type = "Major";
    std::string function = "Noise";
    double cosNoiseMix = 0.25;
    double cosNoiseFreqMult = 0.3;
    double frequency = 30;
    double amplitude = 2;
    double layerShift = 0;
    std::string animationMultiplyMethod = "Iterations";
    std::string animationFrequencyMode = "None";
    double animationFrequencyRangeMin = 0;
    double animationFrequencyRangeMax = 0;
    double animationFrequencySmoothstepExponent = 1;
    std::string animationAmplitudeMode = "None";
    double animationAmplitudeRangeMin = 0;
    double animationAmplitudeRangeMax = 0;
    double animationAmplitudeSmoothstepExponent = 1;
    double maskRangeMin = 0;
    double maskRangeMax = 1;
    bool oscillate = true;
    bool animateColor = true;
    bool face = false;
    bool eyes = false;
    bool mouth = false;
    bool invertFeatures = false;
    bool cacheEnabled = true;
    unsigned frames = 4;
    double framerate = 8;

    // Queues (as an animation update) the block that sends the record to the queue's render view,
    // stores its frame count, frame rate and cache flag in `shared` (the process-wide controller by
    // default), calls the completion and asks for one redraw. A dropped update never calls it.
    void apply(std::function<void()> completion = {}) const;
    void apply(std::function<void()> completion, AdjustmentAnimationController& shared,
               AdjustmentController& queue) const;

    // The engine parameter each field feeds, in the order the update block sends them.
    struct Setting {
        const char* key;
        bool isNumber;     // a flag sent as the number 0 or 1
        std::string text;  // the text form otherwise
        float number = 0;
    };
    std::vector<Setting> settings() const;
};

// "%.07f" through the "C" conventions: 29.306049 gives "29.3060490", -4 gives "-4.0000000".
std::string animationValueText(double value);

class AdjustmentAnimationController {
public:
    // `queue`: where applied animations go (the process-wide queue by default).
    explicit AdjustmentAnimationController(AdjustmentController* queue = nullptr);
    static AdjustmentAnimationController& shared();

    // The twenty-five offered animations ("Off" first), made on first request.
    const std::vector<AdjustmentAnimation>& animations();
    const AdjustmentAnimation* animation() const { return current_; }
    void applyAnimation(const AdjustmentAnimation& animation, std::function<void()> completion = {});
    void applyNextAnimation();
    void applyPreviousAnimation();

    // The shared frame-sequence settings. Read from the renderer queue as well: each is one atomic.
    unsigned squiggleFrameCount() const { return frameCount_.load(); }
    void setSquiggleFrameCount(unsigned count) { frameCount_.store(count); }
    double squiggleFramerate() const { return framerate_.load(); }
    void setSquiggleFramerate(double rate) { framerate_.store(rate); }
    double squiggleSaveSize() const { return saveSize_.load(); }
    void setSquiggleSaveSize(double size) { saveSize_.store(size); }
    bool squiggleUseCache() const { return useCache_.load(); }
    // Stores a changed flag and asks the render view to rebuild its line-boil frame cache.
    void setSquiggleUseCache(bool use);
    bool squiggleHasAnimation() const { return squiggleFrameCount() >= 2 && squiggleFramerate() != 0; }

    // The render view the animations go to: the queue's.
    AdjustmentTarget* target() const;

private:
    AdjustmentController& queue() const;

    AdjustmentController* queue_;
    std::vector<AdjustmentAnimation> animations_;
    const AdjustmentAnimation* current_ = nullptr;
    std::int64_t stepIndex_ = 0;
    std::atomic<unsigned> frameCount_{4};
    std::atomic<double> framerate_{8.0};
    std::atomic<double> saveSize_{1280.0};
    std::atomic<bool> useCache_{true};
};

}  // namespace parameters
