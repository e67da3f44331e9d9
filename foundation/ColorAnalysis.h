// A small colour scheme derived from a picture: a background colour from its left edge and up to
// three text colours that are common in the picture, differ from each other and contrast with the
// background, plus brightened variants for accents.
#pragma once

#include "foundation/Color.h"
#include "foundation/Geometry.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace foundation {

struct CountedColor {
    Color color;
    std::uint64_t count = 0;
    // Largest count first: -1 when this one sorts before `other`, 1 after, 0 equal.
    int compare(const CountedColor& other) const {
        return count < other.count ? 1 : count == other.count ? 0 : -1;
    }
};

class ColorAnalysis {
public:
    // Analyses at once, on the calling thread. Text colours are chosen against the custom colour
    // when given, else against the background.
    explicit ColorAnalysis(QImage image, std::optional<Color> customAnalysisColor = std::nullopt);

    // Analyses on the global queue (the picture stretched to `scaleSize` pixels when its size
    // differs) and hands the analysis to `completion` on the main queue.
    static void analyzeImage(QImage image, std::optional<Color> customAnalysisColor, Size scaleSize,
                             std::function<void(std::shared_ptr<ColorAnalysis>)> completion);
    static void analyzeImage(QImage image, std::function<void(std::shared_ptr<ColorAnalysis>)> completion) {
        analyzeImage(std::move(image), std::nullopt, {512, 512}, std::move(completion));
    }

    const QImage& image() const { return image_; }
    const std::optional<Color>& customAnalysisColor() const { return custom_; }
    Color analysisColor() const { return custom_ ? *custom_ : background_; }
    const Color& backgroundColor() const { return background_; }
    const Color& primaryColor() const { return primary_; }
    const Color& secondaryColor() const { return secondary_; }
    const Color& thirdColor() const { return third_; }
    std::vector<Color> allColors() const { return {background_, primary_, secondary_, third_}; }
    // Computed on first request and kept.
    const std::vector<Color>& brightColors();
    const Color& brightColor();
    Color contrastingColorForColor(const Color& color) const;

    // The picture's colours above the threshold in bin order, and the edge colour if any.
    struct Histogram {
        std::vector<CountedColor> imageColors;
        std::optional<Color> edgeColor;
    };
    static Histogram findEdgeColor(const QImage& image);

private:
    QImage image_;
    std::optional<Color> custom_;
    Color background_;
    Color primary_, secondary_, third_;
    std::optional<std::vector<Color>> brightColors_;
    std::optional<Color> brightColor_;
};

}  // namespace foundation
