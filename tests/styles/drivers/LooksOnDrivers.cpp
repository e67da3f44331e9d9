// The looks on the driver this process was started on (Mesa's variables, set by the CTest entry:
// llvmpipe with the copy form, zink over lavapipe, softpipe) against the same looks on llvmpipe
// with framebuffer fetch, drawn in the same process afterwards. QUILLORA_TEST_DRIVER names the
// driver the entry asked for: "copy" must match llvmpipe's pictures to the byte; the other drivers
// compute in their own order and round half floats their own way, so they must stay within the
// differences below and never give a blank page. A driver that cannot start is skipped. Each CTest
// entry draws a share of the cases, so that no process runs long: QUILLORA_TEST_SHARD k of
// QUILLORA_TEST_SHARDS n draws every n-th case from the k-th on (started by hand without them, the
// process draws them all).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "media/Bitmap.h"
#include "media/Image.h"
#include "media/ImageFiles.h"
#include "platform/gl/Context.h"
#include "styles/StyleRegistry.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/RenderCheck.h"

using engine::MoxelGraphicsController;

namespace {

const std::filesystem::path kData = QUILLORA_GUARD_DATA;

// How far another driver's picture may be from llvmpipe's (0-255 per channel). The drivers order
// their sums, round half floats and filter 8-bit textures (llvmpipe with 8-bit weights) each their
// own way; the looks amplify such last-bit differences where a tone crosses a quantisation level
// or a hatching threshold, so a line or a tone band moves by a pixel or two. Measured on the
// fixtures (mean of every pixel / mean of 8 x 8 block averages): the listed looks at most 9.6 / 5.8
// on zink and 10.1 / 6.2 on softpipe (half of them under 2 on zink); the hatched and inky variants
// move whole strokes, up to 34.4 / 27.6 on zink and 40.5 / 25.7 on softpipe. A blank or broken
// page is 70 to 210 away.
constexpr double kListedMean = 12.0;
constexpr double kListedCoarse = 8.0;
constexpr double kVariantCoarse = 36.0;

struct Case {
    std::string className;
    std::string fixture;
    bool listed;
};

// The twelve listed looks on the face; a hatched, an inky and two other variants on the cat.
std::vector<Case> cases() {
    std::vector<Case> all;
    for (const styles::ListedLook& listed : styles::listedLooks()) all.push_back({std::string(listed.className), "astronaut", true});
    for (const char* variant : {"graphicHatchStyle3", "inklyStyle18", "blotchHatchStyle2", "newAltStyle32"})
        all.push_back({variant, "chelsea", false});
    return all;
}

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
};

std::optional<Pixels> readPng(const std::filesystem::path& path) {
    const media::ImageRef image = media::imageWithContentsOfFile(path);
    if (image == nullptr || image->bitmap() == nullptr) return std::nullopt;
    Pixels pixels{image->pixelWidth(), image->pixelHeight(), media::convertedPixels(*image->bitmap())};
    if (pixels.bgra.size() != static_cast<std::size_t>(pixels.width) * pixels.height * 4) return std::nullopt;
    return pixels;
}

// Every case's first frame and one cached boil frame, B, G, R of each pixel in turn.
std::vector<std::vector<std::uint8_t>> drawAll(const std::vector<Case>& all) {
    std::vector<std::vector<std::uint8_t>> pictures;
    styles_test::EngineTarget target;
    if (!target.start()) return pictures;
    styles_test::applyAnimation(target, "Noise");
    for (const Case& c : all) {
        std::vector<std::uint8_t> bytes;
        const styles::StylePreset* look = styles::findLook(c.className);
        const std::optional<Pixels> fixture = readPng(kData / (c.fixture + "-96x64.png"));
        if (look != nullptr && fixture) {
            styles_test::applyLook(target, *look);
            MoxelGraphicsController& engine = target.engine();
            engine.setInputPixels(InputFrame::whole(MediaTime{0, 60, true}, fixture->width, fixture->height,
                                                    1, fixture->bgra.data()));
            for (int frame = 0; frame < 2; ++frame) {
                engine.setLineBoilCache(frame == 0 ? LineBoilCache::Refresh : LineBoilCache::Reuse);
                const std::optional<RenderedImage> image = styles_test::renderFrame(engine, frame);
                if (!image) continue;
                for (int y = 0; y < image->height; ++y)
                    for (int x = 0; x < image->width; ++x)
                        for (int k = 0; k < 3; ++k)
                            bytes.push_back(image->pixels[static_cast<std::size_t>(y) * image->bytesPerRow + 4 * x + k]);
            }
        }
        pictures.push_back(std::move(bytes));
    }
    return pictures;
}

std::string renderer() {
    return platform::GLContext::rendererDescription();
}

// The mean difference of the two pictures' 8 x 8 block averages (frames of 96 x 64, B, G, R):
// what differs in tone and placement at a coarse scale, where a line moved by a pixel hardly counts.
double coarseDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    constexpr int kWidth = 96, kHeight = 64, kBlock = 8;
    const std::size_t frameBytes = static_cast<std::size_t>(kWidth) * kHeight * 3;
    double sum = 0.0;
    int count = 0;
    for (std::size_t frame = 0; frame + frameBytes <= a.size() && frame + frameBytes <= b.size(); frame += frameBytes) {
        for (int by = 0; by < kHeight; by += kBlock)
            for (int bx = 0; bx < kWidth; bx += kBlock)
                for (int c = 0; c < 3; ++c) {
                    double da = 0.0, db = 0.0;
                    for (int y = by; y < by + kBlock; ++y)
                        for (int x = bx; x < bx + kBlock; ++x) {
                            const std::size_t at = frame + (static_cast<std::size_t>(y) * kWidth + x) * 3 + c;
                            da += a[at];
                            db += b[at];
                        }
                    sum += std::fabs(da - db) / (kBlock * kBlock);
                    ++count;
                }
    }
    return count > 0 ? sum / count : 0.0;
}

double spread(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return 0.0;
    double sum = 0.0, squares = 0.0;
    for (std::uint8_t b : bytes) sum += b, squares += static_cast<double>(b) * b;
    const double mean = sum / static_cast<double>(bytes.size());
    return std::sqrt(std::max(0.0, squares / static_cast<double>(bytes.size()) - mean * mean));
}

TEST(LooksOnDrivers, DrawAsOnLlvmpipe) {
    // Two drivers are loaded by the end: both displays are ended here, their libraries kept loaded,
    // so that nothing the leak checker reads at exit belongs to a library gone meanwhile.
    struct EndDisplays {
        ~EndDisplays() { platform::GLContext::endDisplays(); }
    } endDisplays;
    const char* asked = std::getenv("QUILLORA_TEST_DRIVER");
    const std::string driver = asked != nullptr ? asked : "copy";
    // zink wants a runtime folder of the user's; a private one of this process does.
    std::string runtime;
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillora-runtime-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            runtime = pattern;
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
    }
    ::setenv("GALLIVM_PERF", "nopt", 0);
    ::setenv("LP_NUM_THREADS", "0", 0);
    styles_test::useRunProgramCache();

    std::vector<Case> all = cases();
    if (const char* shard = std::getenv("QUILLORA_TEST_SHARD")) {
        const char* shards = std::getenv("QUILLORA_TEST_SHARDS");
        ASSERT_NE(shards, nullptr) << "QUILLORA_TEST_SHARD without QUILLORA_TEST_SHARDS";
        std::size_t k = 0, n = 0;
        std::from_chars(shard, shard + std::strlen(shard), k);
        std::from_chars(shards, shards + std::strlen(shards), n);
        ASSERT_LT(k, n) << shard << " of " << shards;
        std::vector<Case> share;
        for (std::size_t i = k; i < all.size(); i += n) share.push_back(all[i]);
        all = std::move(share);
    }
    const std::vector<std::vector<std::uint8_t>> drawn = drawAll(all);
    const std::string drawnOn = renderer();
    std::printf("driver %s: renderer=%s\n", driver.c_str(), drawnOn.c_str());
    if (drawn.empty()) GTEST_SKIP() << "the " << driver << " driver cannot start here";
    const bool copy = driver == "copy";
    if (copy) {
        ASSERT_NE(drawnOn.find("llvmpipe"), std::string::npos) << drawnOn;
    } else if (drawnOn.find(driver) == std::string::npos) {
        GTEST_SKIP() << "Mesa gave " << drawnOn << " instead of " << driver << ": the driver cannot start here";
    }

    // The reference: llvmpipe with framebuffer fetch.
    if (copy) {
        ::unsetenv("QUILLORA_GL_FETCH");
    } else {
        ASSERT_TRUE(platform::GLContext::fallBackToSoftware());
    }
    const std::vector<std::vector<std::uint8_t>> reference = drawAll(all);
    ASSERT_EQ(reference.size(), drawn.size());
    std::printf("reference: renderer=%s\n", renderer().c_str());

    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].className);
        const std::vector<std::uint8_t>& a = drawn[i];
        const std::vector<std::uint8_t>& b = reference[i];
        ASSERT_FALSE(b.empty());
        ASSERT_EQ(a.size(), b.size());
        double sum = 0.0;
        int largest = 0;
        std::size_t differing = 0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            const int d = std::abs(static_cast<int>(a[k]) - static_cast<int>(b[k]));
            sum += d;
            largest = std::max(largest, d);
            if (d != 0) ++differing;
        }
        const double mean = sum / static_cast<double>(a.size());
        const double coarse = coarseDifference(a, b);
        std::printf("%s %s: mean %.3f coarse %.3f largest %d differing %zu of %zu spread %.1f (llvmpipe %.1f)\n",
                    driver.c_str(), all[i].className.c_str(), mean, coarse, largest, differing, a.size(), spread(a),
                    spread(b));
        if (copy) {
            EXPECT_EQ(differing, 0u);
        } else {
            if (all[i].listed) {
                EXPECT_LE(mean, kListedMean);
                EXPECT_LE(coarse, kListedCoarse);
            } else {
                EXPECT_LE(coarse, kVariantCoarse);
            }
            // Not a blank page: the picture varies as much as llvmpipe's, near enough.
            EXPECT_GE(spread(a), 0.5 * spread(b));
        }
    }
    if (!runtime.empty()) std::filesystem::remove_all(runtime);
}

}  // namespace
