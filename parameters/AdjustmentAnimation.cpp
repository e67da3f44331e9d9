/*
 * Turns a fixed table of line-boil presets into animation records and sends a chosen record
 * through the update queue to the render view. The controller picks a record, by direct choice or
 * by stepping through the list; the record copies itself into a queued block; and the block, when
 * it runs, writes the engine parameters first and the shared frame settings after them. Those
 * frame settings are atomics in the controller, so other threads can read them while a block
 * stores new ones. The chosen record counts as current as soon as it is picked, which can be
 * before its block has run.
 */
#include "parameters/AdjustmentAnimation.h"

#include <array>
#include <charconv>
#include <memory>
#include <utility>

#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentTarget.h"

namespace parameters {

namespace {

// One preset as plain constants, so the table can be constexpr. Fields of AdjustmentAnimation that
// have no column here, such as the type, the mask range and the cache flag, keep the defaults of
// that struct.
struct Row {
    const char* title;
    const char* function;
    unsigned frames;
    double framerate, frequency, amplitude, layerShift, cosNoiseMix, cosNoiseFreqMult;
    bool oscillate, color;
    const char* multiplyMethod;
};

// Order matters: kAnimatedRows refers to these rows by position, and stepping follows the same
// order. Inserting or moving a row means renumbering the indexes there. "Off" has 1 frame at rate
// 0, so squiggleHasAnimation() is false once it has been applied.
constexpr std::array<Row, 25> kRows = {{
    {"Off", "Noise", 1, 0, 0, 0, 0, 0.25, 0.3, true, true, "Iterations"},
    {"Noise", "Noise", 4, 8, 29.306049, 1.281139, 0, 0.25, 0.3, true, true, "Iterations"},
    {"Wave", "FF Cos", 20, 18, 2.56, 1.03, 0, 0.38, 0.48, false, true, "Amplitude"},
    {"Subtle", "Tiled Noise", 20, 14, 30, 0.88, 0, 0.25, 0.3, false, false, "Iterations"},
    {"Shifty", "FF Sawtooth", 2, 8, 8.327402, 1.046263, 0, 0.25, 0.3, false, true, "Iterations"},
    {"Sharp", "FF Sawtooth", 16, 24, 30, 2, 0, 0.25, 0.3, false, true, "Amplitude"},
    {"Breathe", "FF Cos", 16, 15, 0.16, 1.3, 0, 0.38, 0.48, false, false, "Amplitude"},
    {"Offbeat", "Cos Noise", 4, 8, 7.36, 2.28, 0.9, 0.77, 0.3, true, true, "Iterations"},
    {"Wiggle", "FF Sawtooth", 16, 30, 7.52669, 1.046263, 0, 0.25, 0.3, false, true, "Iterations"},
    {"Rough", "Double Noise", 4, 8, 10, 1.5, 0, 0.25, 0.3, true, true, "Iterations"},
    {"Kinetic", "Double Noise", 16, 12, 2, 1.3, 0.45, 0.5, 0.8, false, false, "Iterations"},
    {"Flow", "Cos", 16, 24, 30, 2, 0, 0.25, 0.3, false, true, "Iterations"},
    {"Texture", "FF Cos", 4, 14, 90, 0.58363, 0.104982, 0.274021, 0.287367, false, false, "Amplitude"},
    {"Shudder", "Cos Noise", 6, 12, 10, 3, 0.9, 0.2, 0.8, true, false, "Iterations"},
    {"Scratch", "Double Noise", 4, 8, 38, 2.5, 0, 0.25, 0.3, false, true, "Iterations"},
    {"Morph", "FF Cos", 20, 18, 2.56, 1.03, 0.45, 0.38, 0.48, false, true, "Amplitude"},
    {"Squiggle", "Noise", 4, 8, 30, 2, 0, 0.25, 0.3, true, true, "Iterations"},
    {"Paced", "Cos Noise", 2, 4, 7.36, 2.28, 0, 0.77, 0.3, true, false, "Iterations"},
    {"Edge", "FF Sawtooth", 22, 24, 47.081852, 1.6, 0, 0.25, 0.3, false, true, "Amplitude"},
    {"Zindle", "Double Noise", 12, 7, 2.26, 1.6, 0, 0.25, 0.3, true, true, "Iterations"},
    {"Sparkle", "Cos", 18, 14, 90, 4, 0, 0.5, 0.8, false, true, "Iterations"},
    {"Ripple", "Cos Noise", 24, 12, 5.444839, 1.843416, 0, 0.5, 0.8, false, false, "Iterations"},
    {"Warp", "Cos", 8, 14, 35, 3.5, 0, 0.5, 0.8, false, true, "Iterations"},
    {"Inchworm", "FF Cos", 20, 24, 30.427046, 4, 0, 0, 0.3, false, true, "Amplitude"},
    {"Electric", "FF Sawtooth", 4, 24, 47.081852, 4, 0, 0.25, 0.3, false, true, "Amplitude"},
}};

// The animations whose frequency and amplitude change from frame to frame (by list index).
struct AnimatedRow {
    // Zero-based position in kRows: 7 is "Offbeat", 24 is "Electric". It is used without a range
    // check, so it must stay below kRows.size().
    std::size_t index;
    const char* frequencyMode;
    double frequencyMin, frequencyMax, frequencyExponent;
    const char* amplitudeMode;
    double amplitudeMin, amplitudeMax, amplitudeExponent;
};

// The ranges and exponents are sent to the engine even where the mode is "None", as in row 18.
// Presets not listed here keep mode "None", range 0 to 0 and exponent 1.
constexpr std::array<AnimatedRow, 7> kAnimatedRows = {{
    {7, "Random", -4, 4, 3, "Random", -1, 1, 2.8},
    {10, "Random", -2, 6, 2.8, "None", -2, 2, 2.8},
    {13, "Random", -2, 2, 3, "None", 0, 0, 1},
    {18, "None", -0.160141, 0.480427, 1, "None", -2, 1.508897, 1},
    {21, "None", 0, 0, 1, "Smoothstep", -2, 2, 0.5},
    {23, "Smoothstep", -0.160141, 0.480427, 1, "Smoothstep", -2, 1.508897, 1},
    {24, "Smoothstep", -0.160141, 0.480427, 1, "Smoothstep", -2, 1.508897, 1},
}};

}  // namespace

std::string animationValueText(double value) {
    // Room for a sign, the point, seven decimals and 55 integer digits. to_chars ignores the
    // locale, so the decimal separator is a point everywhere.
    std::array<char, 64> buffer{};
    auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 7);
    if (error != std::errc()) return "0.0000000";  // beyond 10^55: not a value any animation holds
    // to_chars writes no terminating zero, so the string is built from the end pointer it returns.
    return std::string(buffer.data(), end);
}

// Flattens the record into key and value pairs that apply() sends one by one. Every key here also
// stands in kExcludedNames of the controller, which keeps a style dictionary from setting or
// resetting the animation; a key added here needs an entry there too.
std::vector<AdjustmentAnimation::Setting> AdjustmentAnimation::settings() const {
    const auto text = [](const char* key, std::string value) {
        return Setting{key, false, std::move(value)};
    };
    // Reals travel as text: a cosNoiseMix of 0.38 is sent as "0.3800000". Only the flags use the
    // number field.
    const auto real = [](const char* key, double value) {
        return Setting{key, false, animationValueText(value)};
    };
    const auto flag = [](const char* key, bool on) { return Setting{key, true, {}, on ? 1.0f : 0.0f}; };
    return {
        text("Update Squiggle Type", type),
        text("Global Squiggle Based On", function),
        real("Global Squiggle Cos Noise Mix", cosNoiseMix),
        real("Global Squiggle Cos Noise Freq Mult", cosNoiseFreqMult),
        real("Update Squiggle Frequency", frequency),
        real("Update Squiggle Amplitude", amplitude),
        real("Update Squiggle Layer Shift", layerShift),
        text("Squiggle Original Multiply Method", animationMultiplyMethod),
        text("Squiggle Original Anim Frequency Mode", animationFrequencyMode),
        real("Squiggle Original Anim Frequency Range Min", animationFrequencyRangeMin),
        real("Squiggle Original Anim Frequency Range Max", animationFrequencyRangeMax),
        real("Squiggle Original Anim Frequency Smoothstep Exp", animationFrequencySmoothstepExponent),
        text("Squiggle Original Anim Amplitude Mode", animationAmplitudeMode),
        real("Squiggle Original Anim Amplitude Range Min", animationAmplitudeRangeMin),
        real("Squiggle Original Anim Amplitude Range Max", animationAmplitudeRangeMax),
        real("Squiggle Original Anim Amplitude Smoothstep Exp", animationAmplitudeSmoothstepExponent),
        real("Squiggle Original Mask Range Min", maskRangeMin),
        real("Squiggle Original Mask Range Max", maskRangeMax),
        flag("Update Squiggle Oscillate On/Off", oscillate),
        flag("Update Squiggle Color On/Off", animateColor),
        flag("Squiggle Original Face On/Off", face),
        flag("Squiggle Original Eyes On/Off", eyes),
        flag("Squiggle Original Mouth On/Off", mouth),
        flag("Squiggle Original Invert Features On/Off", invertFeatures),
    };
}

void AdjustmentAnimation::apply(std::function<void()> completion) const {
    apply(std::move(completion), AdjustmentAnimationController::shared(), AdjustmentController::shared());
}

// The block keeps references to `shared` and `queue`, so both must still exist when it runs. The
// record itself may change or go away as soon as this returns.
void AdjustmentAnimation::apply(std::function<void()> completion, AdjustmentAnimationController& shared,
                                AdjustmentController& queue) const {
    // One shared copy of the record: std::function may copy its callable, and this way such a copy
    // costs a reference count and not a set of strings.
    auto record = std::make_shared<const AdjustmentAnimation>(*this);
    queue.executeRenderBlock(UpdateKind::Animation, [record, completion = std::move(completion), &shared, &queue] {
        // Looked up when the block runs, not when it is queued, so a view handed over in the
        // meantime gets the update. With no view the frame settings are still stored and the
        // completion still runs.
        AdjustmentTarget* target = queue.target();
        if (target) {
            for (const Setting& setting : record->settings()) {
                if (setting.isNumber) {
                    target->setAdjustment(setting.key, setting.number);
                } else {
                    target->setAdjustmentWithDescription(setting.key, setting.text);
                }
            }
        }
        shared.setSquiggleUseCache(record->cacheEnabled);
        shared.setSquiggleFrameCount(record->frames);
        shared.setSquiggleFramerate(record->framerate);
        // Runs after all parameters and frame settings are in place but before the redraw is
        // requested, so one redraw can cover changes the completion makes as well.
        if (completion) completion();
        if (target) target->reconstructAndDrawView(false);
    });
}

AdjustmentAnimationController::AdjustmentAnimationController(AdjustmentController* queue) : queue_(queue) {}

AdjustmentAnimationController& AdjustmentAnimationController::shared() {
    // The line-boil settings of code outside an edit session (the warm-ups read its list); never destroyed.
    static AdjustmentAnimationController* controller = new AdjustmentAnimationController();
    return *controller;
}

AdjustmentController& AdjustmentAnimationController::queue() const {
    // A null pointer means the process-wide queue, which is looked up on each call and so is not
    // created by the constructor.
    return queue_ ? *queue_ : AdjustmentController::shared();
}

AdjustmentTarget* AdjustmentAnimationController::target() const {
    return queue().target();
}

const std::vector<AdjustmentAnimation>& AdjustmentAnimationController::animations() {
    // Filled once and not changed afterwards, so references and pointers to its elements, such as
    // current_, stay valid as long as the controller lives.
    if (animations_.empty()) {
        animations_.reserve(kRows.size());
        for (const Row& row : kRows) {
            AdjustmentAnimation animation;
            animation.title = row.title;
            animation.function = row.function;
            animation.frames = row.frames;
            animation.framerate = row.framerate;
            animation.frequency = row.frequency;
            animation.amplitude = row.amplitude;
            animation.layerShift = row.layerShift;
            animation.cosNoiseMix = row.cosNoiseMix;
            animation.cosNoiseFreqMult = row.cosNoiseFreqMult;
            animation.oscillate = row.oscillate;
            animation.animateColor = row.color;
            animation.animationMultiplyMethod = row.multiplyMethod;
            animations_.push_back(std::move(animation));
        }
        // Second pass, after every row is in place, because it writes to finished elements by
        // index.
        for (const AnimatedRow& row : kAnimatedRows) {
            AdjustmentAnimation& animation = animations_[row.index];
            animation.animationFrequencyMode = row.frequencyMode;
            animation.animationFrequencyRangeMin = row.frequencyMin;
            animation.animationFrequencyRangeMax = row.frequencyMax;
            animation.animationFrequencySmoothstepExponent = row.frequencyExponent;
            animation.animationAmplitudeMode = row.amplitudeMode;
            animation.animationAmplitudeRangeMin = row.amplitudeMin;
            animation.animationAmplitudeRangeMax = row.amplitudeMax;
            animation.animationAmplitudeSmoothstepExponent = row.amplitudeExponent;
        }
    }
    return animations_;
}

void AdjustmentAnimationController::applyAnimation(const AdjustmentAnimation& animation,
                                                   std::function<void()> completion) {
    // Stores the address, not a copy: a record that is not from animations() must outlive its time
    // as the current one. The block works on its own copy and does not need this pointer.
    current_ = &animation;
    animation.apply(std::move(completion), *this, queue());
}

// Steps from the last stepped position; applyAnimation() leaves stepIndex_ alone. It starts at 0,
// so the first call applies "Noise" at 1, and from 24 the index becomes 25 and wraps to "Off" at
// 0.
void AdjustmentAnimationController::applyNextAnimation() {
    const auto& list = animations();
    ++stepIndex_;
    // As an unsigned number a negative index would be huge, so this one test covers both ends of
    // the range.
    if (static_cast<std::uint64_t>(stepIndex_) >= list.size()) stepIndex_ = 0;
    applyAnimation(list[static_cast<std::size_t>(stepIndex_)]);
}

void AdjustmentAnimationController::applyPreviousAnimation() {
    const auto& list = animations();
    const std::int64_t old = stepIndex_;
    // At 0 this wraps to the last entry, 25 - 1 = 24; from 5 it goes to 4.
    stepIndex_ = old <= 0 ? static_cast<std::int64_t>(list.size()) - 1 : old - 1;
    applyAnimation(list[static_cast<std::size_t>(stepIndex_)]);
}

void AdjustmentAnimationController::setSquiggleUseCache(bool use) {
    // exchange stores the flag and returns the old one in a single step, so a call that changes
    // nothing does not trigger a cache rebuild. The flag starts true, so applying a record with
    // caching on leaves the cache alone unless it had been turned off.
    if (useCache_.exchange(use) == use) return;
    if (AdjustmentTarget* target = queue().target()) target->squiggleCacheShouldUpdate();
}

}  // namespace parameters
