// What the warm-ups draw: the warming pictures and their store, the shapes of a picture's sides,
// the pattern pictures, the sizes a user meets, and the frames drawn (styles/WarmingPatterns.h).
#include "styles/WarmingPatterns.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

#include "engine/EngineRecords.h"
#include "engine/FaceFeature.h"
#include "engine/FullScreenPass.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/SizeChain.h"
#include "engine/passes/StructureTensor.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/EngineAdjustmentTarget.h"
#include "styles/StyleRegistry.h"

using engine::MoxelGraphicsController;

namespace styles {

namespace {

WarmingPicture makeWarmingPicture(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    // Some structure (a gradient and a bright rectangle), so every pass has work to do.
    WarmingPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height) * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &picture.rgba[static_cast<std::size_t>((y * width + x) * 4)];
            const bool square = 4 * x > width && 8 * x < 5 * width && 4 * y > height && 3 * y < 2 * height;
            p[0] = static_cast<std::uint8_t>(square ? 240 : (255 * x) / width);
            p[1] = static_cast<std::uint8_t>(square ? 220 : (255 * y) / height);
            p[2] = static_cast<std::uint8_t>(square ? 60 : 128);
            p[3] = 255;
        }
    }
    return picture;
}

// The typical sides and the pictures made so far, by their sides. The pictures are made before
// the workers start and never dropped, so a worker reads them without a lock.
struct WarmingPictureStore {
    WarmingSizes typical = inBothOrientations({{kWarmingFourThirds[0], kWarmingFourThirds[1]},
                                               {kWarmingThreeHalves[0], kWarmingThreeHalves[1]}});
    std::vector<WarmingPicture> typicalPictures;
    std::map<std::pair<int, int>, WarmingPicture> made;
    std::mutex mutex;
};

WarmingPictureStore& warmingPictureStore() {
    static WarmingPictureStore store;
    return store;
}

}  // namespace

WarmingSizes inBothOrientations(const WarmingSizes& sizes) {
    WarmingSizes both;
    const auto add = [&both](int width, int height) {
        if (std::find(both.begin(), both.end(), std::pair{width, height}) == both.end())
            both.emplace_back(width, height);
    };
    for (const auto& [width, height] : sizes) {
        add(width, height);
        add(height, width);
    }
    return both;
}

const WarmingSizes& typicalWarmingSizes() {
    return warmingPictureStore().typical;
}

const WarmingSizes& sizesOrTypical(const WarmingSizes& sizes) {
    return sizes.empty() ? typicalWarmingSizes() : sizes;
}

const WarmingPicture& warmingPicture(int width, int height) {
    WarmingPictureStore& store = warmingPictureStore();
    const std::lock_guard<std::mutex> lock(store.mutex);
    auto found = store.made.find({width, height});
    if (found == store.made.end())
        found = store.made.emplace(std::pair(width, height), makeWarmingPicture(width, height)).first;
    return found->second;
}

const std::vector<WarmingPicture>& warmingPictures() {
    WarmingPictureStore& store = warmingPictureStore();
    {
        const std::lock_guard<std::mutex> lock(store.mutex);
        if (store.typicalPictures.size() == store.typical.size()) return store.typicalPictures;
    }
    std::vector<WarmingPicture> pictures;
    for (const auto& [width, height] : store.typical) pictures.push_back(warmingPicture(width, height));
    const std::lock_guard<std::mutex> lock(store.mutex);
    if (store.typicalPictures.size() != store.typical.size()) store.typicalPictures = std::move(pictures);
    return store.typicalPictures;
}

void useWarmingSizes(const WarmingSizes& sides) {
    WarmingPictureStore& store = warmingPictureStore();
    const std::lock_guard<std::mutex> lock(store.mutex);
    store.typical = sides;
    store.typicalPictures.clear();
}

namespace {
// The first levels of a chain whose kinds count in order (every chain has at least four).
constexpr std::size_t kOrderedLevels = 4;
}  // namespace

std::uint64_t warmingShape(int width, int height) {
    // llvmpipe keys a pass's code on, per texture it samples, whether each side of that texture is a
    // power of two, never on the sides themselves. A pass reads a level and the next (a reduction,
    // an upward merge), so the shape is the set of what neighbouring levels are: two chains whose
    // levels pair alike meet the same code, whatever their sides and however many levels they have.
    const auto powerOfTwo = [](int side) { return side > 0 && (side & (side - 1)) == 0; };
    const engine::LevelSizes chain = engine::levelChain(width, height);
    const auto kind = [&](std::size_t i) {
        return (powerOfTwo(chain.widths[i]) ? 1 : 0) | (powerOfTwo(chain.heights[i]) ? 2 : 0);
    };
    // A bit per pair of kinds met (every chain ends at 1x1, the same for all).
    std::uint64_t pairs = 0;
    for (std::size_t i = 0; i + 1 < chain.widths.size(); ++i) pairs |= std::uint64_t{1} << (kind(i) * 4 + kind(i + 1));
    // Passes also read a level beside one two levels finer (the picture with a coarser level of
    // it), and some draw at a level a setting names (the GPU4 shock chain at its last level, 2 in
    // "Messy", with its flow a level coarser), so the kinds of the first levels count in order:
    // 17x5 pairs its levels as 1280x800 does, but its level 2 (5x2) has a side a power of two where
    // 1280x800's (320x200) has none, and a warm-up on it left "Retro" 11 entries to make at
    // 1280x800; 33x9 met levels 0 to 2 as 1280x800's, but not level 3 (5x2 against 160x100), and
    // left "Messy" the code of its shock chain at every photograph's sides.
    for (std::size_t i = 0; i < kOrderedLevels; ++i)
        pairs |= static_cast<std::uint64_t>(kind(i)) << (16 + 2 * i);
    return pairs;
}

WarmingSizes patternPictures(int width, int height) {
    if (width < 1 || height < 1) return {{width, height}};
    // The search stays among small pictures: every shape a photograph has is met below this.
    constexpr int kSearched = 128;
    // Every level of such a picture fills its holes several steps a pass, with the steps programs
    // of its kind (which sides are powers of two): so those programs meet every kind of level the
    // picture's chain has, as the single step does, and with them every kind a frame of the shape
    // fills several steps a pass on its smaller levels (its larger ones take single steps).
    static_assert(kSearched <= engine::passes::kHoleFillStepsPassSide);
    static std::mutex mutex;
    static std::map<std::pair<int, int>, WarmingSizes> found;
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto known = found.find({width, height}); known != found.end()) return known->second;
    const std::uint64_t shape = warmingShape(width, height);
    std::pair<int, int> smallest{width, height};
    long long fewest = static_cast<long long>(width) * height;
    for (int h = 1; h <= std::min(height, kSearched); ++h)
        for (int w = 1; w <= std::min(width, kSearched); ++w)
            if (static_cast<long long>(w) * h < fewest && warmingShape(w, h) == shape) {
                smallest = {w, h};
                fewest = static_cast<long long>(w) * h;
            }
    WarmingSizes pictures{smallest};
    if (smallest != std::pair{width, height}) {
        // Level 0 of the frame's width, its sides powers of two as the frame's are.
        const bool powerOfTwo = (height & (height - 1)) == 0;
        pictures.emplace_back(width, std::min(height, powerOfTwo ? 1 : 3));
    }
    return found.emplace(std::pair(width, height), std::move(pictures)).first->second;
}

const WarmingSizes& userPatternSizes() {
    static const WarmingSizes sizes = [] {
        // Long sides: the display side first, then the other levels of detail (256 pixels apart),
        // then the frames of a video (drawn 1080 pixels high, or as a 720-pixel export).
        std::vector<int> photoSides{1280};
        for (int level = 0; level <= 4; ++level)
            if (level != 2) photoSides.push_back(1280 + 256 * (level - 2));
        const int ratios[][2] = {{4, 3}, {3, 2}, {16, 10}, {16, 9}, {5, 4}};
        // Each with whether its width counts beside its shape (below).
        std::vector<std::tuple<int, int, bool>> wanted;
        for (const int side : photoSides)
            for (const auto& ratio : ratios) {
                const double shorter = side * static_cast<double>(ratio[1]) / ratio[0];
                // The display picture's shorter side, rounded either way.
                for (const int other : {static_cast<int>(shorter), static_cast<int>(shorter + 0.5)}) {
                    wanted.emplace_back(side, other, side == photoSides.front());
                    wanted.emplace_back(other, side, side == photoSides.front());
                }
            }
        for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{1440, 1080}, std::pair{1280, 720}}) {
            wanted.emplace_back(width, height, true);
            wanted.emplace_back(height, width, true);
        }
        // One picture per shape; at the display side and for a video's frames also one per width,
        // for the programs whose keys follow it (the sketch's): a portrait shown at 853x1280 or
        // 800x1280 has 960x1280's shape but a width of its own. At the other levels of detail a
        // frame of a width not drawn here makes those few programs itself (warmLook leaves them to
        // it).
        WarmingSizes patterns;
        std::vector<std::pair<std::uint64_t, int>> met;
        for (const auto& [width, height, widthCounts] : wanted) {
            const std::uint64_t shape = warmingShape(width, height);
            const bool newShape =
                std::none_of(met.begin(), met.end(), [shape](const auto& seen) { return seen.first == shape; });
            const bool newWidth = std::find(met.begin(), met.end(), std::pair{shape, width}) == met.end();
            if (!newShape && !(widthCounts && newWidth)) continue;
            met.emplace_back(shape, width);
            patterns.emplace_back(width, height);
        }
        return patterns;
    }();
    return sizes;
}

bool applyWarmingAnimation(parameters::EngineAdjustmentTarget& target, std::string_view title) {
    bool cacheFrames = false;
    if (title.empty()) return false;
    for (const parameters::AdjustmentAnimation& animation :
         parameters::AdjustmentAnimationController::shared().animations()) {
        if (animation.title != title) continue;
        cacheFrames = animation.cacheEnabled;
        for (const parameters::AdjustmentAnimation::Setting& setting : animation.settings()) {
            if (setting.isNumber) {
                target.setAdjustment(setting.key, setting.number);
            } else {
                target.setAdjustmentWithDescription(setting.key, setting.text);
            }
        }
    }
    return cacheFrames;
}

namespace {

// A face as the face finder hands one over, both eyes and the mouth found, in the middle of the
// picture shown (in the frame of the view that shows it, where the render view places the faces
// it finds).
FaceFeature standInFace(const MoxelGraphicsController& engine) {
    const auto width = static_cast<float>(engine.viewport().width);
    const auto height = static_cast<float>(engine.viewport().height);
    FaceFeature face;
    face.width = width / 3.0f;
    face.height = height / 3.0f;
    face.x = (width - face.width) / 2.0f;
    face.y = (height - face.height) / 2.0f;
    face.leftEye = {face.x + 0.3f * face.width, face.y + 0.65f * face.height};
    face.rightEye = {face.x + 0.7f * face.width, face.y + 0.65f * face.height};
    face.mouth = {face.x + 0.5f * face.width, face.y + 0.25f * face.height};
    face.hasLeftEye = face.hasRightEye = face.hasMouth = true;
    return face;
}

}  // namespace

bool showStandInFace(MoxelGraphicsController& engine) {
    // A look that reads the faces draws a layer limited to them, or the line boil's feature mask,
    // only where the picture has one: with every feature of a face found, the frame draws every
    // program and pass a photograph with a face can make it draw.
    engine.setFaceFeatures({standInFace(engine)});
    bool reads = engine.lineBoilUsesFeatures();
    for (int layer = 0; layer < engine::kEngineLayerCount && !reads; ++layer)
        reads = engine.layerUsesFeatures(layer);
    if (!reads) engine.setFaceFeatures({});
    return reads;
}

bool applyWarmingLook(MoxelGraphicsController& engine, parameters::EngineAdjustmentTarget& target,
                      const StylePreset& look, const WarmingPicture& picture, int layout) {
    static const parameters::AdjustmentNameSet excluded =
        parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    target.setAdjustments(look.dictionary(), &excluded, false);
    // The picture in a view of its own sides, as the edit screen shows one: the faces found in it
    // are placed in that frame.
    engine.setCameraViewport(0, 0, picture.width, picture.height);
    return engine.setInputPixels(
        InputFrame::whole(MediaTime{0, 60, true}, picture.width, picture.height, layout, picture.rgba.data()));
}

bool drawWarmingFrames(MoxelGraphicsController& engine, parameters::EngineAdjustmentTarget& target,
                       const StylePreset& look, bool cacheFrames, int layout, const WarmingSizes& sizes) {
    bool drawn = true;
    // Only a split's draws make the code alone (each colours one pixel), and only a split leaves out
    // the programs a pattern's second picture met on its first.
    const bool split = engine::WarmUpDrawSplit::active();
    for (const auto& [frameWidth, frameHeight] : sizesOrTypical(sizes)) {
        const WarmingSizes pictures = split ? patternPictures(frameWidth, frameHeight)
                                            : WarmingSizes{{frameWidth, frameHeight}};
        for (std::size_t i = 0; i < pictures.size() && drawn; ++i) {
            engine::WarmUpDrawSplit::nextPicture(i > 0);
            const WarmingPicture& picture = warmingPicture(pictures[i].first, pictures[i].second);
            drawn = applyWarmingLook(engine, target, look, picture, layout);
            // The frames of a picture without a face, then, for a look that draws otherwise where
            // the picture has one, with a face. A pattern's second picture is drawn only for the
            // programs whose keys follow the width (the sketch's), which a face does not change.
            for (int faces = 0; faces < (i == 0 ? 2 : 1) && drawn; ++faces) {
                if (faces == 1 && !showStandInFace(engine)) break;
                // The first frame of the line boil draws the layers; with an animation that caches
                // its frames, the second is drawn from the cache as the render view draws it.
                for (int frame = 0; frame < 2 && drawn; ++frame) {
                    if (cacheFrames)
                        engine.setLineBoilCache(frame == 0 ? LineBoilCache::Refresh : LineBoilCache::Reuse);
                    engine.setSquiggleFrameNumber(frame);
                    drawn = engine.drawCurrentImageToImage().has_value();
                }
                if (faces == 1) engine.setFaceFeatures({});
            }
        }
    }
    engine::WarmUpDrawSplit::nextPicture(false);
    return drawn;
}

}  // namespace styles
