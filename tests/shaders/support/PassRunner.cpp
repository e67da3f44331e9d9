#include "tests/shaders/support/PassRunner.h"

namespace shaders_test {

using namespace HM::Graphics;

void PassFixture::SetUp() {
    runner_ = std::make_unique<ProgramRunner>();
    ASSERT_TRUE(runner_->ready()) << "no graphics device";
}

void PassFixture::TearDown() { runner_.reset(); }

std::vector<float> PassFixture::run(IShaderProgram* program, const std::vector<ITexture2D*>& inputs, int width,
                                    int height, ITexture2D* target) {
    const bool keep = target != nullptr;
    if (!target) target = floatTexture(width, height, {}, true);
    return runner_->drawFloat(program, inputs, target, keep);
}

std::vector<float> greyPixels(const std::vector<float>& values) {
    std::vector<float> rgba;
    rgba.reserve(values.size() * 4);
    for (float v : values) rgba.insert(rgba.end(), {v, v, v, v});
    return rgba;
}

}  // namespace shaders_test
