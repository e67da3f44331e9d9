// The multi-pass runners: pass order and per-pass uniforms, read from the GL call trace.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/FullScreenPass.h"
#include "engine/PassRunners.h"
#include "engine/SizeChain.h"
#include "engine/passes/DistanceFieldLines.h"
#include "engine/passes/Morphology.h"
#include "engine/passes/StructureTensor.h"
#include "graphics/Shader.h"
#include "shaders/BuilderText.h"
#include "shaders/Half.h"
#include "shaders/JumpFlood.h"
#include "shaders/ShaderText.h"
#include "shaders/StructureTensorPrograms.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

namespace engine_test {
namespace {

using namespace HM::Graphics;

class PassRunners : public EngineFixture {
protected:
    void TearDown() override {
        for (IShaderProgram* program : programs) device->shader()->deleteProgram(program);
        for (ITexture2D* texture : textures) device->texture()->destroyTexture(texture);
        EngineFixture::TearDown();
    }

    // A program that reads both dimension uniforms and the one-direction spacing (typed as the
    // jump-flood step, whose members it has).
    shaders::JumpFloodStepProgram* makeProgram() {
        IShaderProgram* slot = nullptr;
        const std::string fragment =
            "precision highp float;\n"
            "uniform sampler2D img0;\n"
            "uniform vec2 uInvTextureDimensions;\n"
            "uniform vec2 uTextureDimensions;\n"
            "uniform float uInvTextureDimension;\n"
            "varying vec2 vTexture0;\n"
            "void main() { gl_FragColor = texture2D(img0, vTexture0 + uInvTextureDimensions * "
            "uInvTextureDimension) + vec4(uTextureDimensions, 0.0, 0.0); }\n";
        auto* program = shaders::builder::typedProgramInSlot<shaders::JumpFloodStepProgram>(
            &slot, {.vertex = shaders::defaultVertexShaderSource(2), .fragment = fragment});
        programs.push_back(program);
        return program;
    }

    ITexture2D* makeTexture(int width, int height) {
        ITexture2D* texture = device->texture()->createTexture2D(
            engine::linearClampTemplate(), width, height, TextureFormat::RGBA8, PixelFormat::RGBA,
            PixelType::UNSIGNED_BYTE, 1, false, false, nullptr);
        textures.push_back(texture);
        return texture;
    }

    static unsigned nameOf(IShaderProgram* program) {
        return dynamic_cast<CShaderProgram*>(program)->glName();
    }

    // The two float arguments of every Uniform2f call.
    static std::vector<std::pair<double, double>> vec2Uploads(const gl::Trace& trace) {
        std::vector<std::pair<double, double>> values;
        for (const std::string& call : trace.calls(gl::Fn::Uniform2f)) {
            const std::size_t a = call.find(", ");
            const std::size_t b = call.find(", ", a + 2);
            double x = 0.0, y = 0.0;
            std::from_chars(call.data() + a + 2, call.data() + b, x);
            std::from_chars(call.data() + b + 2, call.data() + call.size() - 1, y);
            values.emplace_back(x, y);
        }
        return values;
    }

    std::vector<IShaderProgram*> programs;
    std::vector<ITexture2D*> textures;
};

TEST_F(PassRunners, JumpFloodingWithDistance100On1024x768StepsFrom64DownTo1) {
    auto* program = makeProgram();
    const engine::TexturePair pair{makeTexture(1024, 768), makeTexture(1024, 768)};
    IFramebufferObject* framebuffer = device->framebuffer()->createFramebufferObject();
    const CVector2<float> inverse{1.0f / 1024.0f, 1.0f / 768.0f};
    int writeIndex = 0;
    gl::Trace trace;
    const int passes = engine::passes::runJumpFloodSteps(
        engine::PassContext::of(*device, objectsOf(*engine).quad, framebuffer), program, inverse, pair,
        100.0f, writeIndex);
    EXPECT_EQ(passes, 7);
    EXPECT_EQ(trace.calls(gl::Fn::DrawArrays).size(), 7u);
    EXPECT_EQ(writeIndex, 1);  // flipped seven times from 0

    // The dimensions once, and one step per pass in texels: 64, 32, ..., 1 (uploads at each draw).
    std::vector<std::pair<double, double>> dimensions, steps;
    for (const auto& upload : vec2Uploads(trace))
        (upload.first >= 1.0 ? dimensions : steps).push_back(upload);
    EXPECT_EQ(dimensions, (std::vector<std::pair<double, double>>{{1024.0, 768.0}}));
    ASSERT_EQ(steps.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        const double step = static_cast<double>(64 >> i);
        EXPECT_NEAR(steps[static_cast<std::size_t>(i)].first, step / 1024.0, 1e-7) << "pass " << i;
        EXPECT_NEAR(steps[static_cast<std::size_t>(i)].second, step / 768.0, 1e-7) << "pass " << i;
    }
    device->framebuffer()->destroyFramebufferObject(framebuffer);
}

TEST_F(PassRunners, JumpFloodingBelowTwoTexelsDrawsNothingButSetsTheDimensions) {
    auto* program = makeProgram();
    const engine::TexturePair pair{makeTexture(8, 4), makeTexture(8, 4)};
    IFramebufferObject* framebuffer = device->framebuffer()->createFramebufferObject();
    int writeIndex = 1;
    EXPECT_EQ(engine::passes::runJumpFloodSteps(
                  engine::PassContext::of(*device, objectsOf(*engine).quad, framebuffer), program,
                  {0.125f, 0.25f}, pair, 1.0f, writeIndex),
              0);
    EXPECT_EQ(writeIndex, 1);
    // The dimensions reach the program at its next draw.
    gl::Trace trace;
    device->draw(program, objectsOf(*engine).quad, PrimitiveType::TRIANGLE_STRIP);
    const auto uploads = vec2Uploads(trace);
    ASSERT_FALSE(uploads.empty());
    EXPECT_EQ(uploads[0], std::make_pair(8.0, 4.0));
    device->framebuffer()->destroyFramebufferObject(framebuffer);
}

TEST_F(PassRunners, MinMaxIterationsRunTheMinimumPairsFirst) {
    IShaderProgram* minVertical = makeProgram();
    IShaderProgram* minHorizontal = makeProgram();
    IShaderProgram* maxVertical = makeProgram();
    IShaderProgram* maxHorizontal = makeProgram();
    ITexture2D* texture = makeTexture(8, 6);
    ITexture2D* scratch = makeTexture(8, 6);
    IFramebufferObject* framebuffer = device->framebuffer()->createFramebufferObject();
    struct Case {
        int count;
        std::vector<IShaderProgram*> order;
    };
    const Case cases[] = {
        {0, {}},
        {-1, {}},
        {2,
         {minVertical, minHorizontal, minVertical, minHorizontal, maxVertical, maxHorizontal, maxVertical,
          maxHorizontal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        device->shader()->unbind();
        gl::Trace trace;
        engine::passes::runMinMaxIterations(
            engine::PassContext::of(*device, objectsOf(*engine).quad, framebuffer), c.count,
            {minVertical, minHorizontal}, {maxVertical, maxHorizontal}, texture, {0.125f, 1.0f / 6.0f},
            scratch);
        std::vector<std::string> expected;
        for (IShaderProgram* program : c.order)
            expected.push_back("UseProgram(" + std::to_string(nameOf(program)) + ")");
        EXPECT_EQ(trace.calls(gl::Fn::UseProgram), expected);
        EXPECT_EQ(trace.calls(gl::Fn::DrawArrays).size(), c.order.size());
    }
    // The textures get their own sampling back.
    EXPECT_EQ(texture->currentTemplate(), engine::linearClampTemplate());
    EXPECT_EQ(scratch->currentTemplate(), engine::linearClampTemplate());
    device->framebuffer()->destroyFramebufferObject(framebuffer);
}

// The steps program must store exactly what the single steps store one after the other: the
// flow fields (and the looks drawn along them) amplify a last-bit difference. Tensors with valid,
// invalid and partly valid texels, of magnitudes from below the smallest half to large, with
// zeros of either sign, on levels from one texel to larger than the steps reach.
TEST_F(PassRunners, HoleFillStepsInOnePassStoreWhatTheSingleStepsStore) {
    // On every driver the engine draws the steps programs on they must match. (The CTest entry
    // PassRunners.softpipe runs this case on softpipe, which stores half floats toward zero too
    // but whose single step rounds its mix otherwise: the engine must not draw them there.)
    const std::string renderer = capabilitiesOf(*device).renderer;
    if (const char* asked = std::getenv("QUILLORA_TEST_DRIVER");
        asked != nullptr && renderer.find(asked) == std::string::npos)
        GTEST_SKIP() << "Mesa gave " << renderer << " instead of " << asked
                     << ": the driver cannot start here";
    if (!engine::passes::holeFillStepsDrawnOn(capabilitiesOf(*device)))
        GTEST_SKIP()
            << "the engine draws the steps programs only where they compute as the single step does, "
            << "not on " << renderer;
    shaders::ProgramSlot singleSlot = nullptr;
    shaders::TensorHoleFillProgram* single = shaders::buildTensorHoleFillProgram(
        &singleSlot, 16, shaders::Precision::Medium, shaders::Precision::High);
    ASSERT_NE(singleSlot, nullptr);
    programs.push_back(singleSlot);
    single->modelViewProjection.set(engine::kQuadMatrix);
    std::vector<shaders::ProgramSlot> stepsSlots(shaders::kHoleFillStepsMaximum + 1, nullptr);
    for (int steps = 2; steps <= shaders::kHoleFillStepsMaximum; ++steps) {
        shaders::TensorHoleFillStepsProgram* program =
            shaders::buildTensorHoleFillStepsProgram(&stepsSlots[static_cast<std::size_t>(steps)], steps);
        ASSERT_NE(program, nullptr) << steps << " steps";
        programs.push_back(program);
        program->modelViewProjection.set(engine::kQuadMatrix);
    }
    IFramebufferObject* framebuffer = device->framebuffer()->createFramebufferObject();
    std::mt19937 random(29);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {2, 1}, {2, 3}, {3, 2}, {6, 6}, {12, 12}, {13, 7}, {24, 24}, {128, 127}};
    for (const auto& size : sizes) {
        const auto count = static_cast<std::size_t>(size.width * size.height);
        std::vector<std::uint16_t> halves(4 * count);
        for (std::size_t i = 0; i < count; ++i) {
            const float scale = std::pow(10.0f, -8.0f + 9.0f * unit(random));
            const float kind = unit(random);
            // Some texels hold zeros of either sign, the rest values of both signs in the last channel of
            // three.
            const float zero = kind < 0.1f ? 0.0f : 1.0f;
            const float sign = unit(random) < 0.5f ? -1.0f : 1.0f;
            halves[4 * i + 0] = shaders::halfFromFloat(zero * scale * unit(random));
            halves[4 * i + 1] = shaders::halfFromFloat(kind < 0.05f ? -0.0f : zero * scale * unit(random));
            halves[4 * i + 2] = shaders::halfFromFloat(sign * zero * scale * unit(random));
            halves[4 * i + 3] =
                shaders::halfFromFloat(kind < 0.4f ? 0.0f : (kind < 0.7f ? 1.0f : unit(random)));
        }
        // Texels whose first step tells apart the orders a mix may be computed in (after the cut to
        // a half): c0 = (b, b, b, t) with 4a above it and zeros to its left, right and below, so
        // that the average is a; the first pair parts a + t(b - a) from a(1 - t) + bt and from
        // fused forms, the second from (a + tb) - ta.
        const std::uint16_t planted[][3] = {{0x42d0, 0x152c, 0x3ba3}, {0x3c25, 0x2dbe, 0x3bf9}};
        for (int k = 0; k < 2; ++k) {
            const int x = 1 + 3 * k, y = 1;
            if (x + 1 >= size.width || y + 1 >= size.height) continue;
            const auto at = [&](int tx, int ty) { return 4 * static_cast<std::size_t>(ty * size.width + tx); };
            const std::uint16_t fourA = shaders::halfFromFloat(4.0f * shaders::floatFromHalf(planted[k][0]));
            for (int c = 0; c < 3; ++c) {
                halves[at(x, y) + c] = planted[k][1];
                halves[at(x, y + 1) + c] = fourA;
                halves[at(x - 1, y) + c] = halves[at(x + 1, y) + c] = halves[at(x, y - 1) + c] = 0;
            }
            halves[at(x, y) + 3] = planted[k][2];
        }
        auto makeFloatTexture = [&](const void* pixels) {
            ITexture2D* texture = device->texture()->createTexture2D(
                engine::nearestClampTemplate(), size.width, size.height, TextureFormat::RGBA16F,
                PixelFormat::RGBA, PixelType::HALF_FLOAT, 1, false, false, pixels);
            textures.push_back(texture);
            return texture;
        };
        ITexture2D* input = makeFloatTexture(halves.data());
        const engine::TexturePair pair{makeFloatTexture(nullptr), makeFloatTexture(nullptr)};
        auto drawInto = [&](ITexture2D* into, ITexture2D* from, IShaderProgram* program) {
            framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, into);
            device->framebuffer()->bind(framebuffer);
            device->setViewport(0, 0, size.width, size.height);
            device->texture()->bind(0, from);
            engine::drawQuad(*device, program, objectsOf(*engine).quad);
        };
        // The stored halves themselves, so that zeros of either sign and NaNs compare by their bits.
        auto readBack = [&](ITexture2D* texture) {
            std::vector<float> values(4 * count);
            framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, texture);
            device->framebuffer()->bind(framebuffer);
            EXPECT_TRUE(device->framebuffer()->readPixels(0, 0, size.width, size.height, PixelFormat::RGBA,
                                                          ReadPixelType::FLOAT, 4, values.data(),
                                                          values.size() * sizeof(float)));
            return values;
        };
        single->inverseTextureDimensions.set(
            {1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height)});
        for (int steps = 2; steps <= shaders::kHoleFillStepsMaximum; ++steps) {
            ITexture2D* from = input;
            for (int s = 0; s < steps; ++s) {
                ITexture2D* into = pair[static_cast<std::size_t>(s % 2)];
                drawInto(into, from, singleSlot);
                from = into;
            }
            const std::vector<float> expected = readBack(from);
            ITexture2D* other = from == pair[0] ? pair[1] : pair[0];
            drawInto(other, input, stepsSlots[static_cast<std::size_t>(steps)]);
            const std::vector<float> actual = readBack(other);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < expected.size(); ++i)
                if (std::memcmp(&expected[i], &actual[i], sizeof(float)) != 0) ++differing;
            EXPECT_EQ(differing, 0u) << size.width << "x" << size.height << ", " << steps << " steps";
        }
    }
    device->framebuffer()->destroyFramebufferObject(framebuffer);
}

// The draws of the tensor pyramid's hole fill over a level chain: a level of at most 128 texels a
// side takes its steps but one several in a pass (the most first) and then a single step, with the
// steps programs of its kind (which of its sides are powers of two), every larger level one step a
// pass. Counted from the GL trace, by the program in use at each draw and the target's sides.
TEST_F(PassRunners, TensorPyramidDrawsTheSmallLevelsHoleFillStepsSeveralInAPass) {
    engine::passes::StructureTensorPrograms p;
    p.tensor = makeProgram();
    p.mergingTensor = makeProgram();
    p.downsample = makeProgram();
    p.upwardMerge = makeProgram();
    p.holeFill = makeProgram();
    for (std::size_t kind = 0; kind < p.holeFillSteps.size(); ++kind) {
        p.holeFillSteps[kind] = makeProgram();
        p.holeFillRest[kind] = makeProgram();
    }
    p.verticalSmoothing = makeProgram();
    p.horizontalSmoothing = makeProgram();
    p.anisotropicSmoothing = makeProgram();
    struct Case {
        const char* name;
        int width, height, level, steps;
        bool everyLevel, stepsPrograms;
        std::size_t single, threes, rest, total;
    } cases[] = {
        // 768x512 from level 1 (384x256): levels 384x256 and 192x128 fill in single steps (2 x 5),
        // 96x64 to 2x1 in two passes of two steps and a single step (7 x 3); 1x1 is never filled.
        // Besides them the tensor, 9 reductions, 9 merges and the smoothing pair: 21 draws.
        {"768x512, 5 steps", 768, 512, 1, 5, true, true, 10 + 7, 14, 0, 21 + 31},
        {"768x512, 5 steps, no steps programs", 768, 512, 1, 5, true, false, 45, 0, 0, 21 + 45},
        {"768x512, 4 steps", 768, 512, 1, 4, true, true, 8 + 7, 7, 0, 21 + 22},
        {"768x512, 6 steps", 768, 512, 1, 6, true, true, 12 + 7, 7, 7, 21 + 33},
        {"768x512, 1 step", 768, 512, 1, 1, true, true, 9, 0, 0, 21 + 9},
        // 1024x1024 from level 1 (512x512): 128x128 to 2x2 are small.
        {"1024x1024, 5 steps", 1024, 1024, 1, 5, true, true, 10 + 7, 14, 0, 21 + 31},
        // Without the every-level flag only level 1 fills: 384x256, in single steps.
        {"768x512, 5 steps, level 1 only", 768, 512, 1, 5, false, true, 5, 0, 0, 21 + 5},
        // 4x3 from level 1 (2x2, then 1x1 twice): a small level fills in three passes.
        {"4x3, 5 steps, level 1 only", 4, 3, 1, 5, false, true, 1, 2, 0, 1 + 2 + 2 + 3 + 2},
        // 6x4 from level 1 (3x2): neither side a power of two on one side.
        {"6x4, 5 steps, level 1 only", 6, 4, 1, 5, false, true, 1, 2, 0, 1 + 2 + 2 + 3 + 2},
        // A level of 128 texels a side is small, one of 129 is not.
        {"256x6, 5 steps, level 1 only", 256, 6, 1, 5, false, true, 1, 2, 0, 1 + 7 + 7 + 3 + 2},
        {"258x6, 5 steps, level 1 only", 258, 6, 1, 5, false, true, 5, 0, 0, 1 + 8 + 8 + 5 + 2},
        // The coarsest level alone (1x1): no reduction or merge, its fill still drawn.
        {"1x1, 5 steps, coarsest level", 1, 1, 3, 5, false, true, 1, 2, 0, 1 + 3 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::LevelSizes sizes = engine::levelChain(c.width, c.height);
        std::vector<engine::TexturePair> pairs;
        std::vector<IFramebufferObject*> framebuffers;
        std::vector<CVector2<float>> inverses;
        for (std::size_t n = 0; n < sizes.widths.size(); ++n) {
            const int w = sizes.widths[n], h = sizes.heights[n];
            auto half = [&] {
                ITexture2D* texture = device->texture()->createTexture2D(
                    engine::linearClampTemplate(), w, h, TextureFormat::RGBA16F, PixelFormat::RGBA,
                    PixelType::HALF_FLOAT, 1, false, false, nullptr);
                textures.push_back(texture);
                return texture;
            };
            pairs.push_back({half(), half()});
            framebuffers.push_back(device->framebuffer()->createFramebufferObject());
            inverses.push_back({1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h)});
        }
        ITexture2D* input = pairs[0][0];
        ITexture2D* result = makeTexture(sizes.widths[static_cast<std::size_t>(c.level)],
                                         sizes.heights[static_cast<std::size_t>(c.level)]);
        engine::PassContext pass = engine::PassContext::of(*device, objectsOf(*engine).quad);
        pass.levelFramebuffers = framebuffers;
        pass.inverseLevelSizes = inverses;
        engine::passes::StructureTensorOptions options;
        options.level = c.level;
        options.holeFillCount = c.steps;
        options.everyLevel = c.everyLevel;
        engine::passes::StructureTensorPrograms programsUsed = p;
        if (!c.stepsPrograms) programsUsed.holeFillSteps = programsUsed.holeFillRest = {};
        gl::Trace trace;
        engine::passes::runStructureTensorPyramid(pass, programsUsed, options, input, pairs, result,
                                                  engine::kQuadMatrix);
        // Draws by the program in use, and the kinds of the targets the steps programs drew into.
        const auto useOf = [&](IShaderProgram* program) {
            return "UseProgram(" + std::to_string(nameOf(program)) + ")";
        };
        std::map<std::string, int> kindOfSteps;
        for (int kind = 0; kind < 4; ++kind) {
            kindOfSteps[useOf(p.holeFillSteps[static_cast<std::size_t>(kind)])] = kind;
            kindOfSteps[useOf(p.holeFillRest[static_cast<std::size_t>(kind)])] = kind;
        }
        std::map<std::string, std::size_t> draws;
        std::string current;
        int viewportKind = -1;
        for (const std::string& call : trace.calls()) {
            if (call.rfind("UseProgram(", 0) == 0) current = call;
            if (call.rfind("Viewport(", 0) == 0) {
                // Viewport(x, y, width, height)
                int sides[4] = {0, 0, 0, 0};
                const char* at = call.data() + call.find('(') + 1;
                const char* end = call.data() + call.size();
                for (int& side : sides) {
                    while (at < end && (*at == ' ' || *at == ',')) ++at;
                    at = std::from_chars(at, end, side).ptr;
                }
                viewportKind = engine::passes::levelKind(sides[2], sides[3]);
            }
            if (call.rfind("DrawArrays(", 0) == 0) {
                ++draws[current];
                if (const auto steps = kindOfSteps.find(current); steps != kindOfSteps.end()) {
                    EXPECT_EQ(steps->second, viewportKind) << "a steps program drawn on a level of another kind";
                }
            }
        }
        std::size_t most = 0, rest = 0;
        for (std::size_t kind = 0; kind < p.holeFillSteps.size(); ++kind) {
            most += draws[useOf(p.holeFillSteps[kind])];
            rest += draws[useOf(p.holeFillRest[kind])];
        }
        EXPECT_EQ(draws[useOf(p.holeFill)], c.single);
        EXPECT_EQ(most, c.threes);
        EXPECT_EQ(rest, c.rest);
        EXPECT_EQ(trace.calls(gl::Fn::DrawArrays).size(), c.total);
        for (IFramebufferObject* framebuffer : framebuffers)
            device->framebuffer()->destroyFramebufferObject(framebuffer);
    }
}

// The engine's quad covers every pass's target, so a pass over its whole target clears nothing;
// a pass whose program places the quad elsewhere keeps its clear.
TEST_F(PassRunners, PassesOverTheirWholeTargetLeaveOutTheClear) {
    ITexture2D* texture = makeTexture(8, 6);
    ITexture2D* scratch = makeTexture(8, 6);
    IFramebufferObject* framebuffer = device->framebuffer()->createFramebufferObject();
    const CMatrix4 inset = CMatrix4::scale(0.5f, 0.5f, 1.0f) * engine::kQuadMatrix;
    struct Case {
        const char* name;
        const CMatrix4* matrix;
        std::size_t clears;
    } cases[] = {{"the quad matrix", &engine::kQuadMatrix, 0}, {"an inset quad", &inset, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IShaderProgram* vertical = makeProgram();
        IShaderProgram* horizontal = makeProgram();
        for (IShaderProgram* program : {vertical, horizontal})
            program->setUniform("uModelViewProjectionMatrix", 1, false, c.matrix);
        gl::Trace trace;
        engine::runSeparablePassPair(engine::PassContext::of(*device, objectsOf(*engine).quad, framebuffer),
                                     {vertical, horizontal}, texture, {0.125f, 1.0f / 6.0f}, scratch);
        device->finish();
        EXPECT_EQ(trace.calls(gl::Fn::DrawArrays).size(), 2u);
        EXPECT_EQ(trace.calls(gl::Fn::Clear).size(), c.clears);
    }
    device->framebuffer()->destroyFramebufferObject(framebuffer);
}

}  // namespace
}  // namespace engine_test
