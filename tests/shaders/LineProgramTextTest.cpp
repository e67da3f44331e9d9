// Text rules of the line generators that the compiled programs cannot show: threshold constants,
// resampling weights, the saturation rows, and what a tap count the engine never passes gives.
#include "shaders/DarkenBrighten.h"
#include "shaders/EigenvectorSnippets.h"
#include "shaders/ShockPrograms.h"
#include "shaders/StreamlinePrograms.h"
#include "shaders/XDoGPrograms.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using shaders::Precision;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(LineProgramTextTest, ThresholdStatementsByKind) {
    // A soft three-tone threshold writes its edges as constants around each edge.
    const std::string soft =
        shaders::thresholdStatementSource("u", "float",
                                          {.kind = shaders::XDoGThresholdKind::MidtoneBetweenEdges,
                                           .useUniforms = true,
                                           .phi = 0.1f,
                                           .edge0 = 0.4f,
                                           .edge1 = 0.6f,
                                           .width = 0.1f,
                                           .midtone = 0.5f});
    EXPECT_TRUE(contains(soft, "smoothstep(0.35, 0.45, u)")) << soft;
    EXPECT_TRUE(contains(soft, "smoothstep(0.55, 0.65, u)")) << soft;
    EXPECT_FALSE(contains(soft, "uEdge0"));
    // Hard with uniforms reads the edges and the midtone from uniforms.
    const std::string hard =
        shaders::thresholdStatementSource("u", "float",
                                          {.kind = shaders::XDoGThresholdKind::NotchBetweenEdges,
                                           .useUniforms = true,
                                           .hard = true,
                                           .phi = 0.1f,
                                           .edge0 = 0.4f,
                                           .edge1 = 0.6f,
                                           .width = 0.1f,
                                           .midtone = 0.5f});
    EXPECT_EQ(hard, "    float T = 1.0 + uOneMMidtone * (step(uEdge1, u) - step(uEdge0, u));\n");
    EXPECT_EQ(shaders::toneThresholdUniformsSource(shaders::XDoGThresholdKind::MidtoneBelowEdge, true),
              "uniform float uEdge1;\nuniform float uMidtone;\nuniform float uOneMMidtone;\n");
    EXPECT_EQ(shaders::toneThresholdUniformsSource(shaders::XDoGThresholdKind::MidtoneBelowEdge, false), "");
    // Kind 0: no subtraction for epsilon 0 and no clamp for the exponent 1; below 1 the base of
    // pow is clamped to 0 to 1 first.
    EXPECT_EQ(shaders::thresholdStatementSource(
                  "u", "vec2", {.kind = shaders::XDoGThresholdKind::Smoothstep, .phi = 0.1f}),
              "    vec2 T = 2.0 * xDoGThresholdSmoothstep(u);\n");
    const std::string dark =
        shaders::thresholdStatementSource("u", "vec2",
                                          {.kind = shaders::XDoGThresholdKind::Smoothstep,
                                           .phi = 0.1f,
                                           .epsilon = 2.0f,
                                           .darknessExponent = 0.5f});
    EXPECT_EQ(dark,
              "    vec2 T = 2.0 * xDoGThresholdSmoothstep(u - 0.2);\n"
              "    T = clamp(T, 0.0, 1.0);\n"
              "    T = 1.0 - pow(1.0 - T, vec2(0.5));\n");
    EXPECT_EQ(shaders::thresholdStatementSource(
                  "u", "float", {.kind = shaders::XDoGThresholdKind::NegatedResponse, .phi = 0}),
              "    float T = -u;\n");
}

TEST(LineProgramTextTest, ShockResampleWeightsAverageOverlappingTaps) {
    const auto w = shaders::shockResampleWeights(5, 9, 1.5);
    ASSERT_EQ(w.size(), 5u);
    ASSERT_EQ(w[0].size(), 3u);
    EXPECT_EQ(w[0][0].first, 0);
    EXPECT_NEAR(w[0][0].second, 1.0 / 6.0, 1e-6);
    EXPECT_NEAR(w[0][1].second, 2.0 / 3.0, 1e-6);
    EXPECT_NEAR(w[0][2].second, 1.0 / 6.0, 1e-6);
    ASSERT_EQ(w[2].size(), 3u);
    EXPECT_EQ(w[2][0].first, 3);
    EXPECT_EQ(w[2][2].first, 5);
    // Each sample reads only taps at or after its own index, so the text can overwrite in order.
    for (std::size_t j = 0; j < w.size(); ++j)
        for (const auto& [tap, weight] : w[j]) EXPECT_GE(tap, static_cast<int>(j));
    // The unscaled kernel compares its five taps directly: c4, c3, c1, c0 against the centre.
    const std::string text =
        shaders::shockFilterProgramTexts(
            {.taps = 5, .scale = 1.0, .tauS = 0.0f, .budget = 64, .precision = Precision::High})
            .fragment;
    EXPECT_FALSE(contains(text, "c2.a == "));
    EXPECT_TRUE(contains(text, "if (0.0 > zx0)"));
}

TEST(LineProgramTextTest, SaturationRows) {
    EXPECT_EQ(shaders::saturationStatementSource("c", 1.0f),
              "    c = vec3(\n"
              "        dot(vec3(1.0, 0.0, 0.0), c),\n"
              "        dot(vec3(0.0, 1.0, 0.0), c),\n"
              "        dot(vec3(0.0, 0.0, 1.0), c));\n");
    const std::string grey = shaders::saturationStatementSource("c", 0.0f);
    EXPECT_TRUE(
        contains(grey, "dot(vec3(0.3086, 0.6094, 0.082), c),\n        dot(vec3(0.3086, 0.6094, 0.082)"));
}

// Written kernels exist only for odd tap counts. The engine never passes another count (debug
// builds assert it); otherwise an even count is read as the next odd count, never as an empty
// kernel to index.
TEST(LineProgramTextTest, EvenTapCountsAreReadAsTheNextOddCount) {
    auto gradientOptions = [](int taps) {
        return shaders::GradientXDoGOptions{.kind = shaders::XDoGThresholdKind::Smoothstep,
                                            .taps = taps,
                                            .img1IsTensor = true,
                                            .minor = false,
                                            .sigma = 1.0,
                                            .scale = 1.0,
                                            .p = 10.0f,
                                            .phi = 0.1f,
                                            .budget = 64,
                                            .img0Precision = Precision::Medium,
                                            .precision = Precision::High,
                                            .form = shaders::XDoGForm::Unrolled};
    };
    EXPECT_DEBUG_DEATH(shaders::gradientXDoGProgramTexts(gradientOptions(2)), "odd");
    EXPECT_DEBUG_DEATH(shaders::streamlineIntegrationSource(true, 4, false, "float", ".a", 2.0, 1.0, 1.0f),
                       "odd");
    EXPECT_DEBUG_DEATH(shaders::darkenBrightenProgramTexts({.taps = 6,
                                                            .format = HM::Graphics::TextureFormat::RGBA,
                                                            .tensor = true,
                                                            .budget = 64,
                                                            .sigma = 1.0,
                                                            .k = 1.6,
                                                            .scale = 1.0,
                                                            .p = 25.0f,
                                                            .saturation = 1.0f,
                                                            .precision = Precision::High}),
                       "odd");
#ifdef NDEBUG
    auto gradient = [&](int taps) {
        return shaders::gradientXDoGProgramTexts(gradientOptions(taps)).fragment;
    };
    EXPECT_EQ(gradient(2), gradient(3));
    EXPECT_EQ(shaders::streamlineIntegrationSource(true, 4, false, "float", ".a", 2.0, 1.0, 1.0f),
              shaders::streamlineIntegrationSource(true, 5, false, "float", ".a", 2.0, 1.0, 1.0f));
    // The flow pass with two taps integrates over three.
    EXPECT_EQ(shaders::flowXDoGTaps(2, 2.0, 1.0), 3);
#endif
    // One tap in the fixed form reads the texel alone.
    EXPECT_EQ(shaders::streamlineIntegrationSource(true, 1, false, "float", ".a", 2.0, 1.0, 1.0f),
              "float streamlineIntegration()\n{\n    return texture2D(img0, vTexture0).a;\n}\n");
}

TEST(LineProgramTextTest, MidpointStepIsFormedInsideTheFunction) {
    // Shader globals may only have constant initialisers: the half step from the uniform is a
    // local of the next-step reader, so order 2 (the default) compiles.
    const std::string text = shaders::readNextEigenvectorSource(true, 2, true, 1.0f);
    EXPECT_EQ(text.rfind(
                  "vec2 readNextMinorEigenvector(vec2 textureCoordinate, vec2 previousEigenvector, out float "
                  "cosTheta)\n{\n    vec2 gRungaKuttaInvTextureDimensions = 0.5 * uInvTextureDimensions;\n",
                  0),
              0u)
        << text;
    EXPECT_FALSE(contains(shaders::readNextEigenvectorSource(true, 1, false, 1.0f), "gRungaKutta"));
}

// A curvature-limited walk takes its length and spread as uniforms: the Mask's and Edge's
// streamline programs and flow XDoGs of other tap counts and sigmas (another sub-layer, another
// picture's scale) are one text, so one compile, where each made code of its own before.
TEST(LineProgramTextTest, CurvatureLimitedWalksOfEveryLengthAndSpreadShareOneText) {
    const struct {
        int taps;
        double sigma, scale;
    } walks[] = {{9, 2.0, 1.0}, {5, 1.0, 1.0}, {15, 3.5, 1.0}, {9, 2.0, 1.7}, {41, 6.0, 2.0}};
    std::string streamline, flow;
    for (const auto& w : walks) {
        SCOPED_TRACE(::testing::Message() << w.taps << " taps, sigma " << w.sigma << ", scale " << w.scale);
        const std::string s = shaders::streamlineIntegrationProgramTexts({.taps = w.taps,
                                                                          .integrationOrder = 2,
                                                                          .curvatureLimited = true,
                                                                          .minor = true,
                                                                          .sigma = w.sigma,
                                                                          .scale = w.scale})
                                  .fragment;
        const std::string f =
            shaders::flowXDoGProgramTexts(
                {.threshold = {.kind = shaders::XDoGThresholdKind::Step, .phi = 0.1f, .epsilon = 0.5f},
                 .taps = w.taps,
                 .channels = {0},
                 .img1IsTensor = true,
                 .integrationOrder = 2,
                 .sigma = w.sigma,
                 .scale = w.scale,
                 .curvatureLimited = true,
                 .minor = true})
                .fragment;
        if (streamline.empty()) {
            streamline = s;
            flow = f;
        }
        EXPECT_EQ(s, streamline);
        EXPECT_EQ(f, flow);
    }
    EXPECT_TRUE(contains(streamline, "uniform float uStreamlineGaussian;"));
}

// Written out, a curvature-limited walk holds only its step count in its text: walks of one count
// (another sigma, another picture's scale) are one text, so one compile; the longest walks loop as
// in the other form, one text for every length.
TEST(LineProgramTextTest, WrittenOutWalksShareATextByTheirStepCount) {
    const struct {
        int taps;
        double sigma, scale;
        int text;  // walks of one number share their text, and only they
    } walks[] = {{9, 2.0, 1.0, 0},  {9, 3.5, 1.0, 0},  {9, 2.0, 1.7, 0},  {11, 2.0, 1.0, 1},
                 {11, 5.0, 2.0, 1}, {5, 1.0, 1.0, 2},  {15, 3.5, 1.0, 3}, {35, 12.0, 1.0, 4},
                 {37, 12.0, 1.0, 5}, {41, 12.0, 2.0, 5}, {101, 40.0, 1.0, 5}};
    const int looping = 5;
    std::vector<std::string> streamlines, flows;
    for (const auto& w : walks) {
        SCOPED_TRACE(::testing::Message() << w.taps << " taps, sigma " << w.sigma << ", scale " << w.scale);
        // Spreads wide enough that the flow XDoG's cutoff keeps every tap.
        ASSERT_EQ(shaders::flowXDoGTaps(w.taps, w.sigma, w.scale), w.taps);
        streamlines.push_back(shaders::streamlineIntegrationProgramTexts({.taps = w.taps,
                                                                          .integrationOrder = 2,
                                                                          .curvatureLimited = true,
                                                                          .minor = true,
                                                                          .sigma = w.sigma,
                                                                          .scale = w.scale,
                                                                          .walk = shaders::WalkForm::WrittenOut})
                                  .fragment);
        flows.push_back(
            shaders::flowXDoGProgramTexts(
                {.threshold = {.kind = shaders::XDoGThresholdKind::Step, .phi = 0.1f, .epsilon = 0.5f},
                 .taps = w.taps,
                 .channels = {0},
                 .img1IsTensor = true,
                 .integrationOrder = 2,
                 .sigma = w.sigma,
                 .scale = w.scale,
                 .curvatureLimited = true,
                 .minor = true,
                 .walk = shaders::WalkForm::WrittenOut})
                .fragment);
        // Written out, a walk is branch-free; a long one loops.
        EXPECT_EQ(contains(streamlines.back(), "for ("), w.text == looping) << streamlines.back();
        EXPECT_EQ(contains(flows.back(), "for ("), w.text == looping) << flows.back();
        EXPECT_TRUE(contains(streamlines.back(), "uniform float uStreamlineGaussian;"));
    }
    for (std::size_t a = 0; a < std::size(walks); ++a)
        for (std::size_t b = a + 1; b < std::size(walks); ++b) {
            SCOPED_TRACE(::testing::Message() << walks[a].taps << " taps, sigma " << walks[a].sigma << ", scale "
                                              << walks[a].scale << " against " << walks[b].taps << " taps, sigma "
                                              << walks[b].sigma << ", scale " << walks[b].scale);
            const bool shared = walks[a].text == walks[b].text;
            EXPECT_EQ(streamlines[a] == streamlines[b], shared);
            EXPECT_EQ(flows[a] == flows[b], shared);
        }
}

}  // namespace
