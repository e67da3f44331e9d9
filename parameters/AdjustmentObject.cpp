#include "parameters/AdjustmentObject.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentTarget.h"
#include "parameters/ParameterText.h"

namespace parameters {

namespace {

std::string wholeNumberText(unsigned value) {
    return std::to_string(value);
}

std::string twoDecimals(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.00");
}

// A stored real as a whole number, clamped in floating point first.
unsigned truncatedUnsigned(double value) {
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<unsigned>(value);
}

// The engine entries of the list, in order, after "Framerate" (entries 5 to 25) and before it.
struct EngineEntry {
    const char* name;
    const char* key;
};
constexpr EngineEntry kEngineHead[] = {
    {"Type", "Update Squiggle Type"},
    {"Frequency", "Update Squiggle Frequency"},
    {"Amplitude", "Update Squiggle Amplitude"},
};
constexpr EngineEntry kEngineTail[] = {
    {"Function", "Global Squiggle Based On"},
    {"Oscillate", "Update Squiggle Oscillate On/Off"},
    {"Shift", "Update Squiggle Layer Shift"},
    {"Cos Frequency", "Global Squiggle Cos Noise Freq Mult"},
    {"Cos Mix", "Global Squiggle Cos Noise Mix"},
    {"Color", "Update Squiggle Color On/Off"},
    {"Anim Multiply Method", "Squiggle Original Multiply Method"},
    {"Anim Frequency Mode", "Squiggle Original Anim Frequency Mode"},
    {"Anim Frequency Range Min", "Squiggle Original Anim Frequency Range Min"},
    {"Anim Frequency Range Max", "Squiggle Original Anim Frequency Range Max"},
    {"Anim Frequency Smoothstep Exp", "Squiggle Original Anim Frequency Smoothstep Exp"},
    {"Anim Amplitude Mode", "Squiggle Original Anim Amplitude Mode"},
    {"Anim Amplitude Range Min", "Squiggle Original Anim Amplitude Range Min"},
    {"Anim Amplitude Range Max", "Squiggle Original Anim Amplitude Range Max"},
    {"Anim Amplitude Smoothstep Exp", "Squiggle Original Anim Amplitude Smoothstep Exp"},
    {"Mask Range Min", "Squiggle Original Mask Range Min"},
    {"Mask Range Max", "Squiggle Original Mask Range Max"},
    {"Face On/Off", "Squiggle Original Face On/Off"},
    {"Eyes On/Off", "Squiggle Original Eyes On/Off"},
    {"Mouth On/Off", "Squiggle Original Mouth On/Off"},
    {"Invert Features On/Off", "Squiggle Original Invert Features On/Off"},
};

constexpr auto kFrames = AdjustmentObjectController::frameChoices();
constexpr auto kSaveSizes = AdjustmentObjectController::saveSizeChoices();

}  // namespace

std::shared_ptr<AdjustmentObject> AdjustmentObject::adjustmentWithName(std::string name, GetBlock get,
                                                                       SetBlock set,
                                                                       DescriptionBlock description,
                                                                       std::optional<AdjustmentColor> color) {
    auto object = std::make_shared<AdjustmentObject>();
    object->name_ = std::move(name);
    object->color_ = std::move(color);
    object->get_ = std::move(get);
    object->set_ = std::move(set);
    object->description_ = std::move(description);
    if (object->get_) {
        const double initial = object->get_();
        object->default_ = [initial] { return initial; };
    }
    return object;
}

std::shared_ptr<AdjustmentObject> AdjustmentObject::adjustmentWithName(std::string name,
                                                                       std::string adjustmentName,
                                                                       bool useValueDescription,
                                                                       std::optional<AdjustmentColor> color,
                                                                       TargetLookup target) {
    if (!target) target = adjustmentTarget;
    GetBlock get = [key = adjustmentName, target]() -> double {
        AdjustmentTarget* view = target();
        return view ? static_cast<double>(view->getAdjustment(key)) : 0.0;
    };
    SetBlock set = [key = adjustmentName, target](double x) {
        if (AdjustmentTarget* view = target()) view->setAdjustment(key, static_cast<float>(x));
    };
    DescriptionBlock description;
    if (useValueDescription) {
        description = [key = adjustmentName, target](double x) -> std::string {
            const float value = static_cast<float>(x);
            AdjustmentTarget* view = target();
            return (view ? view->adjustmentValueDescription(key, value) : describeValue(key, value)).value_or("");
        };
    }
    return adjustmentWithName(std::move(name), std::move(get), std::move(set), std::move(description),
                              std::move(color));
}

std::shared_ptr<AdjustmentObject> AdjustmentObject::adjustmentWithName(std::string name) {
    return adjustmentWithName(std::move(name), nullptr, nullptr, nullptr, std::nullopt);
}

std::size_t choicePosition(std::span<const unsigned> choices, unsigned value) {
    if (choices.empty()) return 0;
    const auto position =
        static_cast<std::size_t>(std::lower_bound(choices.begin(), choices.end(), value) - choices.begin());
    return std::min(position, choices.size() - 1);
}

std::size_t choiceIndexForValue(std::size_t choiceCount, double x) {
    if (choiceCount == 0) return 0;
    const double last = static_cast<double>(choiceCount - 1);
    const float product = static_cast<float>(last * x);
    if (!(product > 0)) return 0;  // negative or not a number
    if (product >= static_cast<float>(last)) return choiceCount - 1;
    // The position is the floor of the single-precision product: a value just below a whole
    // position stays below it.
    return std::min(static_cast<std::size_t>(std::floor(product)), choiceCount - 1);
}

AdjustmentObjectController::AdjustmentObjectController(AdjustmentAnimationController* animations)
    : animations_(animations) {}

AdjustmentObjectController& AdjustmentObjectController::shared() {
    // The adjustments of code outside an edit session; never destroyed.
    static AdjustmentObjectController* controller = new AdjustmentObjectController();
    return *controller;
}

AdjustmentAnimationController& AdjustmentObjectController::animations() const {
    return animations_ ? *animations_ : AdjustmentAnimationController::shared();
}

AdjustmentTarget* AdjustmentObjectController::target() const {
    return animations().target();
}

AdjustmentColor AdjustmentObjectController::sliderColor() {
    constexpr double kLightGray = 2.0 / 3.0;
    return AdjustmentColor{{{0, 0, 0, 1}, {kLightGray, kLightGray, kLightGray, 1}}, {0, 0.5}, {1, 0.5}};
}

const std::vector<std::shared_ptr<AdjustmentObject>>& AdjustmentObjectController::adjustments() {
    if (!list_.empty()) return list_;
    const AdjustmentColor color = sliderColor();
    AdjustmentAnimationController* shared = &animations();
    const auto engine = [&](const EngineEntry& entry) {
        return AdjustmentObject::adjustmentWithName(entry.name, entry.key, true, color,
                                                    [shared] { return shared->target(); });
    };

    std::vector<std::shared_ptr<AdjustmentObject>> list;
    for (const EngineEntry& entry : kEngineHead) list.push_back(engine(entry));

    list.push_back(AdjustmentObject::adjustmentWithName(
        "Frames",
        [shared] {
            return static_cast<double>(choicePosition(kFrames, shared->squiggleFrameCount())) /
                   (kFrames.size() - 1);
        },
        [shared](double x) {
            shared->setSquiggleFrameCount(kFrames[choiceIndexForValue(kFrames.size(), x)]);
        },
        [](double x) { return wholeNumberText(kFrames[choiceIndexForValue(kFrames.size(), x)]); }, color));

    auto framerate = AdjustmentObject::adjustmentWithName(
        "Framerate", [shared] { return shared->squiggleFramerate() / 30.0; },
        [shared](double x) {
            const double rate = 30.0 * x;
            shared->setSquiggleFramerate(rate);
            if (AdjustmentTarget* target = shared->target()) target->setSquiggleFramerate(rate);
        },
        [](double x) { return twoDecimals(30.0 * x); }, color);
    framerate->setShouldRender(false);
    list.push_back(framerate);

    for (const EngineEntry& entry : kEngineTail) list.push_back(engine(entry));

    list.push_back(AdjustmentObject::adjustmentWithName(
        "Cache", [shared] { return shared->squiggleUseCache() ? 1.0 : 0.0; },
        [shared](double x) { shared->setSquiggleUseCache(x > 0.5); },
        [](double x) { return std::string(x > 0.5 ? "On" : "Off"); }, color));

    auto saveSize = AdjustmentObject::adjustmentWithName(
        "Save Size",
        [shared] {
            const unsigned size = truncatedUnsigned(shared->squiggleSaveSize());
            return static_cast<double>(choicePosition(kSaveSizes, size)) / (kSaveSizes.size() - 1);
        },
        [shared](double x) {
            shared->setSquiggleSaveSize(kSaveSizes[choiceIndexForValue(kSaveSizes.size(), x)]);
        },
        [](double x) { return wholeNumberText(kSaveSizes[choiceIndexForValue(kSaveSizes.size(), x)]); },
        color);
    saveSize->setShouldRender(false);
    list.push_back(saveSize);

    list.push_back(AdjustmentObject::adjustmentWithName("Crop"));
    list.push_back(AdjustmentObject::adjustmentWithName("Save to Clipboard"));
    list_ = std::move(list);
    return list_;
}

std::shared_ptr<AdjustmentObject> AdjustmentObjectController::adjustmentWithName(std::string_view name) {
    if (byName_.empty()) {
        for (const auto& adjustment : adjustments()) byName_[adjustment->name()] = adjustment;
    }
    auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

void AdjustmentObjectController::resetAdjustmentsToDefault() {
    for (const auto& adjustment : adjustments()) adjustment->setValue(adjustment->defaultValue());
}

}  // namespace parameters
