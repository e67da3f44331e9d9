// The looks keep drawing what they drew: every listed look and a sample of the variants renders a
// small photograph (first frame of the line boil and one cached boil frame) and is compared with a
// stored picture of the same render. The stored pictures were made before any speed work on the
// passes; a change to the programs or the pass graph that alters what a look draws beyond the
// tolerance fails here.
//
// The fixtures are 96 x 64 crops of two photographs (astronaut.png, public domain; chelsea.png,
// CC0). The stored pictures hold frame 0 and frame 1 side by side. After an intended change they
// are written again by running this program with QUILLORA_GUARD_WRITE=<folder> and copying the
// folder's files over tests/styles/data/guard/ (look at them before committing them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/Bitmap.h"
#include "media/Image.h"
#include "media/ImageFiles.h"
#include "styles/StyleRegistry.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/RenderCheck.h"

using engine::MoxelGraphicsController;

namespace {

const std::filesystem::path kData = QUILLORA_GUARD_DATA;

// The animation the app applies at start: its frames come from the line-boil cache.
constexpr const char* kStartAnimation = "Noise";

// What a render may differ from its stored picture by, per colour channel (0-255). Most pixels match
// to a step or two; a line that moves by a pixel where a threshold is crossed changes a few pixels
// fully, which the count below allows while the mean still catches a look drawn differently.
constexpr double kMeanTolerance = 1.0;
constexpr int kLargeDifference = 48;
constexpr double kLargeFraction = 0.01;

struct GuardCase {
    std::string className;
    std::string fixture;
};

// The listed looks on the face, then every 31st variant of the table (twelve at most) on the cat.
std::vector<GuardCase> allCases() {
    std::vector<GuardCase> cases;
    for (const styles::ListedLook& listed : styles::listedLooks())
        cases.push_back({std::string(listed.className), "astronaut"});
    const std::vector<std::string_view> variants = styles::variantClassNames();
    for (std::size_t i = 0; i < variants.size() && i < 12 * 31; i += 31)
        cases.push_back({std::string(variants[i]), "chelsea"});
    return cases;
}

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;  // rows packed
};

std::optional<Pixels> readPng(const std::filesystem::path& path) {
    const media::ImageRef image = media::imageWithContentsOfFile(path);
    if (image == nullptr || image->bitmap() == nullptr) return std::nullopt;
    Pixels pixels{image->pixelWidth(), image->pixelHeight(), media::convertedPixels(*image->bitmap())};
    if (pixels.bgra.size() != static_cast<std::size_t>(pixels.width) * pixels.height * 4) return std::nullopt;
    return pixels;
}

// Frames side by side, B, G, R and an opaque alpha.
Pixels sideBySide(const std::vector<RenderedImage>& frames) {
    Pixels out;
    out.height = frames.front().height;
    for (const RenderedImage& f : frames) out.width += f.width;
    out.bgra.assign(static_cast<std::size_t>(out.width) * out.height * 4, 255);
    int left = 0;
    for (const RenderedImage& f : frames) {
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                const std::uint8_t* p = &f.pixels[static_cast<std::size_t>(y) * f.bytesPerRow + 4 * x];
                std::uint8_t* q = &out.bgra[(static_cast<std::size_t>(y) * out.width + left + x) * 4];
                q[0] = p[0], q[1] = p[1], q[2] = p[2];
            }
        }
        left += f.width;
    }
    return out;
}

bool writePng(const Pixels& pixels, const std::filesystem::path& path) {
    auto bitmap = std::make_shared<media::Bitmap>();
    bitmap->width = pixels.width;
    bitmap->height = pixels.height;
    bitmap->bytesPerRow = static_cast<std::size_t>(pixels.width) * 4;
    bitmap->format = {8, 32, media::AlphaInfo::NoneSkipFirst, media::ByteOrder::Little32, false};
    bitmap->data = pixels.bgra;
    const media::ImageRef image = media::Image::create(bitmap);
    return image != nullptr && media::writePngRepresentationWithMetadata(*image, nullptr, path);
}

// The cases are split into shards of neighbouring cases, each shard its own test; a shard renders
// its cases in turn on one engine, as the app does when the look changes, so programs the looks
// share are compiled once.
constexpr std::size_t kShards = 6;

void checkCase(styles_test::EngineTarget& target, const GuardCase& guard);

class LooksGuard : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LooksGuard, DrawsAsStored) {
    // Pictures this small are drawn on the calling thread with the optimiser's passes left out: the
    // programs and passes stay the same, the compile takes a fraction of the time, and programs the
    // looks share are read back from the run's program cache.
    setenv("GALLIVM_PERF", "nopt", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    styles_test::useRunProgramCache();
    const std::vector<GuardCase> cases = allCases();
    const std::size_t perShard = (cases.size() + kShards - 1) / kShards;
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 device";
    styles_test::applyAnimation(target, kStartAnimation);
    for (std::size_t i = GetParam() * perShard; i < std::min(cases.size(), (GetParam() + 1) * perShard); ++i) {
        SCOPED_TRACE(cases[i].className);
        checkCase(target, cases[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, LooksGuard, ::testing::Range<std::size_t>(0, kShards));

void checkCase(styles_test::EngineTarget& target, const GuardCase& guard) {
    const styles::StylePreset* look = styles::findLook(guard.className);
    ASSERT_NE(look, nullptr) << guard.className;
    const std::optional<Pixels> fixture = readPng(kData / (guard.fixture + "-96x64.png"));
    ASSERT_TRUE(fixture) << guard.fixture;
    styles_test::applyLook(target, *look);
    MoxelGraphicsController& engine = target.engine();
    ASSERT_TRUE(engine.setInputPixels(
        InputFrame::whole(MediaTime{0, 60, true}, fixture->width, fixture->height, 1, fixture->bgra.data())));
    std::vector<RenderedImage> frames;
    for (int frame = 0; frame < 2; ++frame) {
        engine.setLineBoilCache(frame == 0 ? LineBoilCache::Refresh : LineBoilCache::Reuse);
        std::optional<RenderedImage> image = styles_test::renderFrame(engine, frame);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, fixture->width);
        ASSERT_EQ(image->height, fixture->height);
        frames.push_back(std::move(*image));
    }
    const Pixels rendered = sideBySide(frames);
    const std::string name = guard.className + ".png";

    if (const char* folder = std::getenv("QUILLORA_GUARD_WRITE")) {
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(writePng(rendered, std::filesystem::path(folder) / name));
        std::printf("written %s\n", name.c_str());
        return;
    }
    const std::optional<Pixels> stored = readPng(kData / name);
    ASSERT_TRUE(stored) << "no stored picture " << name;
    ASSERT_EQ(stored->width, rendered.width);
    ASSERT_EQ(stored->height, rendered.height);

    double sum = 0.0;
    int largest = 0;
    int large = 0;
    const std::size_t count = static_cast<std::size_t>(rendered.width) * rendered.height;
    for (std::size_t i = 0; i < count; ++i) {
        int pixel = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(rendered.bgra[i * 4 + c] - stored->bgra[i * 4 + c]);
            sum += d;
            pixel = std::max(pixel, d);
        }
        largest = std::max(largest, pixel);
        if (pixel > kLargeDifference) ++large;
    }
    const double mean = sum / static_cast<double>(count * 3);
    std::printf("%s: mean %.3f largest %d pixels over %d: %d of %zu\n", guard.className.c_str(), mean, largest,
                kLargeDifference, large, count);
    EXPECT_LE(mean, kMeanTolerance) << name;
    EXPECT_LE(static_cast<double>(large), kLargeFraction * static_cast<double>(count)) << name;
}

}  // namespace
