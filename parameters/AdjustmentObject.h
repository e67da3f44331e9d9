// User-facing adjustments: a display name, a slider colour and get / set / value-text / default
// operations over one engine parameter or one shared line-boil setting; and the list of the thirty
// line-boil adjustments, found by display name. Values cross this interface as doubles; for an
// engine parameter they are the parameter's normalised value.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace parameters {

class AdjustmentAnimationController;
class AdjustmentTarget;

// A slider colour: a linear gradient through `colors` (RGBA, 0..1) from `start` to `end` in unit
// coordinates of the painted area.
struct AdjustmentColor {
    std::vector<std::array<double, 4>> colors;
    std::array<double, 2> start{0, 0.5};
    std::array<double, 2> end{1, 0.5};
    bool operator==(const AdjustmentColor&) const = default;
};

class AdjustmentObject {
public:
    using GetBlock = std::function<double()>;
    using SetBlock = std::function<void(double)>;
    using DescriptionBlock = std::function<std::string(double)>;

    // The general factory: keeps the blocks, reads the get block once and keeps that value as the
    // default.
    static std::shared_ptr<AdjustmentObject> adjustmentWithName(std::string name, GetBlock get, SetBlock set,
                                                                DescriptionBlock description,
                                                                std::optional<AdjustmentColor> color);
    // The render view an engine-parameter adjustment reads and writes, asked at each use.
    using TargetLookup = std::function<AdjustmentTarget*()>;
    // Bound to one engine parameter through the render view `target` answers (the registered
    // render view when none is given), with the engine's value text when `useValueDescription`
    // is on.
    static std::shared_ptr<AdjustmentObject> adjustmentWithName(std::string name, std::string adjustmentName,
                                                                bool useValueDescription,
                                                                std::optional<AdjustmentColor> color,
                                                                TargetLookup target = {});
    // An action item: a name and nothing else.
    static std::shared_ptr<AdjustmentObject> adjustmentWithName(std::string name);

    const std::string& name() const { return name_; }
    const std::optional<AdjustmentColor>& color() const { return color_; }
    bool shouldRender() const { return shouldRender_; }
    void setShouldRender(bool on) { shouldRender_ = on; }

    // The get block's result; 0 without one.
    double value() const { return get_ ? get_() : 0.0; }
    // Calls the set block; nothing without one.
    void setValue(double value) const {
        if (set_) set_(value);
    }
    double defaultValue() const { return default_ ? default_() : 0.0; }
    bool hasValueBlock() const { return bool(set_); }
    bool hasValueDescription() const { return bool(description_); }
    // The value text; empty without a value-text block.
    std::optional<std::string> valueDescription(double value) const {
        if (!description_) return std::nullopt;
        return description_(value);
    }

private:
    std::string name_;
    std::optional<AdjustmentColor> color_;
    bool shouldRender_ = true;
    GetBlock get_;
    SetBlock set_;
    DescriptionBlock description_;
    GetBlock default_;
};

// The position of a value among sorted choices, as the sliders of the choice bindings read it:
// the first position where the value could be inserted in order, at most the last one.
std::size_t choicePosition(std::span<const unsigned> choices, unsigned value);
// The choice a slider value 0..1 writes: position floor((n - 1) x), limited to the choices. A
// product within 1/1000 below a whole position counts as that position, so that a value read back
// from a position (k / (n - 1), possibly narrowed to 32 bits on the way) restores that position.
std::size_t choiceIndexForValue(std::size_t choiceCount, double x);

class AdjustmentObjectController {
public:
    // `animations`: the shared line-boil settings the frame, rate, cache and save-size entries use
    // (the process-wide controller by default).
    explicit AdjustmentObjectController(AdjustmentAnimationController* animations = nullptr);
    static AdjustmentObjectController& shared();

    // The render view the engine-parameter adjustments read and write: that of the line-boil
    // settings' queue.
    AdjustmentTarget* target() const;

    // The thirty line-boil adjustments, made on first request (each keeps its value of that
    // moment as its default).
    const std::vector<std::shared_ptr<AdjustmentObject>>& adjustments();
    // The adjustment of that display name (exact text), or null.
    std::shared_ptr<AdjustmentObject> adjustmentWithName(std::string_view name);
    void resetAdjustmentsToDefault();

    static constexpr std::array<unsigned, 30> frameChoices() {
        std::array<unsigned, 30> choices{};
        for (unsigned i = 0; i < 30; ++i) choices[i] = 2 * (i + 1);
        return choices;
    }
    static constexpr std::array<unsigned, 9> saveSizeChoices() {
        return {256, 384, 512, 640, 768, 896, 1024, 1152, 1280};
    }
    // The gradient every engine and shared-value entry shares: black to light grey, left to right.
    static AdjustmentColor sliderColor();

private:
    AdjustmentAnimationController& animations() const;

    AdjustmentAnimationController* animations_;
    std::vector<std::shared_ptr<AdjustmentObject>> list_;
    std::map<std::string, std::shared_ptr<AdjustmentObject>, std::less<>> byName_;
};

}  // namespace parameters
