// The colour-adjustment stages: which setter changes only a uniform and which releases the
// program, the program that follows from the settings on the engine, and the tone-map images.
#include "engine/ColorAdjustmentChanges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/FullScreenPass.h"
#include "engine/LookupImages.h"
#include "engine/passes/ColorAdjustment.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

namespace {

using engine::StageChange;
using engine::StageSetting;
using engine_test::EngineFixture;

// "release", "uniform", "-" (stored only) or "" (nothing changed), plus " mark" when the analyses
// of the input picture are marked and " texture" when the tone-map image is dropped.
std::string describe(const StageChange& c) {
    // The result stays empty unless the setter stored a value, so "" in the tables below means the
    // call was a no-op, such as setting temperature to 0.75 twice in a row.
    std::string text;
    if (!c.stored) return text;
    // Release is tested first because a released program is rebuilt with its uniforms. A change
    // that carries both a release and uniform bits therefore reads "release".
    text = c.release ? "release" : (c.uniforms != 0 ? "uniform" : "-");
    if (c.mark) text += " mark";
    if (c.destroyToneMap) text += " texture";
    return text;
}

// One setter call. The argument x is the control's position from 0 to 1, not the stored value: for
// temperature 0.65 becomes (0.65 - 0.5) * 2 = 0.3, and for saturation 0.5 is the neutral 1.
struct Step {
    StageSetting setting;
    float x;
    const char* expected;
};

// A run of steps on one stage. Later steps depend on the earlier ones, so reordering them changes
// the expected outcomes. Index 0 is the stage before the layers' analyses, whose changes carry "
// mark"; index 1 is the output stage, whose changes do not.
struct Sequence {
    const char* name;
    int stageIndex;
    std::vector<Step> steps;
};

// Each sequence starts from a new stage; each step is one setter call with its outcome.
TEST(ColorAdjustmentSetters, ReleaseOnlyWhenAnAdjustmentCrossesNeutral) {
    // An effect made of two settings is neutral while either one is. In the shadows sequence a
    // strength of 0.4 with width 0 is just stored, and the later width of 0.5 brings the effect in
    // and releases the program. The tone-map sequence ends the same way: with strength 0, choosing
    // the last map gives "-".
    const Sequence sequences[] = {
        {"temperature: 0 -> 0.3 releases, 0.3 -> 0.5 sets the uniform, back to 0 releases",
         1,
         {{StageSetting::Temperature, 0.65f, "release"},
          {StageSetting::Temperature, 0.75f, "uniform"},
          {StageSetting::Temperature, 0.75f, ""},
          {StageSetting::Temperature, 0.5f, "release"}}},
        {"saturation through its neutral 1",
         1,
         {{StageSetting::SaturationStrength, 0.75f, "release"},
          {StageSetting::SaturationStrength, 0.0f, "uniform"},
          {StageSetting::SaturationStrength, 0.5f, "release"}}},
        {"shadows need a width; the width is in the text",
         0,
         {{StageSetting::ShadowsWidth, 0.0f, "- mark"},
          {StageSetting::ShadowsStrength, 0.4f, "- mark"},
          {StageSetting::ShadowsWidth, 0.5f, "release mark"},
          {StageSetting::ShadowsStrength, 0.6f, "uniform mark"}}},
        {"the post stage marks nothing",
         1,
         {{StageSetting::ShadowsStrength, 0.4f, "release"},
          {StageSetting::YuanHighlightsStrength, 0.2f, "release"}}},
        {"photo filter strength waits for the filter",
         1,
         {{StageSetting::PhotoFilterStrength, 0.0f, "-"},
          {StageSetting::PhotoFilter, 1.0f, "release"},
          {StageSetting::PhotoFilterStrength, 0.5f, "release"},
          {StageSetting::PhotoFilterStrength, 0.7f, "uniform"},
          {StageSetting::PhotoFilterG, 0.2f, "uniform"},
          {StageSetting::PhotoFilterToneMapStrengthMultiplier, 0.0f, "release"}}},
        {"tone maps: switching between two active maps reloads",
         1,
         {{StageSetting::ToneMap, 0.0f, ""},
          {StageSetting::ToneMap, 13.5f / 65.0f, "release texture"},
          {StageSetting::ToneMap, 52.5f / 65.0f, "release texture"},
          {StageSetting::ToneMapStrength, 0.5f, "uniform"},
          {StageSetting::ToneMapStrength, 0.0f, "release texture"},
          {StageSetting::ToneMap, 1.0f, "-"}}},
        {"vignette colour only matters while on; the range is a uniform then",
         1,
         {{StageSetting::VignetteBlack, 0.0f, "-"},
          {StageSetting::VignetteEnd, 0.9f, "-"},
          {StageSetting::Vignette, 1.0f, "release"},
          {StageSetting::VignetteBlack, 1.0f, "release"},
          {StageSetting::VignetteBegin, 0.5f, "uniform"}}},
        {"Pouli exponent: uniform away from exactly 1",
         0,
         {{StageSetting::PouliSaturationExponent, 0.75f, "- mark"},
          {StageSetting::PouliColorCorrection, 1.0f, "release mark"},
          {StageSetting::PouliSaturationExponent, 0.25f, "uniform mark"},
          {StageSetting::PouliSaturationExponent, 0.5f, "release mark"}}},
    };
    for (const Sequence& sequence : sequences) {
        // The stage is declared inside the loop, so no setting leaks from one sequence into the
        // next, while the steps of one sequence share it.
        ColorAdjustmentStage stage;
        stage.stageIndex = sequence.stageIndex;
        int step = 0;
        for (const Step& s : sequence.steps) {
            // describe returns a std::string, so the comparison with the expected literal is by
            // content and not by pointer. The step printed on a failure counts from 0.
            EXPECT_EQ(describe(engine::changeStageSetting(stage, s.setting, s.x)), s.expected)
                << sequence.name << ", step " << step;
            ++step;
        }
    }
}

// Rows come from x * 65 cut to an integer. At x = 1 that would be 65, one past the last row, so
// the result has to be held at 64.
TEST(ColorAdjustmentSetters, ToneMapValueOneIsTheLastRow) {
    ColorAdjustmentStage stage;
    engine::changeStageSetting(stage, StageSetting::ToneMap, 1.0f);
    EXPECT_EQ(stage.toneMap, 64);
    // The tests aim at the middle of a row: 1.5 / 65 * 65 is about 1.5 and cuts to 1, whereas 1 /
    // 65 could round to just below 1 and land in row 0.
    engine::changeStageSetting(stage, StageSetting::ToneMap, 1.5f / 65.0f);
    EXPECT_EQ(stage.toneMap, 1);
}

TEST(ToneMaps, FileNamesAndImagesOfEveryRow) {
    EXPECT_EQ(engine::toneMapFileName(0), "");
    EXPECT_EQ(engine::toneMapFileName(26), "toneMapAugustMarch.png");
    EXPECT_EQ(engine::toneMapFileName(40), "toneMapAliceInWonderland.png");
    EXPECT_EQ(engine::toneMapFileName(19), "toneMap1977.png");
    EXPECT_EQ(engine::toneMapFileName(65), "");
    // Row 0 stands for no tone map and has an empty file name, so the images start at row 1.
    for (int row = 1; row < engine::kToneMapCount; ++row) {
        const auto image = engine::loadLookupImage(engine::toneMapFileName(row));
        // This has to be an ASSERT: the next checks dereference the image, and a failed load would
        // leave nothing to read.
        ASSERT_TRUE(image) << row;
        // The per-channel maps and Gotham are colour curves; Inkwell is one gray curve.
        EXPECT_EQ(image->channels, row == 15 ? 1 : 4) << row;
        EXPECT_EQ(image->width, 256) << row;
    }
    for (const char* mask : {"featureMask.png", "featureMaskInverted.png"}) {
        const auto image = engine::loadLookupImage(mask);
        ASSERT_TRUE(image) << mask;
        EXPECT_EQ(image->channels, 1);
        // The masks have one byte per pixel, so the pixel index is also the byte index; with four
        // channels it would need a factor of 4.
        const std::size_t middle =
            static_cast<std::size_t>(image->height / 2 * image->width + image->width / 2);
        // The plain mask is white in the centre and black in the corner, and the inverted one the
        // opposite. Both points are checked, so a uniformly filled image fails.
        EXPECT_EQ(image->pixels[middle], std::string(mask) == "featureMask.png" ? 255 : 0);
        EXPECT_EQ(image->pixels[0], std::string(mask) == "featureMask.png" ? 0 : 255);
    }
    // A name that climbs out of the image directory must give no image.
    EXPECT_FALSE(engine::loadLookupImage("../CMakeLists.txt"));
}

using ColorAdjustmentEngine = EngineFixture;

// A stage whose settings are all neutral costs no pass: the rebuild leaves its cache entry empty
// rather than holding a program that copies its input.
TEST_F(ColorAdjustmentEngine, NeutralSettingsBuildNoProgram) {
    engine->prepareAllPrograms();
    EXPECT_TRUE(programsOf(*engine).programCache.isEmpty(ProgramEntry::CaPre));
    EXPECT_TRUE(programsOf(*engine).programCache.isEmpty(ProgramEntry::CaPost));
}

// The rebuild pass builds the output stage's program with its uniforms set: saturation 0 draws
// every colour as the grey of its luminance.
TEST_F(ColorAdjustmentEngine, SaturationZeroDrawsGrey) {
    using namespace HM::Graphics;
    // Position 0 is the far end of the saturation control and not its neutral, which is 0.5, so
    // this alone puts a program into the output stage.
    engine::setStageSetting(parametersOf(*engine).caPost, StageSetting::SaturationStrength, 0.0f);
    engine->prepareAllPrograms();
    IShaderProgram* program = programsOf(*engine).programCache.program(ProgramEntry::CaPost);
    ASSERT_TRUE(linked(program));
    EXPECT_TRUE(programsOf(*engine).programCache.isEmpty(ProgramEntry::CaPre));

    // Two RGBA pixels, pure red and a mixed blue. With a 2 x 1 target, a matching viewport and
    // nearest sampling, each output pixel reads exactly one of them.
    const std::uint8_t pixels[8] = {255, 0, 0, 255, 40, 160, 220, 255};
    ITexture2D* input = device->texture()->createTexture2D(engine::nearestClampTemplate(), 2, 1,
                                                           TextureFormat::RGBA, PixelFormat::RGBA,
                                                           PixelType::UNSIGNED_BYTE, 1, false, false, pixels);
    ITexture2D* target = device->texture()->createTexture2D(
        engine::nearestClampTemplate(), 2, 1, TextureFormat::RGBA, PixelFormat::RGBA,
        PixelType::UNSIGNED_BYTE, 1, false, false, nullptr);
    IFramebufferObject* fbo = device->framebuffer()->createFramebufferObject();
    fbo->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
    device->framebuffer()->bind(fbo);
    device->setViewport(0, 0, 2, 1);
    device->texture()->bind(0, input);
    ASSERT_TRUE(engine::drawQuad(*device, program, objectsOf(*engine).quad));
    // Zero-filled so that the alpha check of 255 below cannot pass on leftover memory.
    std::uint8_t out[8] = {};
    ASSERT_TRUE(device->framebuffer()->readPixels(0, 0, 2, 1, PixelFormat::RGBA, ReadPixelType::UNSIGNED_BYTE,
                                                  1, out));
    for (int i = 0; i < 2; ++i) {
        // Grey means equal channels. A difference of one step is allowed for rounding to 8 bits.
        EXPECT_NEAR(out[4 * i], out[4 * i + 1], 1) << i;
        EXPECT_NEAR(out[4 * i + 1], out[4 * i + 2], 1) << i;
        EXPECT_EQ(out[4 * i + 3], 255);
    }
    // Red's linear luminance 0.2126 encodes with the sRGB curve to about 0.4985, and 0.4985 * 255
    // is 127.1. Without the encoding the result would be 0.2126 * 255, about 54, far outside the
    // tolerance of 2.
    EXPECT_NEAR(out[0], 127, 2);  // pure red: encoded luminance of 0.2126
    // The target is unbound before the framebuffer is destroyed, and the framebuffer goes before
    // the texture attached to it.
    device->framebuffer()->bind(nullptr);
    device->framebuffer()->destroyFramebufferObject(fbo);
    device->texture()->destroyTexture(input);
    device->texture()->destroyTexture(target);
}

TEST_F(ColorAdjustmentEngine, TemperatureChangesTheProgramOnlyWhenCrossingNeutral) {
    ColorAdjustmentStage& post = parametersOf(*engine).caPost;
    ProgramCache& cache = programsOf(*engine).programCache;
    // The flag is cleared by hand so that finding it set afterwards proves that the setter raised
    // it.
    cache.dirty = false;
    engine::setStageSetting(post, StageSetting::Temperature, 0.65f);
    EXPECT_TRUE(cache.dirty);
    // Builds this one stage directly instead of running the full rebuild, which leaves the other
    // stage's entry untouched.
    engine::passes::buildStageProgram(post);
    HM::Graphics::IShaderProgram* program = cache.program(ProgramEntry::CaPost);
    ASSERT_TRUE(linked(program));
    EXPECT_TRUE(cache.isEmpty(ProgramEntry::CaPre));

    cache.dirty = false;
    engine::setStageSetting(post, StageSetting::Temperature, 0.75f);
    EXPECT_FALSE(cache.dirty);
    // The same pointer shows that the program survived, so the new temperature travels as a
    // uniform.
    EXPECT_EQ(cache.program(ProgramEntry::CaPost), program);
    EXPECT_NEAR(post.temperature, 0.5f, 1e-6f);

    // Back to neutral: the next rebuild finds no program for the stage.
    engine::setStageSetting(post, StageSetting::Temperature, 0.5f);
    EXPECT_TRUE(cache.dirty);
    // The full rebuild is needed here, since the setter just marks the cache; the empty entry is
    // the outcome of that pass.
    engine->prepareAllPrograms();
    EXPECT_TRUE(cache.isEmpty(ProgramEntry::CaPost));
}

TEST_F(ColorAdjustmentEngine, PreStageMarksTheAnalysesOfTheInputPicture) {
    // Both flags start cleared, otherwise marks left from the engine's start would hide what the
    // two setters do.
    derivedOf(*engine).hueClustersDirty = derivedOf(*engine).toneTableDirty = false;
    engine::setStageSetting(parametersOf(*engine).caPost, StageSetting::YuanShadowsStrength, 0.8f);
    // The || makes the check fail if the output stage marks even one analysis; the && further down
    // requires the first stage to mark both.
    EXPECT_FALSE(derivedOf(*engine).hueClustersDirty || derivedOf(*engine).toneTableDirty);
    engine::setStageSetting(parametersOf(*engine).caPre, StageSetting::YuanShadowsStrength, 0.8f);
    EXPECT_TRUE(derivedOf(*engine).hueClustersDirty && derivedOf(*engine).toneTableDirty);
    engine::passes::buildStageProgram(parametersOf(*engine).caPre);
    EXPECT_TRUE(
        linked(programsOf(*engine).programCache.program(ProgramEntry::CaPre)));  // the framebuffer-fetch form
}

TEST_F(ColorAdjustmentEngine, ToneMapLoadsItsImageAndDropsItOnAChangeOfMap) {
    ColorAdjustmentStage& post = parametersOf(*engine).caPost;
    engine::setStageSetting(post, StageSetting::ToneMap, 13.5f / 65.0f);
    // Building the program is also what loads the tone-map image: 13.5 / 65 selects row 13, and
    // its texture is 256 texels wide.
    engine::passes::buildStageProgram(post);
    ASSERT_NE(post.toneMapTexture, nullptr);
    EXPECT_EQ(post.toneMapTexture->width(), 256);
    EXPECT_TRUE(linked(programsOf(*engine).programCache.program(ProgramEntry::CaPost)));

    programsOf(*engine).programCache.dirty = false;
    engine::setStageSetting(post, StageSetting::ToneMap, 52.5f / 65.0f);
    // The old image goes in the setter itself and not at the next build, so a stale texture cannot
    // be paired with the new map's program.
    EXPECT_EQ(post.toneMapTexture, nullptr);
    EXPECT_TRUE(programsOf(*engine).programCache.dirty);  // the next rebuild finds the new program
    // 15.5 / 65 selects row 15, the one map with a single-channel file, which must therefore
    // become a RED texture instead of an RGBA one.
    engine::setStageSetting(post, StageSetting::ToneMap, 15.5f / 65.0f);  // Inkwell: one gray channel
    engine::passes::buildStageProgram(post);
    ASSERT_NE(post.toneMapTexture, nullptr);
    EXPECT_EQ(post.toneMapTexture->pixelFormat(), HM::Graphics::PixelFormat::RED);
}

// A tone map whose image is missing leaves the stage without it; the rest of the stage still draws.
TEST_F(ColorAdjustmentEngine, MissingToneMapImageIsLeftOut) {
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "quillora-no-resources";
    std::filesystem::create_directories(empty);
    // The directory stays in force beyond this engine, so it has to be reset before the test ends.
    // The checks in between are EXPECTs, which let a failing test still reach that reset.
    engine::setResourceDirectory(empty);
    ColorAdjustmentStage& post = parametersOf(*engine).caPost;
    engine::setStageSetting(post, StageSetting::ToneMap, 13.5f / 65.0f);
    engine::passes::buildStageProgram(post);
    EXPECT_EQ(post.toneMapTexture, nullptr);
    EXPECT_TRUE(programsOf(*engine).programCache.isEmpty(ProgramEntry::CaPost));  // nothing else in effect

    // The map is still selected but has no image. Saturation 0.25 is off its neutral 0.5, so the
    // stage now has something to draw and gets a program without the tone map.
    engine::setStageSetting(post, StageSetting::SaturationStrength, 0.25f);
    engine::passes::buildStageProgram(post);
    EXPECT_TRUE(linked(programsOf(*engine).programCache.program(ProgramEntry::CaPost)));
    engine::setResourceDirectory({});
    // Removes just an empty directory; it would fail if anything had been written there.
    std::filesystem::remove(empty);
}

TEST(ColorAdjustmentUniforms, ExponentialBrightnessAboveOneBecomesAnExponent) {
    ColorAdjustmentStage stage;
    stage.stageIndex = 1;
    engine::changeStageSetting(stage, StageSetting::ExponentialBrightnessStrength, 1.0f);
    // The control's end position 1 is stored as 1.5, which a float holds exactly, so the
    // comparison needs no tolerance.
    EXPECT_EQ(stage.exponentialBrightnessStrength, 1.5f);
    EXPECT_NE(engine::activeStageUniforms(stage) & engine::kUniformExponentialBrightness, 0u);
    // A new stage has no uniform in effect, so the bit found above comes from the brightness
    // setting and not from a default.
    EXPECT_EQ(engine::activeStageUniforms(ColorAdjustmentStage{}), 0u);
}

}  // namespace
