/*
 * Paints a synthetic picture, puts looks and animations on an adjustment target, draws frames and
 * measures the results. A check sets the target up first, gives its engine a picture, then calls
 * renderFrame and passes the image on to the measuring functions. renderFrame reports GL errors
 * and unlinked programs as test failures itself, while the measuring functions only return numbers
 * for the caller to judge. Names of missing uniforms gather in one set shared by the whole
 * process.
 */
#include "tests/styles/support/RenderCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "engine/FrameProfile.h"
#include "graphics/Graphics.h"
#include "graphics/Shader.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "platform/gl/GL.h"
#include "tests/engine/support/EngineRecordAccess.h"

using engine::MoxelGraphicsController;

namespace styles_test {

namespace {

// The handler is a free function with no state of its own, so the names live in this static; the
// set keeps each name once, in sorted order.
std::set<std::string>& missingUniformNames() {
    static std::set<std::string> names;
    return names;
}

void recordMissingUniform(const std::string& name) {
    missingUniformNames().insert(name);
}

// Clamps before the cast, which is undefined for a float outside the byte's range, and drops the
// fraction: the face's red, 225 - 40 * fy, reaches 261 at fy = -0.9 and is stored as 255.
std::uint8_t byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

// The set of names is shared, so making a second object empties what the first has gathered;
// nested objects must end in reverse order for the right handler to come back.
MissingUniforms::MissingUniforms() : previous_(HM::Graphics::setMissingUniformHandler(recordMissingUniform)) {
    missingUniformNames().clear();
}

MissingUniforms::~MissingUniforms() {
    HM::Graphics::setMissingUniformHandler(previous_);
}

std::string MissingUniforms::names() const {
    std::string text;
    for (const std::string& name : missingUniformNames()) text += (text.empty() ? "" : " ") + name;
    return text;
}

Picture makePicture(int width, int height) {
    Picture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height) * 4)};
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / w;
            const float v = (static_cast<float>(y) + 0.5f) / h;
            // Sky above, ground below, lit from the left.
            float r = v < 0.55f ? 90 + 60 * v : 120 - 50 * u;
            float g = v < 0.55f ? 140 + 60 * v : 100 + 30 * v;
            float b = v < 0.55f ? 230 - 40 * u : 60 + 20 * u;
            // A sun-like disc at the top right.
            if (std::hypot(u - 0.8f, v - 0.2f) < 0.12f) r = 250, g = 220, b = 90;
            // Stripes of widths 1, 2 and 3 pixels along the bottom.
            if (v > 0.8f && u < 0.45f) {
                // The divisor, and with it the stripe's width, grows by one every ten pixels: x =
                // 10 and 11 give 5, a dark stripe, x = 12 and 13 give 6, a light one.
                const int stripe = (x / (1 + x / 10)) % 2;
                r = g = b = stripe ? 30.0f : 220.0f;
            }
            // A face: a skin-coloured ellipse with dark eyes and a mouth.
            const float fx = (u - 0.35f) / 0.16f;
            const float fy = (v - 0.42f) / 0.28f;
            // fx and fy count from the face's centre in half-axes, which makes the ellipse a unit
            // circle: at 96 x 64 its centre is near (33.6, 26.9) and its half-axes are about 15.4
            // and 17.9 pixels.
            if (fx * fx + fy * fy < 1.0f) {
                r = 225 - 40 * fy, g = 180 - 30 * fy, b = 150 - 20 * fy;
                const bool eye =
                    std::hypot(fx - 0.38f, fy + 0.25f) < 0.16f || std::hypot(fx + 0.38f, fy + 0.25f) < 0.16f;
                const bool mouth = std::abs(fy - 0.45f) < 0.08f && std::abs(fx) < 0.4f;
                if (eye) r = g = b = 25;
                if (mouth) r = 150, g = 40, b = 50;
            }
            std::uint8_t* p = &picture.rgba[static_cast<std::size_t>((y * width + x) * 4)];
            p[0] = byte(r);
            p[1] = byte(g);
            p[2] = byte(b);
            p[3] = 255;
        }
    }
    return picture;
}

void applyAnimation(parameters::AdjustmentTarget& target, const std::string& title) {
    for (const parameters::AdjustmentAnimation& animation :
         parameters::AdjustmentAnimationController::shared().animations()) {
        if (animation.title != title) continue;
        for (const parameters::AdjustmentAnimation::Setting& setting : animation.settings()) {
            if (setting.isNumber) {
                target.setAdjustment(setting.key, setting.number);
            } else {
                target.setAdjustmentWithDescription(setting.key, setting.text);
            }
        }
        return;
    }
    // Reached only when no title matched; the test is marked failed but runs on.
    ADD_FAILURE() << "no animation is called " << title;
}

void applyLook(parameters::AdjustmentTarget& target, const styles::StylePreset& look) {
    static const parameters::AdjustmentNameSet excluded =
        parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    target.setAdjustments(look.dictionary(), &excluded, false);
}

bool setPicture(MoxelGraphicsController& engine, const Picture& picture) {
    return engine.setInputPixels(
        InputFrame::whole(MediaTime{0, 60, true}, picture.width, picture.height, 2, picture.rgba.data()));
}

std::optional<RenderedImage> renderFrame(MoxelGraphicsController& engine, int frame) {
    engine.setSquiggleFrameNumber(frame);
    std::optional<RenderedImage> rendered = engine.drawCurrentImageToImage();
    HM::Graphics::IDevice* device = HM::Graphics::currentDevice();
    EXPECT_NE(device, nullptr);
    if (device != nullptr) {
        EXPECT_FALSE(device->checkError()) << "GL error in frame " << frame;
    }
    // GetError clears one error flag per call and several may be set, so it is asked again after
    // the device's own check.
    EXPECT_EQ(gl::GetError(), static_cast<unsigned>(GL_NO_ERROR)) << "a second GL error in frame " << frame;
    // A program whose text does not compile still fills its entry; its pass would draw nothing.
    for (const ProgramLabel& label : programsOf(engine).programCache.labels()) {
        // The cast gives null for an absent program and for one of another type alike, so the
        // expectation below covers both.
        auto* program =
            dynamic_cast<HM::Graphics::CShaderProgram*>(programsOf(engine).programCache.program(label));
        EXPECT_TRUE(program != nullptr && program->glName() != 0)
            << "program " << engine::profile::entryName(label) << " is not linked";
    }
    return rendered;
}

// Compares only the area both pictures cover, so a difference in size is not counted and an empty
// overlap gives 0.
int differingPixels(const RenderedImage& rendered, const Picture& picture, int tolerance) {
    int count = 0;
    for (int y = 0; y < std::min(rendered.height, picture.height); ++y) {
        for (int x = 0; x < std::min(rendered.width, picture.width); ++x) {
            const std::uint8_t* a =
                &rendered.pixels[y * rendered.bytesPerRow + static_cast<std::size_t>(x) * 4];
            const std::uint8_t* b = &picture.rgba[static_cast<std::size_t>((y * picture.width + x) * 4)];
            // The rendered bytes run B, G, R and the picture's R, G, B, hence the crossed indices.
            // A difference equal to the tolerance still passes, and alpha is ignored.
            if (std::abs(a[2] - b[0]) > tolerance || std::abs(a[1] - b[1]) > tolerance ||
                std::abs(a[0] - b[2]) > tolerance)
                ++count;
        }
    }
    return count;
}

int differingPixels(const RenderedImage& a, const RenderedImage& b, int tolerance) {
    int count = 0;
    for (int y = 0; y < std::min(a.height, b.height); ++y) {
        for (int x = 0; x < std::min(a.width, b.width); ++x) {
            const std::uint8_t* p = &a.pixels[y * a.bytesPerRow + static_cast<std::size_t>(x) * 4];
            const std::uint8_t* q = &b.pixels[y * b.bytesPerRow + static_cast<std::size_t>(x) * 4];
            if (std::abs(p[0] - q[0]) > tolerance || std::abs(p[1] - q[1]) > tolerance ||
                std::abs(p[2] - q[2]) > tolerance)
                ++count;
        }
    }
    return count;
}

// Averages a 3 x 3 block in each corner and returns the widest gap between corners in one channel:
// blue averages of 200, 200, 190 and 205 give 15 if green and red vary less.
int cornerSpread(const RenderedImage& image) {
    const int w = image.width, h = image.height;
    // A smaller image has no room for a block, and w - 3 or h - 3 would be negative.
    if (w < 3 || h < 3) return 0;
    int lowest[3] = {255, 255, 255}, highest[3] = {0, 0, 0};
    for (const auto& [x0, y0] : {std::pair{0, 0}, std::pair{w - 3, 0}, std::pair{0, h - 3}, std::pair{w - 3, h - 3}}) {
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int y = y0; y < y0 + 3; ++y)
                for (int x = x0; x < x0 + 3; ++x)
                    sum += image.pixels[static_cast<std::size_t>(y) * image.bytesPerRow + 4 * static_cast<std::size_t>(x) + c];
            lowest[c] = std::min(lowest[c], sum / 9);
            highest[c] = std::max(highest[c], sum / 9);
        }
    }
    return std::max({highest[0] - lowest[0], highest[1] - lowest[1], highest[2] - lowest[2]});
}

}  // namespace styles_test
