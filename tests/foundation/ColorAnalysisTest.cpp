#include "foundation/ColorAnalysis.h"

#include "platform/dispatch/Queue.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using foundation::Color;
using foundation::ColorAnalysis;

// A 20 x 100 picture: its left column white for the top `whiteRows` rows and blue below; the rest
// of the picture filled with `fill`.
QImage edgePicture(int whiteRows, QColor fill) {
    QImage image(20, 100, QImage::Format_RGB32);
    image.fill(fill);
    for (int y = 0; y < 100; ++y)
        image.setPixelColor(0, y, y < whiteRows ? QColor(255, 255, 255) : QColor(0, 0, 255));
    return image;
}

TEST(ColorAnalysis, EdgeColourPrefersAColourUnlessBlackOrWhiteDominates) {
    struct Case {
        int whiteRows;
        const char* background;
    };
    // Bins hold their lower corner (31 / 32 = #F7). Blue on 40 %: 0.4 / 0.6 > 0.3, the blue wins. Blue on 20
    // %: 0.2 / 0.8 <= 0.3, white stays.
    for (Case c : {Case{60, "#0000F7"}, Case{80, "#F7F7F7"}}) {
        ColorAnalysis analysis(edgePicture(c.whiteRows, QColor(128, 128, 128)));
        EXPECT_EQ(analysis.backgroundColor().hexString(), c.background) << c.whiteRows;
    }
}

TEST(ColorAnalysis, TextColoursContrastWithADarkBackground) {
    QImage image(40, 100, QImage::Format_RGB32);
    image.fill(QColor(10, 10, 30));
    QPainter painter(&image);
    painter.fillRect(10, 0, 10, 100, QColor(250, 220, 40));
    painter.fillRect(20, 0, 10, 100, QColor(120, 240, 250));
    painter.fillRect(30, 0, 10, 50, QColor(250, 120, 200));
    painter.end();
    ColorAnalysis analysis(image);
    EXPECT_TRUE(analysis.backgroundColor().isDark());
    for (const Color& c : {analysis.primaryColor(), analysis.secondaryColor(), analysis.thirdColor()}) {
        EXPECT_GE(c.luminance(), 0.5) << c.hexString();
        EXPECT_TRUE(c.isContrasting(analysis.backgroundColor())) << c.hexString();
    }
    EXPECT_TRUE(analysis.primaryColor().isDistinctFrom(analysis.secondaryColor()));
    EXPECT_EQ(analysis.brightColors().size(), 4u);
    EXPECT_EQ(&analysis.brightColors(), &analysis.brightColors()) << "kept after the first request";
}

TEST(ColorAnalysis, EmptyAndUniformPictures) {
    ColorAnalysis empty{QImage()};
    EXPECT_EQ(empty.backgroundColor().hexString(), "#FFFFFF");
    EXPECT_EQ(empty.primaryColor().hexString(), "#000000");
    EXPECT_EQ(empty.thirdColor().hexString(), "#000000");

    QImage black(16, 16, QImage::Format_RGB32);
    black.fill(Qt::black);
    ColorAnalysis dark(black);
    EXPECT_EQ(dark.primaryColor().hexString(), "#FFFFFF")
        << "missing text colours follow the dark background";
    EXPECT_EQ(dark.contrastingColorForColor(Color::rgb(0, 0, 0)).hexString(), "#FFFFFF");
    EXPECT_EQ(dark.contrastingColorForColor(Color::rgb(1, 1, 1)).hexString(), "#000000");

    // Against a custom light colour the black picture gives black text, while the fallback for the
    // missing ones still follows the dark background.
    ColorAnalysis custom(black, Color::rgb(1, 1, 1));
    EXPECT_EQ(custom.analysisColor().hexString(), "#FFFFFF");
    EXPECT_EQ(custom.primaryColor().hexString(), "#000000");
    EXPECT_EQ(custom.secondaryColor().hexString(), "#FFFFFF");
}

TEST(ColorAnalysis, AsyncAnalysisCompletesOnTheMainQueue) {
    std::shared_ptr<ColorAnalysis> result;
    bool onMain = false;
    ColorAnalysis::analyzeImage(edgePicture(60, QColor(128, 128, 128)),
                                [&](std::shared_ptr<ColorAnalysis> a) {
                                    onMain = platform::dispatch::isMainThread();
                                    result = std::move(a);
                                });
    ASSERT_TRUE(platform::dispatch::mainQueue().runUntil([&] { return result != nullptr; },
                                                         std::chrono::seconds(10)));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(result->image().size(), QSize(512, 512));
    EXPECT_EQ(result->backgroundColor().hexString(), "#0000F7");
}

}  // namespace
