// Styles: a named look made of a title and a parameter dictionary; the list of the offered styles
// with the current style and stepping; the five levels of detail.
//
// The listed presets live in styles/ as data: the looks' library registers the style list (its
// titles and class names, registerListedStyles) and each look's dictionary under its class name
// (registerStylePreset). The list's entries ask for their dictionary when they are applied, so the
// order of the dictionaries' registration and of the first use of the list does not matter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parameters/AdjustmentTarget.h"

namespace parameters {

class AdjustmentController;

// One look of the style list: its title and the class name its preset is registered under.
struct ListedStyle {
    std::string_view title;
    std::string_view className;
};
// The style list, in list order, replacing the one registered before; the texts must outlive every
// style list made from them. Empty until registered.
void registerListedStyles(std::span<const ListedStyle> listed);
std::vector<ListedStyle> listedStyles();

class AdjustmentStyle {
public:
    explicit AdjustmentStyle(std::string className = "AdjustmentStyle", std::string title = {});
    virtual ~AdjustmentStyle() = default;

    // The parameter dictionary; the base style's is empty, a category has none.
    virtual std::optional<AdjustmentDictionary> adjustments() const;
    // Passes `adjustments` to the queue's setAdjustments (the process-wide queue by default).
    virtual void apply() const;
    virtual void apply(AdjustmentController& queue) const;

    // The class name that presets, the example-photo table and the edit screen name a style by.
    const std::string& className() const { return className_; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& styleDescription() const { return styleDescription_; }
    void setStyleDescription(std::string text) { styleDescription_ = std::move(text); }
    const std::string& styleCategory() const { return styleCategory_; }
    void setStyleCategory(std::string text) { styleCategory_ = std::move(text); }

private:
    std::string className_;
    std::string title_;
    std::string styleDescription_;
    std::string styleCategory_;
};

// A section header in a style list: no dictionary, and applying it does nothing.
class AdjustmentStyleCategory : public AdjustmentStyle {
public:
    static std::unique_ptr<AdjustmentStyleCategory> categoryWithTitle(std::string title);
    explicit AdjustmentStyleCategory(std::string title = {});

    std::optional<AdjustmentDictionary> adjustments() const override { return std::nullopt; }
    void apply() const override {}
    void apply(AdjustmentController&) const override {}
};

// Preset dictionaries by class name. A style of a class with no registered preset has the base
// style's empty dictionary.
void registerStylePreset(std::string className, std::function<AdjustmentDictionary()> make);
bool hasStylePreset(std::string_view className);

// A style whose dictionary is the preset registered under its class name.
class PresetStyle : public AdjustmentStyle {
public:
    PresetStyle(std::string className, std::string title);
    std::optional<AdjustmentDictionary> adjustments() const override;
};

class AdjustmentStyleController {
public:
    static constexpr unsigned kDefaultDetailLevel = 2;
    // The long side of the content preview picture.
    static constexpr float kContentPreviewSize = 1280.0f;

    // `queue`: where applied styles go (the process-wide queue by default).
    explicit AdjustmentStyleController(AdjustmentController* queue = nullptr);
    static AdjustmentStyleController& shared();

    // The offered styles of the registered style list, made on the first request that finds the
    // list registered, and kept.
    const std::vector<std::unique_ptr<AdjustmentStyle>>& styles();
    // The style last applied, or null.
    const AdjustmentStyle* style() const { return current_; }
    void applyStyle(const AdjustmentStyle& style);
    // Called with each style about to be applied, before its values go to the targets (the
    // application readies what the style's first frame needs); none by default.
    std::function<void(const AdjustmentStyle&)> willApplyStyle;
    void applyNextStyle();
    void applyPreviousStyle();
    // The position of the first listed style of that class name, or null.
    std::optional<std::size_t> indexOfStyleClass(std::string_view className);

    double detailLevel() const { return detailLevel_; }
    // Truncated toward zero; negative (and not-a-number) values give 0.
    void setDetailLevel(double level);
    static unsigned defaultDetailLevel() { return kDefaultDetailLevel; }
    // The side of the square the edit screen fits the picture into; the plain preview size for
    // levels 5 and above.
    double sizeForDetailLevel(unsigned level);
    // "Least Detail" ... "Most Detail" for levels 0 to 4; empty for any other level.
    std::string detailLevelDescription(unsigned level);

private:
    AdjustmentController& queue() const;

    AdjustmentController* queue_;
    std::vector<std::unique_ptr<AdjustmentStyle>> styles_;
    const AdjustmentStyle* current_ = nullptr;
    std::int64_t stepIndex_ = -1;
    unsigned detailLevel_ = 0;
    std::vector<float> previewSizes_;
};

}  // namespace parameters
