#include "tests/engine/support/EngineFixture.h"

#include "graphics/Shader.h"
#include "tests/engine/support/EngineRecordAccess.h"

using engine::MoxelGraphicsController;

namespace engine_test {

using namespace HM::Graphics;

void EngineFixture::SetUp() {
    device = createDevice(nullptr, true, false, false, false);
    ASSERT_TRUE(device) << "no OpenGL ES 3 context";
    ASSERT_TRUE(device->makeCurrent());
    engine = std::make_unique<MoxelGraphicsController>();
}

void EngineFixture::TearDown() {
    engine.reset();
    device.reset();
}

bool EngineFixture::linked(IShaderProgram* program) {
    auto* concrete = dynamic_cast<CShaderProgram*>(program);
    return concrete != nullptr && concrete->glName() != 0;
}

void EngineFixture::linkEvery(const ProgramCache& cache) {
    for (const ProgramLabel& label : cache.labels()) linked(cache.program(label));
}

MoxelGraphicsController& EngineFixture::freshEngine() {
    engine.reset();
    engine = std::make_unique<MoxelGraphicsController>();
    return *engine;
}

void EngineFixture::activateEverything() {
    for (Layer& layer : parametersOf(*engine).layers) {
        layer.strength = 1.0f;
        layer.color.on = true;
        layer.edge.on = true;
        layer.mask.on = true;
    }
}

}  // namespace engine_test
