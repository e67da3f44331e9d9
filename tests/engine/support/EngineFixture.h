// A fresh off-screen graphics device per test, current on the test thread, and an engine on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "platform/gl/GL.h"

namespace engine_test {

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Whether the entry holds a program that compiled and linked.
    static bool linked(HM::Graphics::IShaderProgram* program);
    // Links every filled entry now, as frames drawing with each would (the rebuild pass writes the
    // programs; each compiles when first drawn with).
    static void linkEvery(const ProgramCache& cache);
    // Every sub-layer of every layer on and every layer active.
    void activateEverything();
    // Replaces the engine by a new one at its defaults (the old one is destroyed first, as the
    // render view does, so this thread's engine is always the live one).
    engine::MoxelGraphicsController& freshEngine();

    std::unique_ptr<HM::Graphics::IDevice> device;
    std::unique_ptr<engine::MoxelGraphicsController> engine;
};

}  // namespace engine_test
