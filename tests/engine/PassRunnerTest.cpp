// The multi-pass runners: pass order and per-pass uniforms, read from the GL call trace.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/FullScreenPass.h"
#include "engine/PassRunners.h"
#include "engine/passes/DistanceFieldLines.h"
#include "engine/passes/Morphology.h"
#include "graphics/Shader.h"
#include "shaders/BuilderText.h"
#include "shaders/JumpFlood.h"
#include "shaders/ShaderText.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineTestPeer.h"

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
    const int passes = engine::passes::runJumpFloodSteps(engine::PassContext::of(*device, engineState(*engine).quad, framebuffer),
                                                 program, inverse, pair, 100.0f, writeIndex);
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
    EXPECT_EQ(engine::passes::runJumpFloodSteps(engine::PassContext::of(*device, engineState(*engine).quad, framebuffer), program,
                                        {0.125f, 0.25f}, pair, 1.0f, writeIndex),
              0);
    EXPECT_EQ(writeIndex, 1);
    // The dimensions reach the program at its next draw.
    gl::Trace trace;
    device->draw(program, engineState(*engine).quad, PrimitiveType::TRIANGLE_STRIP);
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
            engine::PassContext::of(*device, engineState(*engine).quad, framebuffer), c.count,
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
        engine::runSeparablePassPair(engine::PassContext::of(*device, engineState(*engine).quad, framebuffer),
                                     {vertical, horizontal}, texture, {0.125f, 1.0f / 6.0f}, scratch);
        device->finish();
        EXPECT_EQ(trace.calls(gl::Fn::DrawArrays).size(), 2u);
        EXPECT_EQ(trace.calls(gl::Fn::Clear).size(), c.clears);
    }
    device->framebuffer()->destroyFramebufferObject(framebuffer);
}

}  // namespace
}  // namespace engine_test
