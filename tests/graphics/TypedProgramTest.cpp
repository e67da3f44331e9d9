#include "graphics/TypedProgram.h"
#include "tests/graphics/support/GraphicsFixture.h"

#include <array>
#include <memory>
#include <string>

namespace {

using namespace HM::Graphics;
using graphics_test::DeviceFixture;

const char* const kVertex = R"(#version 300 es
uniform mat4 uModelViewProjectionMatrix;
in vec2 vaPosition;
out vec2 vTexCoord;
void main() {
    vTexCoord = vaPosition * 0.5 + 0.5;
    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 0.0, 1.0);
}
)";

// Reads a tint, a scale and a texture; declares uNeverRead without reading it.
const char* const kFragment = R"(#version 300 es
precision highp float;
uniform sampler2D img1;
uniform vec4 uTint;
uniform float uScale;
uniform vec2 uNeverRead;
in vec2 vTexCoord;
out vec4 fragColor;
void main() {
    fragColor = texture(img1, vTexCoord) * uTint * uScale;
}
)";

class TintProgram final : public CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Uniform4f tint{*this, "uTint"};
    Uniform1f scale{*this, "uScale"};
    Uniform2f neverRead{*this, "uNeverRead"};
    Sampler image{*this, "img1", 1};
};

// A type whose members do not match the text: one misspelt, one of another type.
class MismatchedProgram final : public CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Uniform4f tint{*this, "uTint"};
    Uniform1f misspelt{*this, "uScal"};
    Uniform3f wrongType{*this, "uScale"};
};

class TypedProgramTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        bindTarget(1, 1);
        quad = makeQuad();
        const std::uint8_t white[4] = {255, 255, 255, 255};
        textures.push_back(makeTexture(1, 1, white));
        device->texture()->bind(1, textures.back());
    }
    // A program of the type P, deleted through the shader manager (which forgets it when current).
    template <class P>
    std::shared_ptr<P> made(bool deferred) {
        const bool previous = setProgramLinkingDeferred(deferred);
        std::shared_ptr<P> program(new P(device->shader()->targetReadsByCopy()),
                                   [this](P* p) { device->shader()->deleteProgram(p); });
        linkResult = program->link(kVertex, kFragment, {CVertexAttribute(0, "vaPosition")});
        setProgramLinkingDeferred(previous);
        return program;
    }
    std::array<std::uint8_t, 4> drawn(CShaderProgram* program) {
        device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
        std::array<std::uint8_t, 4> pixel{};
        gl::ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }
    IVertexArrayObject* quad = nullptr;
    std::vector<ITexture2D*> textures;
    bool linkResult = false;
};

// A member the text lacks, or has with another type, fails the link (at once or at the deferred
// link) and names the uniform; nothing is drawn with the program. A declared uniform the compiler
// dropped is no error and setting it does nothing.
TEST_F(TypedProgramTest, AMemberTheTextLacksFailsTheLink) {
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred link" : "immediate link");
        auto good = made<TintProgram>(deferred);
        EXPECT_TRUE(linkResult);
        EXPECT_TRUE(good->resolve());
        EXPECT_TRUE(good->tint.found());
        EXPECT_TRUE(good->image.found());
        EXPECT_FALSE(good->neverRead.found());
        const std::size_t dirty = good->dirtyCount();
        good->neverRead.set({1.0f, 2.0f});
        EXPECT_EQ(good->dirtyCount(), dirty);

        auto bad = made<MismatchedProgram>(deferred);
        EXPECT_EQ(linkResult, deferred);  // a deferred link reports at first use
        EXPECT_FALSE(bad->resolve());
        EXPECT_EQ(bad->glName(), 0u);
        EXPECT_NE(bad->infoLog().find("no uniform float uScal "), std::string::npos) << bad->infoLog();
        EXPECT_NE(bad->infoLog().find("no uniform vec3 uScale "), std::string::npos) << bad->infoLog();
        EXPECT_EQ(bad->infoLog().find("uTint"), std::string::npos);
        gl::resetCallCounts();
        bad->tint.set({1.0f, 1.0f, 1.0f, 1.0f});
        device->draw(bad.get(), quad, PrimitiveType::TRIANGLE_STRIP);
        EXPECT_EQ(gl::callCount(gl::Fn::DrawArrays), 0u);
    }
}

// Members set before a deferred link, after it, or set by name give the same uploads and the same
// picture; a value equal to the uploaded one is not uploaded again.
TEST_F(TypedProgramTest, TypedSettingUploadsAsByName) {
    const CMatrix4 identity = CMatrix4::identity();
    struct Case {
        const char* name;
        bool deferred;
        bool byName;
    };
    const Case cases[] = {
        {"members before a deferred link", true, false},
        {"members after an immediate link", false, false},
        {"by name after an immediate link", false, true},
        {"by name before a deferred link", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto program = made<TintProgram>(c.deferred);
        ASSERT_TRUE(linkResult);
        if (c.byName) {
            program->setUniform("uModelViewProjectionMatrix", 1, false, &identity);
            program->tint.set({1.0f, 0.5f, 0.25f, 1.0f});  // (no vector of four is set by name)
            program->setUniform1f("uScale", 0.8f);
            program->setUniformSampler("img1", 1);
        } else {
            program->modelViewProjection.set(identity);
            program->tint.set({1.0f, 0.5f, 0.25f, 1.0f});
            program->scale.set(0.8f);
        }
        EXPECT_EQ(program->linkPending(), c.deferred);
        gl::resetCallCounts();
        const std::array<std::uint8_t, 4> pixel = drawn(program.get());
        EXPECT_EQ(gl::callCount(gl::Fn::Uniform4f), 1u);
        EXPECT_EQ(gl::callCount(gl::Fn::Uniform1f), 1u);
        EXPECT_EQ(gl::callCount(gl::Fn::Uniform1i), 1u);
        EXPECT_EQ(gl::callCount(gl::Fn::UniformMatrix4fv), 1u);
        EXPECT_NEAR(pixel[0], 204, 1);
        EXPECT_NEAR(pixel[1], 102, 1);
        EXPECT_NEAR(pixel[2], 51, 1);

        // Again with the same values, then with one changed: only the change is uploaded.
        gl::resetCallCounts();
        program->tint.set({1.0f, 0.5f, 0.25f, 1.0f});
        program->scale.set(0.4f);
        program->scale.set(0.8f);
        program->modelViewProjection.set(identity);
        drawn(program.get());
        EXPECT_EQ(gl::callCount(gl::Fn::Uniform4f) + gl::callCount(gl::Fn::Uniform1f) +
                      gl::callCount(gl::Fn::UniformMatrix4fv),
                  0u);
        program->tint.set({0.5f, 0.5f, 0.25f, 1.0f});
        const std::array<std::uint8_t, 4> changed = drawn(program.get());
        EXPECT_EQ(gl::callCount(gl::Fn::Uniform4f), 1u);
        EXPECT_NEAR(changed[0], 102, 1);
    }
}

}  // namespace
