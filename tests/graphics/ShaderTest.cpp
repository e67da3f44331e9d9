/*
 * Tests what a shader program sends to GL as it is linked, given uniform values, drawn with and
 * deleted. Setters write to memory and the next device draw uploads the values that differ, so the
 * tests set, draw, and then read call counters or a trace. The counters add up until they are
 * reset, which is why a reset stands between the preparation and the step being measured. The
 * fixture supplies one linked program that has already been drawn with; tests of failure, deletion
 * and deferred linking create further programs and delete them themselves.
 */
#include "graphics/Shader.h"
#include "tests/graphics/support/GraphicsFixture.h"

#include <functional>
#include <limits>

namespace {

using namespace HM::Graphics;
using graphics_test::DeviceFixture;
using graphics_test::kQuadVertexShader;

// Every uniform kind, all active.
const char* const kUniformsFragment = R"(#version 300 es
precision highp float;
uniform sampler2D uTexture;
uniform float uEdge;
uniform vec2 uOffset;
uniform vec3 uColor;
uniform vec4 uTint;
uniform mat3 uColorMatrix;
uniform mat4 uMatrix;
in vec2 vTexCoord;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTexture, vTexCoord + uOffset) * uTint;
    fragColor = uMatrix * vec4(uColorMatrix * (c.rgb + uColor), c.a + uEdge);
}
)";

class ShaderTest : public DeviceFixture {
protected:
    // The base SetUp comes first because the lines after it use the device. The closing draw puts
    // the program in use and sends whatever linking left pending, so that later counts hold only
    // what a test itself changes.
    void SetUp() override {
        DeviceFixture::SetUp();
        bindTarget(1, 1);
        program = makeProgram(kUniformsFragment);
        quad = makeQuad();
        device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
    }
    // Sums the counters for the kinds declared in kUniformsFragment, so a zero shows that no
    // setter uploaded early, whichever kind it was for.
    std::uint64_t uniformCalls() const {
        std::uint64_t n = 0;
        for (gl::Fn fn : {gl::Fn::Uniform1f, gl::Fn::Uniform2f, gl::Fn::Uniform3f, gl::Fn::Uniform4f,
                          gl::Fn::Uniform1i, gl::Fn::UniformMatrix3fv, gl::Fn::UniformMatrix4fv})
            n += gl::callCount(fn);
        return n;
    }
    // Both pointers come from the fixture's make functions in SetUp and are not deleted by this
    // class.
    IShaderProgram* program = nullptr;
    IVertexArrayObject* quad = nullptr;
};

// Uniform calls at two draws: `first` sets values before draw 1, `second` before draw 2.
TEST_F(ShaderTest, UniformsUploadOnlyChangedValuesAtTheDraw) {
    // NaN compares unequal even to itself, so a comparison by value finds a change each time it is
    // set, and the second draw uploads it again.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CMatrix4 identity = CMatrix4::identity();
    const CMatrix4 doubled = CMatrix4::scale(2, 2, 2);
    using Set = std::function<void(IShaderProgram&)>;
    struct Case {
        const char* name;
        Set first;
        gl::Fn fn;
        // Both counts are for fn alone, and each starts from zero because the counters are reset
        // between the two draws.
        std::uint64_t atFirstDraw;
        Set second;
        std::uint64_t atSecondDraw;
    };
    // The transpose flag is part of the stored matrix value: `doubled` with false and then with
    // true gives one upload at each draw, although the numbers are the same and a diagonal matrix
    // equals its transpose.
    const Case cases[] = {
        {"set then back before the draw",
         [](IShaderProgram& p) {
             // The comparison is with the value last uploaded, not the one last set: GL holds 0,
             // the setters go 0.5 then 0, and the draw has nothing to send.
             p.setUniform1f("uEdge", 0.5f);
             p.setUniform1f("uEdge", 0.0f);
         },
         gl::Fn::Uniform1f, 0, [](IShaderProgram&) {}, 0},
        {"same value again", [](IShaderProgram& p) { p.setUniform1f("uEdge", 0.25f); }, gl::Fn::Uniform1f, 1,
         [](IShaderProgram& p) { p.setUniform1f("uEdge", 0.25f); }, 0},
        {"sampler twice",
         [](IShaderProgram& p) {
             // Unit 0 was uploaded before the case, so unit 1 is a change, but setting it twice
             // before one draw still costs a single Uniform1i.
             p.setUniformSampler("uTexture", 1);
             p.setUniformSampler("uTexture", 1);
         },
         gl::Fn::Uniform1i, 1, [](IShaderProgram&) {}, 0},
        {"NaN is always a change", [&](IShaderProgram& p) { p.setUniform1f("uEdge", nan); },
         gl::Fn::Uniform1f, 1, [&](IShaderProgram& p) { p.setUniform1f("uEdge", nan); }, 1},
        {"zero vector is what GL has", [](IShaderProgram& p) { p.setUniform2f("uOffset", CVector2<float>(0, 0)); },
         gl::Fn::Uniform2f, 0, [](IShaderProgram& p) { p.setUniform2f("uOffset", CVector2<float>(0, 0)); }, 0},
        {"vectors", [](IShaderProgram& p) { p.setUniform2f("uOffset", CVector2<float>(0.5f, 0)); },
         gl::Fn::Uniform2f, 1, [](IShaderProgram& p) { p.setUniform2f("uOffset", CVector2<float>(0.5f, 0)); },
         0},
        {"transpose flag change", [&](IShaderProgram& p) { p.setUniform("uMatrix", 1, false, &doubled); },
         gl::Fn::UniformMatrix4fv, 1, [&](IShaderProgram& p) { p.setUniform("uMatrix", 1, true, &doubled); },
         1},
        {"same matrix again",
         [&](IShaderProgram& p) { p.setUniform("uMatrix", 1, false, &doubled); },
         gl::Fn::UniformMatrix4fv, 1,
         [&](IShaderProgram& p) { p.setUniform("uMatrix", 1, false, &doubled); }, 0},
        {"unknown name or kind",
         [](IShaderProgram& p) {
             // The program has no uMissing, and uEdge is a float, so neither the vector nor the
             // sampler setter fits it. The stored uEdge stays 0 and the draw sends no Uniform1f.
             p.setUniform1f("uMissing", 1.0f);
             p.setUniform2f("uEdge", CVector2<float>(1, 1));
             p.setUniformSampler("uEdge", 3);
         },
         gl::Fn::Uniform1f, 0, [](IShaderProgram&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start each case from uploaded zeros and non-transposed identity.
        program->setUniform1f("uEdge", 0);
        program->setUniformSampler("uTexture", 0);
        program->setUniform2f("uOffset", CVector2<float>(0, 0));
        program->setUniform("uMatrix", 1, false, &identity);
        // This draw uploads the starting values before the counters are reset. Without it,
        // leftovers from the previous case, such as the NaN in uEdge, would be counted in this
        // one.
        device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);

        gl::resetCallCounts();
        c.first(*program);
        EXPECT_EQ(uniformCalls(), 0u) << "setters only touch memory";
        device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
        EXPECT_EQ(gl::callCount(c.fn), c.atFirstDraw);
        // Without this reset the second count would include the first draw's uploads, and a
        // repeated value would show 1 instead of 0.
        gl::resetCallCounts();
        c.second(*program);
        device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
        EXPECT_EQ(gl::callCount(c.fn), c.atSecondDraw);
    }
}

TEST_F(ShaderTest, SetUniformsAreUploadedInLocationOrderAndReachTheShader) {
    const CMatrix4 identity = CMatrix4::identity();
    // The three are set in the reverse of their order in the shader text. On a driver that numbers
    // uniforms as declared, uploading in the order of setting would give falling locations and
    // fail the sort check.
    program->setUniform("uMatrix", 1, false, &identity);
    program->setUniform2f("uOffset", CVector2<float>(0.5f, 0));
    program->setUniform1f("uEdge", 0.75f);
    // dirtyCount is reached through the concrete class. The cast is unchecked, so it relies on the
    // fixture's program really being a CShaderProgram.
    auto* p = static_cast<CShaderProgram*>(program);
    EXPECT_EQ(p->dirtyCount(), 3u);
    gl::Trace trace;
    device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
    EXPECT_EQ(p->dirtyCount(), 0u);
    std::vector<int> locations;
    for (const std::string& call : trace.calls()) {
        // rfind with position 0 matches only at the start of the text, so it keeps both Uniform1f
        // and UniformMatrix4fv calls but passes over names that merely contain the word.
        if (call.rfind("Uniform", 0) != 0) continue;
        // The location is the first argument, and stoi stops at the comma after it: "Uniform2f(4,
        // 0.5, 0)" would give 4.
        locations.push_back(std::stoi(call.substr(call.find('(') + 1)));
    }
    ASSERT_EQ(locations.size(), 3u);
    EXPECT_TRUE(std::is_sorted(locations.begin(), locations.end()));
}

TEST_F(ShaderTest, LinkingTwiceOrWithoutTextCompilesNothing) {
    gl::resetCallCounts();
    // The program was linked in SetUp, so a second link reports success and keeps what is there
    // instead of compiling again.
    EXPECT_TRUE(program->link(kQuadVertexShader, kUniformsFragment, {CVertexAttribute(0, "vaPosition")}));
    EXPECT_EQ(gl::callCount(gl::Fn::CompileShader), 0u);
    IShaderProgram* empty = device->shader()->createProgram();
    EXPECT_FALSE(empty->link(kQuadVertexShader, std::string(), {CVertexAttribute(0, "vaPosition")}));
    EXPECT_EQ(gl::callCount(gl::Fn::CompileShader), 0u);
    // The stream overload is tried on the program that has just refused to link, which shows that
    // a refusal for lack of text does not spoil the object for a later link.
    std::ostringstream vertex, fragment;
    vertex << kQuadVertexShader;
    fragment << graphics_test::kCopyFragmentShader;
    EXPECT_TRUE(empty->link(vertex, fragment, {CVertexAttribute(0, "vaPosition")}));
    device->shader()->deleteProgram(empty);
}

TEST_F(ShaderTest, FailedProgramNeverDrawsWithThePreviousOne) {
    struct Case {
        const char* name;
        const char* fragment;
    } cases[] = {
        {"compile error",
         "#version 300 es\nprecision highp float;\nout vec4 c;\nvoid main() { c = vec4(oops); }\n"},
        {"link error",
         "#version 300 es\nprecision highp float;\nin vec3 vMissing;\nout vec4 c;\nvoid main() { c = "
         "vec4(vMissing, "
         "1.0); }\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IShaderProgram* broken = device->shader()->createProgram();
        EXPECT_FALSE(broken->link(kQuadVertexShader, c.fragment, {CVertexAttribute(0, "vaPosition")}));
        EXPECT_FALSE(broken->infoLog().empty());
        device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);  // a good program is in use
        gl::resetCallCounts();
        // Drawing twice, and once more by range, checks that the failure is remembered and that no
        // entry point falls back to the good program still current in GL.
        device->draw(broken, quad, PrimitiveType::TRIANGLE_STRIP);
        device->draw(broken, quad, PrimitiveType::TRIANGLE_STRIP);
        device->drawRange(broken, quad, PrimitiveType::TRIANGLE_STRIP, 0, 4);
        EXPECT_EQ(gl::callCount(gl::Fn::DrawArrays), 0u);
        EXPECT_EQ(gl::callCount(gl::Fn::UseProgram), 0u);
        // The good program draws again afterwards.
        device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
        // One call is expected although GL never left the good program: the attempt to draw with
        // the broken one makes the device drop its record of the current program, so it has to be
        // put in use again.
        EXPECT_EQ(gl::callCount(gl::Fn::UseProgram), 1u);
        EXPECT_EQ(gl::callCount(gl::Fn::DrawArrays), 1u);
        device->shader()->deleteProgram(broken);
    }
}

TEST_F(ShaderTest, DeletingTheProgramInUseStopsUsingItFirst) {
    IShaderProgram* other = device->shader()->createProgram();
    ASSERT_TRUE(other->link(kQuadVertexShader, graphics_test::kCopyFragmentShader,
                            {CVertexAttribute(0, "vaPosition")}));
    device->draw(other, quad, PrimitiveType::TRIANGLE_STRIP);
    gl::Trace trace;
    // GL only marks a program for deletion while it is current, so the manager first puts program
    // 0 in use. The trace must therefore start with UseProgram(0) and end with the deletion.
    device->shader()->deleteProgram(other);
    std::vector<std::string> calls = trace.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "UseProgram(0)");
    EXPECT_EQ(calls.back().rfind("DeleteProgram(", 0), 0u);
    gl::resetCallCounts();
    device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
    EXPECT_EQ(gl::callCount(gl::Fn::UseProgram), 1u);
}

// The handler installed below captures nothing, so the names it receives are gathered in this
// static vector. It outlives a test and has to be cleared before use.
std::vector<std::string>& missingUniforms() {
    static std::vector<std::string> names;
    return names;
}

// A misspelt name or a wrong type reaches the missing-uniform handler; a uniform the text declares
// but never reads (dropped by the compiler) and a program that never linked do not.
TEST_F(ShaderTest, SettingAUniformTheProgramLacksIsReported) {
    const char* const fragment = R"(#version 300 es
precision highp float;
uniform float uUsed;
uniform vec2 uNeverRead;
uniform float uWeights[3];
out vec4 fragColor;
void main() {
    fragColor = vec4(uUsed);
}
)";
    IShaderProgram* partial = makeProgram(fragment);
    ASSERT_NE(partial, nullptr);
    missingUniforms().clear();
    // The handler is installed after the last ASSERT, so an early return cannot leave it in place.
    // The previous one is put back before the result is compared.
    const MissingUniformHandler previous =
        setMissingUniformHandler([](const std::string& name) { missingUniforms().push_back(name); });
    partial->setUniform1f("uUsed", 1.0f);
    partial->setUniform2f("uNeverRead", {1.0f, 2.0f});
    // The array is declared as uWeights[3] and never read. Its bare name must still be recognised
    // as declared, so no report is expected.
    partial->setUniform1f("uWeights", 1.0f);
    partial->setUniform1f("uUsd", 1.0f);           // misspelt
    partial->setUniform2f("uUsed", {1.0f, 1.0f});  // wrong type
    program->setUniform1f("uOffset", 1.0f);        // wrong type on the other program
    // This program was never given any text, so there is nothing to check a name against and the
    // setter stays silent.
    CShaderProgram unlinked;
    unlinked.setUniform1f("uAnything", 1.0f);
    setMissingUniformHandler(previous);
    // The comparison covers order and number: one report for each wrong call. "uUsed" is there
    // because of the vector setter, not the earlier float setter, which fits.
    EXPECT_EQ(missingUniforms(), (std::vector<std::string>{"uUsd", "uUsed", "uOffset"}));
}

// With linking deferred, a program compiles at its first draw (or when asked for its GL name), takes
// the uniform values set meanwhile, and a broken one still fails and draws nothing.
TEST_F(ShaderTest, DeferredLinkCompilesAtFirstUseWithTheValuesSetMeanwhile) {
    const char* const tinted = R"(#version 300 es
precision highp float;
uniform vec2 uTint;
uniform float uBlue;
uniform mat4 uMatrix;
out vec4 fragColor;
void main() {
    fragColor = uMatrix * vec4(uTint, uBlue, 1.0);
}
)";
    // Deferral is decided when link is called: the old setting is restored right after the two
    // links, and both programs still wait until their first use.
    const bool previous = setProgramLinkingDeferred(true);
    gl::resetCallCounts();
    IShaderProgram* deferred = device->shader()->createProgram();
    IShaderProgram* broken = device->shader()->createProgram();
    EXPECT_TRUE(deferred->link(kQuadVertexShader, tinted, {CVertexAttribute(0, "vaPosition")}));
    // A deferred link has compiled nothing yet, so even this broken text is accepted with true,
    // and the error appears only once the program is needed.
    EXPECT_TRUE(broken->link(kQuadVertexShader, "#version 300 es\nvoid main() { oops; }\n",
                             {CVertexAttribute(0, "vaPosition")}));
    setProgramLinkingDeferred(previous);
    const CMatrix4 half = CMatrix4::scale(0.5f, 1.0f, 1.0f);
    deferred->setUniform2f("uTint", CVector2<float>(0.2f, 0.6f));
    deferred->setUniform1f("uBlue", 1.0f);
    deferred->setUniform2f("uTint", CVector2<float>(1.0f, 0.6f));  // the last value counts
    deferred->setUniform1f("uBlue", 0.2f);
    deferred->setUniform("uMatrix", 1, false, &half);
    EXPECT_EQ(gl::callCount(gl::Fn::CompileShader), 0u);

    device->draw(deferred, quad, PrimitiveType::TRIANGLE_STRIP);
    // Two compilations are one vertex and one fragment shader, both for `deferred`; the broken
    // program is still waiting.
    EXPECT_EQ(gl::callCount(gl::Fn::CompileShader), 2u);
    EXPECT_EQ(gl::callCount(gl::Fn::DrawArrays), 1u);
    std::uint8_t pixel[4] = {};
    gl::ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // The values set last are (1.0, 0.6) and 0.2, and the matrix halves x, giving 0.5, 0.6 and
    // 0.2. Times 255 that is 127.5, 153 and 51, with a tolerance of 1 for rounding.
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_NEAR(pixel[1], 153, 1);
    EXPECT_NEAR(pixel[2], 51, 1);

    // Asking for the GL name forces the pending link. It fails, so the name is 0 and the log is
    // filled without a draw.
    EXPECT_EQ(static_cast<CShaderProgram*>(broken)->glName(), 0u);
    EXPECT_FALSE(broken->infoLog().empty());
    device->draw(broken, quad, PrimitiveType::TRIANGLE_STRIP);
    EXPECT_EQ(gl::callCount(gl::Fn::DrawArrays), 1u);
    device->shader()->deleteProgram(deferred);
    device->shader()->deleteProgram(broken);
}

TEST_F(ShaderTest, LimitsAreQueried) {
    EXPECT_GE(device->shader()->maxVaryingComponents(), 60);
    EXPECT_TRUE(device->shader()->supportsHighFloat());
    // A 32-bit float reaches about 3.4e38 and a 16-bit one only 65504, so this bound tells full
    // precision from half.
    EXPECT_GE(device->shader()->highFloatMaximum(), 1e38f);
}

}  // namespace
