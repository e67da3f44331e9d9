#include "shaders/Kernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace shaders {

namespace {
// 1/sqrt(2 pi): the peak of the unit normal density; divided by sigma it gives the sampled
// Gaussian unit area when the weights are not normalised by their sum.
constexpr double kInvSqrtTwoPi = 0.398942280401433;

// ceil(x) as a 32-bit integer, clamped in floating point first; NaN gives `ifNaN`.
std::int32_t ceilToInt32(double x, std::int32_t ifNaN) {
    if (std::isnan(x)) return ifNaN;
    const double c = std::ceil(x);
    if (c <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (c >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(c);
}

// The identity kernel padded to n taps: n/2 zeros, 1, n/2 zeros.
void identityKernel(int n, std::vector<double>& weights) {
    weights.assign(static_cast<std::size_t>(n), 0.0);
    weights[static_cast<std::size_t>(n / 2)] = 1.0;
}

}  // namespace

int gaussianKernelSize(double sigma, double scale) {
    const std::int32_t m = ceilToInt32(4.0 * sigma * scale, -1);
    if (m < 0) return 1;
    if (m >= kMaxKernelTaps) return kMaxKernelTaps;
    if (m % 2 == 0) return m + 1;
    return m;
}

bool gaussianKernelWeights(int n, bool normalise, std::vector<double>& weights, double sigma, double scale,
                           double cutoff) {
    weights.clear();
    if (n <= 0 || n % 2 == 0) return false;
    n = std::min(n, kMaxKernelTaps);
    const double s = sigma * scale;
    if (sigma > 0.0 && sigma < DBL_MAX) {
        const double s2 = s * s;
        // A spread too small to divide by (or a scale that is not a number) is the limit of a
        // Gaussian as it narrows: the identity. Dividing would put NaN into the centre tap.
        if (!(s2 > 0.0)) {
            identityKernel(n, weights);
            return true;
        }
        const double k = -0.5 / s2;
        for (int d = n / 2; d >= 0; --d) {
            const double w = std::exp(d * k * d);
            if (w > cutoff) weights.push_back(w);
        }
        if (weights.empty()) {
            // Not even the centre passes the cutoff: keep the centre alone.
            weights.push_back(normalise ? 1.0 : kInvSqrtTwoPi / std::fabs(s));
            return true;
        }
        const std::size_t m = weights.size();
        for (std::size_t i = m - 1; i-- > 0;) weights.push_back(weights[i]);
        if (normalise) {
            for (;;) {
                double sum = 0.0;
                for (double w : weights) sum += w;
                for (double& w : weights) w /= sum;
                const auto kept =
                    std::count_if(weights.begin(), weights.end(), [&](double w) { return w > cutoff; });
                if (kept == static_cast<std::ptrdiff_t>(weights.size()) || kept == 0) break;
                weights.erase(
                    std::remove_if(weights.begin(), weights.end(), [&](double w) { return !(w > cutoff); }),
                    weights.end());
            }
        } else {
            const double density = kInvSqrtTwoPi / std::fabs(s);
            for (double& w : weights) w *= density;
        }
        return true;
    }
    if (sigma != 0.0) {
        weights.assign(static_cast<std::size_t>(n), 1.0 / n);
        return true;
    }
    identityKernel(n, weights);
    return true;
}

bool boxKernelWeights(std::vector<double>& weights, double width, double scale) {
    weights.clear();
    const double m = std::min(width * scale, static_cast<double>(kMaxKernelTaps));
    std::int32_t k = ceilToInt32(m, 0);
    if (k % 2 == 0) k += 1;  // at most kMaxKernelTaps, which is odd
    if (k < 2) {
        weights.push_back(1.0);
        return true;
    }
    weights.assign(static_cast<std::size_t>(k), 1.0 / m);
    const double end = (m - (k - 2)) * 0.5 / m;
    weights.front() = end;
    weights.back() = end;
    return true;
}

void mergeTapsForLinearSampling(const std::vector<double>& weights, std::vector<double>& mergedWeights,
                                std::vector<double>& offsets) {
    mergedWeights.clear();
    offsets.clear();
    if (weights.empty()) return;
    std::vector<double> w = weights;
    const int h = static_cast<int>(w.size() / 2);
    const bool oddHalf = h % 2 == 1;
    if (oddHalf) w[static_cast<std::size_t>(h)] *= 0.5;
    for (int i = 0; i < h; i += 2) {
        const double a = h - i;
        const double w0 = w[static_cast<std::size_t>(i)];
        const double w1 = w[static_cast<std::size_t>(i + 1)];
        const double merged = w0 + w1;
        double offset = (a * w0 + (a - 1.0) * w1) / merged;
        // Two zero taps (the padding of an identity kernel) weigh nothing; any finite position
        // between them will do, and a division by zero would write NaN into the program.
        if (!std::isfinite(offset)) offset = a - 0.5;
        mergedWeights.push_back(merged);
        offsets.push_back(offset);
    }
    const std::size_t pairs = mergedWeights.size();
    if (!oddHalf) {
        mergedWeights.push_back(w[static_cast<std::size_t>(h)]);
        offsets.push_back(0.0);
    }
    for (std::size_t i = pairs; i-- > 0;) {
        mergedWeights.push_back(mergedWeights[i]);
        offsets.push_back(offsets[i]);
    }
}

bool linearSampledGaussianKernel(int n, bool normalise, std::vector<double>& mergedWeights,
                                 std::vector<double>& offsets, double sigma, double scale, double cutoff) {
    mergedWeights.clear();
    offsets.clear();
    std::vector<double> weights;
    if (sigma == DBL_MAX) {
        boxKernelWeights(weights, n, scale);
    } else if (!gaussianKernelWeights(n, normalise, weights, sigma, scale, cutoff)) {
        return false;
    }
    mergeTapsForLinearSampling(weights, mergedWeights, offsets);
    return true;
}

void linearSampledKernelFromWeights(std::vector<double>& mergedWeights, std::vector<double>& offsets,
                                    double width, double scale) {
    std::vector<double> weights;
    boxKernelWeights(weights, width, scale);
    mergeTapsForLinearSampling(weights, mergedWeights, offsets);
}

}  // namespace shaders
