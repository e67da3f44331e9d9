#include "shaders/HueClusterMap.h"

#include "shaders/ColorConversions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace shaders {
namespace {

constexpr double kUncomputedCost = std::numeric_limits<double>::max();
constexpr double kDegreesPerRadian = 57.29577951308232;

// acos with its argument kept in [-1, 1] against rounding.
double safeAcos(double x) {
    return std::acos(std::clamp(x, -1.0, 1.0));
}

int wrap(int bin, int binCount) {
    return bin % binCount;
}

// Calls visit(i) for the bins first, first + 1, ..., last of the circle.
template <class Visit>
void forEachBin(int first, int last, int binCount, Visit visit) {
    for (int i = first;; i = wrap(i + 1, binCount)) {
        visit(i);
        if (i == last) break;
    }
}

}  // namespace

void buildHueHistogram(HueHistogram& histogram, int binCount, int colorSpace, int luminanceFlag,
                       int whiteFlag, int pixelCount, const std::uint8_t* pixels) {
    const std::size_t bins = binCount > 0 ? static_cast<std::size_t>(binCount) : 0;
    histogram.weight.assign(bins, 0.0);
    histogram.uvSum.assign(bins, CVector2<double>(0.0, 0.0));
    histogram.luminanceSum.assign(bins, 0.0);
    histogram.totalWeight = 0.0;
    if (bins == 0 || pixelCount <= 0 || !pixels) return;

    const bool d65 = whiteFlag != 0;
    const float binsPerRadian = static_cast<float>(binCount - 1) / 6.2831855f;
    for (int k = 0; k < pixelCount; ++k) {
        const std::uint8_t* p = pixels + 4 * static_cast<std::size_t>(k);
        // A grey has no hue: its chroma is exactly 0 and so is its weight. Float rounding of the
        // Luv conversion would otherwise leave it a tiny chroma and a tiny positive weight, and a
        // grey picture would get clusters of a noise hue.
        if (p[0] == p[1] && p[1] == p[2]) continue;
        const CVector3 rgb(p[0] * 0.003921569f, p[1] * 0.003921569f, p[2] * 0.003921569f);
        CVector3 luv;
        convertRGBToLuv(false, false, d65, rgb, luv);
        const float L = luv.x, u = luv.y, v = luv.z;
        const float c = std::sqrt(u * u + v * v);
        const float h = std::atan2(v, u);
        const float radius2 = c * c + L * L;
        const float s = radius2 > 0.0f ? c / std::sqrt(radius2) : 0.0f;
        // Saturation step and lightness bump, each rescaled to run from 0 to 1. Rounding makes
        // either slightly negative at its zero end; a weight never goes below 0, so a grey picture
        // gives no weight at all instead of negative shares.
        const float ws = (1.0f / (1.0f + std::exp(10.0f * (0.5f - s))) - 0.006692851f) * 1.0135672f;
        const float t = L <= 0.5f ? 0.25f - L : L - 0.75f;
        const float wl = (1.0f / (1.0f + std::exp(10.0f * t)) - 0.075858176f) * 1.178851f;
        const float w = std::max(ws, 0.0f) * std::max(wl, 0.0f);
        if (!(w > 0.0f)) continue;

        const float binPosition = (h + 3.1415927f) * binsPerRadian + 0.5f;
        const int b = binPosition > 0.0f ? std::min(static_cast<int>(binPosition), binCount - 1) : 0;
        float y;
        convertRGBToLinearY(false, false, d65, rgb, y);
        histogram.weight[b] += w;
        histogram.uvSum[b] += CVector2<double>(u, v) * static_cast<double>(w);
        histogram.luminanceSum[b] += static_cast<double>(w) * y;
    }
    for (double w : histogram.weight) histogram.totalWeight += w;
    (void)colorSpace;
    (void)luminanceFlag;
}

double hueClusterMergeCost(HueCluster& cluster, const HueCluster& predecessor,
                           const std::vector<double>& binWeights,
                           const std::vector<CVector2<double>>& binDirections) {
    const int binCount = static_cast<int>(binWeights.size());
    const double w = cluster.weight + predecessor.weight;
    const CVector2<double> m =
        (cluster.direction * cluster.weight + predecessor.direction * predecessor.weight) / w;
    double f = 0.0;
    forEachBin(predecessor.firstBin, cluster.lastBin, binCount, [&](int i) {
        if (binWeights[i] > 0.0) {
            const double angle = safeAcos(dot(binDirections[i], m));
            f += binWeights[i] * angle * angle;
        }
    });
    const double a = safeAcos(dot(cluster.direction, predecessor.direction));
    cluster.mergeCost = f * cluster.weight * predecessor.weight * a * a / (w * w * w);
    return cluster.mergeCost;
}

void mergeHueClusters(HueCluster& cluster, const HueCluster& predecessor) {
    cluster.firstBin = predecessor.firstBin;
    cluster.direction = (cluster.direction * cluster.weight + predecessor.direction * predecessor.weight) /
                        (cluster.weight + predecessor.weight);
    cluster.weight += predecessor.weight;
}

namespace {

// Merges the cheapest neighbours (the list is circular) until `targetClusterCount` remain and, with
// a minimum angle, until no two neighbours are closer than it.
void mergeCheapestClusters(std::vector<HueCluster>& clusters, const std::vector<double>& shares,
                           const std::vector<CVector2<double>>& directions, int targetClusterCount,
                           double minimumAngleDegrees) {
    auto previous = [&](std::size_t k) { return k == 0 ? clusters.size() - 1 : k - 1; };
    auto next = [&](std::size_t k) { return k + 1 == clusters.size() ? 0 : k + 1; };
    if (clusters.size() > 1) {
        for (std::size_t k = 0; k < clusters.size(); ++k)
            hueClusterMergeCost(clusters[k], clusters[previous(k)], shares, directions);
        const int initialCount = static_cast<int>(clusters.size());
        for (int k = 0; k < initialCount - 1; ++k) {
            std::size_t x = 0;
            for (std::size_t j = 1; j < clusters.size(); ++j) {
                if (clusters[j].mergeCost < clusters[x].mergeCost) x = j;
            }
            const std::size_t y = previous(x);
            mergeHueClusters(clusters[x], clusters[y]);
            clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(y));
            if (y < x) --x;
            if (clusters.size() > 1) {
                hueClusterMergeCost(clusters[x], clusters[previous(x)], shares, directions);
                hueClusterMergeCost(clusters[next(x)], clusters[x], shares, directions);
            }

            bool done = k >= initialCount - 1 - targetClusterCount;
            if (done && minimumAngleDegrees > 0.0) {
                for (std::size_t j = 0; j < clusters.size() && done; ++j) {
                    const HueCluster& a = clusters[j];
                    const HueCluster& b = clusters[next(j)];
                    const double angle =
                        std::acos(std::min(dot(a.direction, b.direction), 1.0)) * kDegreesPerRadian;
                    if (angle <= minimumAngleDegrees) done = false;
                }
            }
            if (done) break;
        }
    }
}

// The vector of one cluster from the pixels of its bins: the mean (u, v), normalised in vector
// mode 1, scaled to its share of the largest chroma in mode 2 (Luv).
CVector2<float> clusterVector(const HueCluster& cluster, const HueHistogram& histogram, int binCount,
                              int vectorMode, int colorSpace) {
    CVector2<double> uvSum(0.0, 0.0);
    double luminanceSum = 0.0, weightSum = 0.0;
    forEachBin(cluster.firstBin, cluster.lastBin, binCount, [&](int i) {
        uvSum += histogram.uvSum[i];
        luminanceSum += histogram.luminanceSum[i];
        weightSum += histogram.weight[i];
    });
    CVector2<double> mean = uvSum / weightSum;
    if (vectorMode == 1) {
        mean.normalize();
    } else if (vectorMode == 2 && colorSpace == 1) {
        const double chroma = length(mean);
        const double y = luminanceSum / weightSum;
        const double f = y <= 0.008856 ? 7.787 * y + 0.13793103 : std::cbrt(y);
        const double lightness = std::max(1.16 * f - 0.16, 0.0);
        const double maxChroma = std::max(
            static_cast<double>(maxChromaOfLuv(CVector3(
                static_cast<float>(lightness), static_cast<float>(mean.x), static_cast<float>(mean.y)))),
            0.000001);
        mean.normalize();
        mean *= std::min(chroma / maxChroma, 1.0);
    }
    return {static_cast<float>(mean.x), static_cast<float>(mean.y)};
}

// Shares the empty bins between neighbours by weight, so that every bin has one owner.
void shareEmptyBins(std::vector<HueCluster>& clusters, int binCount) {
    if (clusters.size() == 1) {
        clusters[0].firstBin = 0;
        clusters[0].lastBin = binCount - 1;
    } else {
        for (std::size_t k = 1; k < clusters.size(); ++k) {
            HueCluster& p = clusters[k - 1];
            HueCluster& c = clusters[k];
            const int gap = c.firstBin - p.lastBin;
            if (gap >= 2) {
                p.lastBin += static_cast<int>(std::floor(p.weight / (p.weight + c.weight) * gap));
                c.firstBin = p.lastBin + 1;
            }
        }
        HueCluster& a = clusters.front();
        HueCluster& z = clusters.back();
        const double share = a.weight / (a.weight + z.weight);
        if (a.firstBin > a.lastBin || z.firstBin > z.lastBin) {
            const int gap = a.firstBin - z.lastBin;
            if (gap >= 2) {
                a.firstBin -= static_cast<int>(std::floor(share * gap));
                z.lastBin = a.firstBin - 1;
            }
        } else {
            const int empty = a.firstBin - 1 - z.lastBin + binCount;
            if (empty >= 1) {
                a.firstBin -= static_cast<int>(std::floor(share * (empty + 1)));
                z.lastBin = a.firstBin - 1;
                if (a.firstBin <= 0) {
                    z.lastBin = a.firstBin - 1 + binCount;
                    if (a.firstBin < 0) a.firstBin += binCount;
                }
            }
        }
    }
}

}  // namespace

void buildHueClusterMap(HueClusterMap& map, const HueClusterOptions& options, int width, int height,
                        const std::uint8_t* pixels) {
    map.binVectors.clear();
    map.clusterVectors.clear();
    map.binClusters.clear();
    map.colorSpace = options.colorSpace;
    map.binCount = options.binCount;
    if (options.binCount <= 0) return;
    const std::size_t bins = static_cast<std::size_t>(options.binCount);

    HueHistogram histogram;
    const long long pixelCount = width > 0 && height > 0 ? static_cast<long long>(width) * height : 0;
    buildHueHistogram(
        histogram, options.binCount, options.colorSpace, options.luminanceFlag, options.whiteFlag,
        static_cast<int>(std::min<long long>(pixelCount, std::numeric_limits<int>::max())), pixels);

    std::vector<double> shares(bins, 0.0);
    std::vector<CVector2<double>> directions(bins);
    std::vector<HueCluster> clusters;
    for (int i = 0; i < options.binCount; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / options.binCount;
        directions[i] = {std::cos(angle), std::sin(angle)};
        if (histogram.weight[i] > 0.0) {
            shares[i] = histogram.weight[i] / histogram.totalWeight;
            clusters.push_back({shares[i], directions[i], kUncomputedCost, i, i});
        }
    }
    if (clusters.empty()) {
        map.binVectors.assign(bins, CVector2<float>(0.0f, 0.0f));
        return;
    }

    mergeCheapestClusters(clusters, shares, directions, options.targetClusterCount,
                          options.minimumAngleDegrees);

    for (const HueCluster& cluster : clusters)
        map.clusterVectors.push_back(
            clusterVector(cluster, histogram, options.binCount, options.vectorMode, options.colorSpace));

    shareEmptyBins(clusters, options.binCount);

    map.binVectors.assign(bins, CVector2<float>(0.0f, 0.0f));
    map.binClusters.assign(bins, 0);
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        forEachBin(clusters[k].firstBin, clusters[k].lastBin, options.binCount, [&](int i) {
            map.binVectors[i] = map.clusterVectors[k];
            map.binClusters[i] = static_cast<std::int32_t>(k);
        });
    }
}

}  // namespace shaders
