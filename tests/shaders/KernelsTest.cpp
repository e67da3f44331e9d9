#include "shaders/Kernels.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

using namespace shaders;

constexpr double kBlurCutoff = 0.00196078431372549;  // 0.5 / 255

double sum(const std::vector<double>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0);
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "index " << i;
}

bool allFinite(const std::vector<double>& v) {
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

TEST(KernelsTest, GaussianKernelSizeCoversFourSigmasWithAnOddCount) {
    struct Case {
        double sigma, scale;
        int size;
    } cases[] = {{1.0, 1.0, 5}, {1.1, 1.0, 5},          {0.0, 1.0, 1},
                 {1.2, 1.0, 5}, {2.0, 1.5, 13},         {-3.0, 1.0, 1},
                 {0.5, 1.0, 3}, {std::nan(""), 1.0, 1}, {1e300, 1e300, shaders::kMaxKernelTaps}, {100000.0, 2.0, shaders::kMaxKernelTaps}};
    for (const Case& c : cases)
        EXPECT_EQ(gaussianKernelSize(c.sigma, c.scale), c.size) << c.sigma << " " << c.scale;
}

TEST(KernelsTest, NormalisedGaussianDropsTapsBelowTheCutoffAndMergesIntoFourFetches) {
    std::vector<double> w;
    ASSERT_TRUE(gaussianKernelWeights(9, true, w, 1.2, 1.0, kBlurCutoff));
    expectNear(w, {0.014646, 0.083121, 0.235559, 0.333347, 0.235559, 0.083121, 0.014646}, 1e-6);
    EXPECT_NEAR(sum(w), 1.0, 1e-12);

    std::vector<double> merged, offsets;
    mergeTapsForLinearSampling(w, merged, offsets);
    expectNear(merged, {0.097767, 0.402233, 0.402233, 0.097767}, 1e-6);
    expectNear(offsets, {2.149808, 0.585629, 0.585629, 2.149808}, 1e-6);

    std::vector<double> merged2, offsets2;
    ASSERT_TRUE(linearSampledGaussianKernel(9, true, merged2, offsets2, 1.2, 1.0, kBlurCutoff));
    EXPECT_EQ(merged2, merged);
    EXPECT_EQ(offsets2, offsets);
}

TEST(KernelsTest, GaussianWeightsByCase) {
    std::vector<double> w;
    ASSERT_TRUE(gaussianKernelWeights(9, true, w, 0.5, 1.0, kBlurCutoff));
    expectNear(w, {0.106507, 0.786986, 0.106507}, 1e-6);

    ASSERT_TRUE(gaussianKernelWeights(7, false, w, 1.0, 1.0, 0.0));
    ASSERT_EQ(w.size(), 7u);
    EXPECT_NEAR(w[3], 0.398942280401433, 1e-15);

    ASSERT_TRUE(gaussianKernelWeights(7, true, w, 1.0, 1.0, 0.0));
    EXPECT_EQ(w.size(), 7u);
    EXPECT_NEAR(sum(w), 1.0, 1e-12);

    // sigma 0: the identity padded to n taps; other non-Gaussian sigmas: a box of 1/n.
    ASSERT_TRUE(gaussianKernelWeights(5, true, w, 0.0, 1.0, kBlurCutoff));
    EXPECT_EQ(w, (std::vector<double>{0, 0, 1, 0, 0}));
    for (double sigma : {-1.0, DBL_MAX, std::numeric_limits<double>::infinity(), std::nan("")}) {
        ASSERT_TRUE(gaussianKernelWeights(5, true, w, sigma, 1.0, kBlurCutoff));
        expectNear(w, {0.2, 0.2, 0.2, 0.2, 0.2}, 1e-15);
    }

    // Even or non-positive counts fail with an empty output.
    for (int n : {4, 0, -3}) {
        w = {1.0};
        EXPECT_FALSE(gaussianKernelWeights(n, true, w, 1.0, 1.0, 0.0)) << n;
        EXPECT_TRUE(w.empty());
    }
}

TEST(KernelsTest, DegenerateSpreadsNeverPutNaNIntoAKernel) {
    // A zero sigma, a zero scale, a spread whose square underflows, a cutoff that no tap passes:
    // every kernel stays finite, and merged offsets stay finite for zero-weight pairs.
    struct Case {
        int n;
        double sigma, scale, cutoff;
    } cases[] = {{5, 0.0, 1.0, kBlurCutoff},         {9, 0.0, 1.0, kBlurCutoff}, {5, 1.0, 0.0, kBlurCutoff},
                 {7, 1e-200, 1e-200, kBlurCutoff},   {7, 1.0, 1.0, 1.5},         {7, 1.0, 1.0, std::nan("")},
                 {7, 1.0, std::nan(""), kBlurCutoff}};
    for (const Case& c : cases) {
        for (bool normalise : {true, false}) {
            std::vector<double> merged, offsets;
            EXPECT_TRUE(
                linearSampledGaussianKernel(c.n, normalise, merged, offsets, c.sigma, c.scale, c.cutoff));
            EXPECT_FALSE(merged.empty());
            EXPECT_TRUE(allFinite(merged)) << c.n << " " << c.sigma << " " << c.scale;
            EXPECT_TRUE(allFinite(offsets)) << c.n << " " << c.sigma << " " << c.scale;
        }
    }
    // sigma 0 with five taps: the centre alone carries weight 1.
    std::vector<double> merged, offsets;
    ASSERT_TRUE(linearSampledGaussianKernel(5, true, merged, offsets, 0.0, 1.0, kBlurCutoff));
    expectNear(merged, {0.0, 1.0, 0.0}, 0.0);
    EXPECT_EQ(offsets[1], 0.0);
}

TEST(KernelsTest, BoxKernelSharesTheFractionalRestBetweenItsEndTaps) {
    std::vector<double> w;
    ASSERT_TRUE(boxKernelWeights(w, 3.5, 1.0));
    expectNear(w, {1.0 / 14, 2.0 / 7, 2.0 / 7, 2.0 / 7, 1.0 / 14}, 1e-15);
    ASSERT_TRUE(boxKernelWeights(w, 2.0, 1.0));
    expectNear(w, {0.25, 0.5, 0.25}, 1e-15);
    ASSERT_TRUE(boxKernelWeights(w, 1.75, 2.0));
    EXPECT_NEAR(sum(w), 1.0, 1e-12);
    for (double width : {1.0, 0.5, 0.0, -2.0, std::nan("")}) {
        ASSERT_TRUE(boxKernelWeights(w, width, 1.0));
        EXPECT_EQ(w, std::vector<double>{1.0}) << width;
    }
}

TEST(KernelsTest, MergingKeepsOrSplitsTheCentreByTheParityOfTheHalfWidth) {
    std::vector<double> merged, offsets;
    // Three taps (h = 1): two fetches of w0 + w1/2 at offset w0 / (w0 + w1/2).
    mergeTapsForLinearSampling({0.25, 0.5, 0.25}, merged, offsets);
    expectNear(merged, {0.5, 0.5}, 1e-15);
    expectNear(offsets, {0.5, 0.5}, 1e-15);
    // Five taps (h = 2): (w0 + w1) at (2 w0 + w1) / (w0 + w1), the centre, the mirror.
    mergeTapsForLinearSampling({0.1, 0.2, 0.4, 0.2, 0.1}, merged, offsets);
    expectNear(merged, {0.3, 0.4, 0.3}, 1e-15);
    expectNear(offsets, {0.4 / 0.3, 0.0, 0.4 / 0.3}, 1e-15);
    // One tap: one fetch at the centre; no taps: nothing.
    mergeTapsForLinearSampling({1.0}, merged, offsets);
    EXPECT_EQ(merged, std::vector<double>{1.0});
    EXPECT_EQ(offsets, std::vector<double>{0.0});
    mergeTapsForLinearSampling({}, merged, offsets);
    EXPECT_TRUE(merged.empty());
    EXPECT_TRUE(offsets.empty());
}

TEST(KernelsTest, LinearSampledBoxOfFractionalWidthSumsToOne) {
    std::vector<double> merged, offsets;
    linearSampledKernelFromWeights(merged, offsets, 3.5, 1.0);
    // Five taps, h = 2: (1/14 + 2/7) at (2/14 + 2/7) / (5/14) = 6/5, the centre 2/7, the mirror.
    expectNear(merged, {5.0 / 14, 2.0 / 7, 5.0 / 14}, 1e-15);
    expectNear(offsets, {1.2, 0.0, 1.2}, 1e-12);

    // A sigma equal to the largest double asks for a box as wide as the tap count.
    ASSERT_TRUE(linearSampledGaussianKernel(3, true, merged, offsets, DBL_MAX, 1.0, kBlurCutoff));
    expectNear(merged, {0.5, 0.5}, 1e-12);
    EXPECT_FALSE(linearSampledGaussianKernel(4, true, merged, offsets, 1.0, 1.0, kBlurCutoff));
    EXPECT_TRUE(merged.empty());
}

}  // namespace
