#include "foundation/ColorAnalysis.h"

#include "platform/dispatch/Queue.h"

#include <algorithm>

namespace foundation {

namespace {

constexpr int kBins = 32;

void sortByCount(std::vector<CountedColor>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const CountedColor& a, const CountedColor& b) { return a.compare(b) < 0; });
}

}  // namespace

ColorAnalysis::Histogram ColorAnalysis::findEdgeColor(const QImage& source) {
    Histogram result;
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) return result;
    const QImage image = source.convertToFormat(QImage::Format_RGBX8888);  // no alpha, rows from the top
    const int width = image.width(), height = image.height();
    std::vector<std::uint64_t> all(kBins * kBins * kBins, 0), edge(kBins * kBins * kBins, 0);
    auto bin = [](const uchar* p) { return (p[0] >> 3) + kBins * (p[1] >> 3) + kBins * kBins * (p[2] >> 3); };
    for (int y = 0; y < height; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < width; ++x) ++all[static_cast<std::size_t>(bin(row + 4 * x))];
        ++edge[static_cast<std::size_t>(bin(row))];
    }
    const auto threshold = static_cast<std::uint64_t>(height * 0.01);
    std::vector<CountedColor> edgeColors;
    for (int b = 0; b < kBins; ++b)
        for (int g = 0; g < kBins; ++g)
            for (int r = 0; r < kBins; ++r) {
                const auto index = static_cast<std::size_t>(r + kBins * g + kBins * kBins * b);
                const Color color = Color::rgb(r / 32.0, g / 32.0, b / 32.0, 1);
                if (all[index] > threshold) result.imageColors.push_back({color, all[index]});
                if (edge[index] > threshold) edgeColors.push_back({color, edge[index]});
            }
    sortByCount(edgeColors);
    if (edgeColors.empty()) return result;
    CountedColor proposal = edgeColors.front();
    if (proposal.color.isBlackOrWhite()) {
        for (std::size_t i = 1; i < edgeColors.size(); ++i) {
            const CountedColor& next = edgeColors[i];
            if (static_cast<double>(next.count) / static_cast<double>(proposal.count) <= 0.3) break;
            if (!next.color.isBlackOrWhite()) {
                proposal = next;
                break;
            }
        }
    }
    result.edgeColor = proposal.color;
    return result;
}

ColorAnalysis::ColorAnalysis(QImage image, std::optional<Color> customAnalysisColor)
    : image_(std::move(image)), custom_(customAnalysisColor) {
    Histogram histogram = findEdgeColor(image_);
    background_ = histogram.edgeColor ? *histogram.edgeColor : Color::rgb(1, 1, 1, 1);

    const Color against = analysisColor();
    const bool dark = against.isDark();
    std::vector<CountedColor> candidates;
    for (const CountedColor& counted : histogram.imageColors) {
        const Color c = counted.color.withMinimumSaturation(0.15);
        if (c.isDark() != dark) candidates.push_back({c, counted.count});
    }
    sortByCount(candidates);
    std::optional<Color> primary, secondary, third;
    for (const CountedColor& candidate : candidates) {
        const Color& c = candidate.color;
        if (!primary) {
            if (c.isContrasting(against)) primary = c;
        } else if (!secondary) {
            if (primary->isDistinctFrom(c) && c.isContrasting(against)) secondary = c;
        } else if (secondary->isDistinctFrom(c) && primary->isDistinctFrom(c) && c.isContrasting(against)) {
            third = c;
            break;
        }
    }
    const Color fallback = background_.isDark() ? Color::rgb(1, 1, 1, 1) : Color::rgb(0, 0, 0, 1);
    primary_ = primary.value_or(fallback);
    secondary_ = secondary.value_or(fallback);
    third_ = third.value_or(fallback);
}

void ColorAnalysis::analyzeImage(QImage image, std::optional<Color> customAnalysisColor, Size scaleSize,
                                 std::function<void(std::shared_ptr<ColorAnalysis>)> completion) {
    platform::dispatch::globalQueue().async([image = std::move(image), customAnalysisColor, scaleSize,
                                             completion = std::move(completion)]() mutable {
        // Clamped in double before the conversion to whole pixels.
        auto pixels = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 65536.0)); };
        const int w = pixels(scaleSize.width), h = pixels(scaleSize.height);
        QImage analysed = image;
        if (!image.isNull() && (image.width() != w || image.height() != h) && w > 0 && h > 0)
            analysed = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        auto analysis = std::make_shared<ColorAnalysis>(std::move(analysed), customAnalysisColor);
        platform::dispatch::mainQueue().async([analysis, completion = std::move(completion)] {
            if (completion) completion(analysis);
        });
    });
}

const std::vector<Color>& ColorAnalysis::brightColors() {
    if (!brightColors_) {
        std::vector<Color> colors = allColors();
        std::stable_sort(colors.begin(), colors.end(),
                         [](const Color& a, const Color& b) { return a.saturation() > b.saturation(); });
        for (Color& c : colors)
            c = c.withMinimumBrightnessMaximumBrightnessMaximumSaturation(0.75, static_cast<double>(0.85f),
                                                                          static_cast<double>(0.65f));
        brightColors_ = std::move(colors);
    }
    return *brightColors_;
}

const Color& ColorAnalysis::brightColor() {
    if (!brightColor_)
        brightColor_ = brightColors().front().withMinimumBrightnessAndMaximumSaturation(
            0.75, static_cast<double>(0.65f));
    return *brightColor_;
}

Color ColorAnalysis::contrastingColorForColor(const Color& color) const {
    std::vector<Color> colors = allColors();
    std::stable_sort(colors.begin(), colors.end(),
                     [](const Color& a, const Color& b) { return a.luminance() > b.luminance(); });
    if (color.luminance() < 0.4)
        return colors.front().luminance() > 0.5 ? colors.front() : Color::rgb(1, 1, 1, 1);
    return colors.back().luminance() < 0.4 ? colors.back() : Color::rgb(0, 0, 0, 1);
}

}  // namespace foundation
