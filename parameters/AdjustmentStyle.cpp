#include "parameters/AdjustmentStyle.h"

#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "parameters/AdjustmentController.h"

namespace parameters {

namespace {

constexpr std::array<const char*, 5> kDetailTexts = {"Least Detail", "Less Detail", "Normal Detail",
                                                     "More Detail", "Most Detail"};

struct PresetRegistry {
    std::mutex mutex;
    std::map<std::string, std::function<AdjustmentDictionary()>, std::less<>> presets;
    std::vector<ListedStyle> listed;
};

PresetRegistry& presetRegistry() {
    static PresetRegistry* registry = new PresetRegistry();
    return *registry;
}

}  // namespace

AdjustmentStyle::AdjustmentStyle(std::string className, std::string title)
    : className_(std::move(className)), title_(std::move(title)) {}

std::optional<AdjustmentDictionary> AdjustmentStyle::adjustments() const {
    return AdjustmentDictionary{};
}

void AdjustmentStyle::apply() const {
    apply(AdjustmentController::shared());
}

void AdjustmentStyle::apply(AdjustmentController& queue) const {
    queue.setAdjustments(adjustments().value_or(AdjustmentDictionary{}));
}

AdjustmentStyleCategory::AdjustmentStyleCategory(std::string title)
    : AdjustmentStyle("AdjustmentStyleCategory", std::move(title)) {}

std::unique_ptr<AdjustmentStyleCategory> AdjustmentStyleCategory::categoryWithTitle(std::string title) {
    return std::make_unique<AdjustmentStyleCategory>(std::move(title));
}

void registerListedStyles(std::span<const ListedStyle> listed) {
    PresetRegistry& registry = presetRegistry();
    std::lock_guard lock(registry.mutex);
    registry.listed.assign(listed.begin(), listed.end());
}

std::vector<ListedStyle> listedStyles() {
    PresetRegistry& registry = presetRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.listed;
}

void registerStylePreset(std::string className, std::function<AdjustmentDictionary()> make) {
    PresetRegistry& registry = presetRegistry();
    std::lock_guard lock(registry.mutex);
    registry.presets[std::move(className)] = std::move(make);
}

bool hasStylePreset(std::string_view className) {
    PresetRegistry& registry = presetRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.presets.find(className) != registry.presets.end();
}

PresetStyle::PresetStyle(std::string className, std::string title)
    : AdjustmentStyle(std::move(className), std::move(title)) {}

std::optional<AdjustmentDictionary> PresetStyle::adjustments() const {
    std::function<AdjustmentDictionary()> make;
    {
        PresetRegistry& registry = presetRegistry();
        std::lock_guard lock(registry.mutex);
        if (auto found = registry.presets.find(className()); found != registry.presets.end())
            make = found->second;
    }
    return make ? make() : AdjustmentStyle::adjustments();
}

AdjustmentStyleController::AdjustmentStyleController(AdjustmentController* queue) : queue_(queue) {}

AdjustmentStyleController& AdjustmentStyleController::shared() {
    // The looks of code outside an edit session; never destroyed.
    static AdjustmentStyleController* controller = new AdjustmentStyleController();
    return *controller;
}

AdjustmentController& AdjustmentStyleController::queue() const {
    return queue_ ? *queue_ : AdjustmentController::shared();
}

const std::vector<std::unique_ptr<AdjustmentStyle>>& AdjustmentStyleController::styles() {
    if (styles_.empty()) {
        for (const ListedStyle& listed : listedStyles()) {
            styles_.push_back(std::make_unique<PresetStyle>(std::string(listed.className), std::string(listed.title)));
        }
    }
    return styles_;
}

void AdjustmentStyleController::applyStyle(const AdjustmentStyle& style) {
    if (willApplyStyle) willApplyStyle(style);
    current_ = &style;
    style.apply(queue());
}

void AdjustmentStyleController::applyNextStyle() {
    const auto& list = styles();
    ++stepIndex_;
    if (static_cast<std::uint64_t>(stepIndex_) >= list.size()) stepIndex_ = 0;
    applyStyle(*list[static_cast<std::size_t>(stepIndex_)]);
}

void AdjustmentStyleController::applyPreviousStyle() {
    const auto& list = styles();
    const std::int64_t old = stepIndex_;
    stepIndex_ = old <= 0 ? static_cast<std::int64_t>(list.size()) - 1 : old - 1;
    applyStyle(*list[static_cast<std::size_t>(stepIndex_)]);
}

std::optional<std::size_t> AdjustmentStyleController::indexOfStyleClass(std::string_view className) {
    const auto& list = styles();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]->className() == className) return i;
    }
    return std::nullopt;
}

void AdjustmentStyleController::setDetailLevel(double level) {
    // Clamp in floating point first: not-a-number and negatives give 0.
    if (!(level > 0)) {
        detailLevel_ = 0;
    } else if (level >= 4294967295.0) {
        detailLevel_ = 4294967295u;
    } else {
        detailLevel_ = static_cast<unsigned>(level);
    }
}

double AdjustmentStyleController::sizeForDetailLevel(unsigned level) {
    const float p = kContentPreviewSize;
    if (previewSizes_.empty()) {
        const unsigned d = defaultDetailLevel();
        for (unsigned step = d; step >= 1; --step)
            previewSizes_.push_back(p - 256.0f * static_cast<float>(step));
        previewSizes_.push_back(p);
        for (unsigned step = 1; d + step <= 4; ++step)
            previewSizes_.push_back(p + 256.0f * static_cast<float>(step));
    }
    if (level >= previewSizes_.size()) return kContentPreviewSize;
    return previewSizes_[level];
}

std::string AdjustmentStyleController::detailLevelDescription(unsigned level) {
    return level < kDetailTexts.size() ? kDetailTexts[level] : std::string();
}

}  // namespace parameters
