// The engine object: each thread's current program cache, construction on a device, modes,
// resource release, layer activity, colour-change test, colour-save slots and the frame-rate meter.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

using engine::MoxelGraphicsController;

namespace {

using engine_test::EngineFixture;
using Engine = EngineFixture;

// Constructing an engine makes its cache the current one of the constructing thread, even while an
// older engine is still alive. The newest wins, and the test walks that pointer through each
// construction and destruction.
TEST_F(Engine, TheCurrentProgramCacheIsTheLiveEngineOfTheThreads) {
    EXPECT_EQ(ProgramCache::current(), &programsOf(*engine).programCache);
    auto second = std::make_unique<MoxelGraphicsController>();
    EXPECT_EQ(ProgramCache::current(), &programsOf(*second).programCache);
    // The fixture's engine is still alive here, yet the current pointer becomes null instead of
    // going back to that engine's cache. Only constructing another engine sets it again, as the
    // last two lines of the test show.
    second.reset();
    // Never left pointing into a destroyed engine.
    EXPECT_EQ(ProgramCache::current(), nullptr);
    engine.reset();
    EXPECT_EQ(ProgramCache::current(), nullptr);
    engine = std::make_unique<MoxelGraphicsController>();
    EXPECT_EQ(ProgramCache::current(), &programsOf(*engine).programCache);
}

// Engines made and destroyed on other threads at the same time (as the warm-ups do) are theirs:
// this thread's cache stays current, and each thread sees its own.
TEST_F(Engine, EnginesOnOtherThreadsLeaveThisThreadsCurrent) {
    std::vector<std::thread> workers;
    // Atomic because four workers increment it at once. The comparison itself has to run on the
    // worker, since current() answers for the calling thread.
    std::atomic<int> sawOwn{0};
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            // A new thread starts with no current cache, although the main thread has a live
            // engine at this moment.
            EXPECT_EQ(ProgramCache::current(), nullptr);
            auto other = std::make_unique<MoxelGraphicsController>();
            if (ProgramCache::current() == &programsOf(*other).programCache) ++sawOwn;
        });
    // The joins must come before the count is read and before the locals go out of scope: the
    // workers hold sawOwn by reference, and destroying a std::thread that is still joinable
    // terminates the program.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(sawOwn.load(), 4);
    EXPECT_EQ(ProgramCache::current(), &programsOf(*engine).programCache);
}

TEST_F(Engine, ConstructionMakesTheQuadTheFramebuffersAndTheVaryingBudget) {
    EXPECT_NE(objectsOf(*engine).quad, nullptr);
    EXPECT_NE(objectsOf(*engine).recordingFramebuffer, nullptr);
    EXPECT_NE(objectsOf(*engine).readBackFramebuffer, nullptr);
    EXPECT_NE(objectsOf(*engine).resampleFramebuffer, nullptr);
    EXPECT_EQ(modesOf(*engine).immutableTextures, device->supportsImmutableTextures());
    // One rule: half the driver's varying components, i.e. the two-component varyings it passes.
    const int components = device->shader()->maxVaryingComponents();
    // Compared with the count the device reports, so the expected budget differs between drivers;
    // the two checks after it hold whatever the driver offers: a lower bound, and an even number.
    EXPECT_EQ(programsOf(*engine).varyingBudget, components / 2);
    EXPECT_GE(programsOf(*engine).varyingBudget, engine::kMinimumVaryingBudget);
    EXPECT_EQ(programsOf(*engine).varyingBudget % 2, 0);
    EXPECT_EQ(MoxelGraphicsController::maxTextureSize(), device->texture()->maxSize());
    EXPECT_EQ(facesOf(*engine).faceMatrix, engine::kQuadMatrix);
}

TEST(VaryingBudget, IsEvenAndHalfTheComponents) {
    EXPECT_EQ(engine::varyingBudgetFor(128), 64);
    EXPECT_EQ(engine::varyingBudgetFor(60), 30);  // the least an OpenGL ES 3 device offers
    // Half of 62 is 31, which is odd, so the budget drops to 30. Rounding goes down, so the result
    // never exceeds half of the components.
    EXPECT_EQ(engine::varyingBudgetFor(62), 30);
    EXPECT_EQ(engine::varyingBudgetFor(0), 0);
}

TEST_F(Engine, ModeSetters) {
    engine->setStyleMode(StyleMode::Layers);
    EXPECT_EQ(parametersOf(*engine).params.moxelStyle, 0);
    EXPECT_TRUE(modesOf(*engine).frameDirty && geometryOf(*engine).geometryDirty);

    // Cleared by hand because the previous setter raised it. Otherwise the check after
    // setFrontFacing could not tell a refused change from an accepted one.
    geometryOf(*engine).geometryDirty = false;
    recordingOf(*engine).recordingMode = RecordingMode::RealTime;  // recording: the camera side cannot change
    engine->setFrontFacing(false);
    EXPECT_TRUE(modesOf(*engine).frontFacing);
    EXPECT_FALSE(geometryOf(*engine).geometryDirty);
    // The same call is repeated in Display mode, where it does take effect: the facing changes and
    // the geometry is marked for rebuilding.
    recordingOf(*engine).recordingMode = RecordingMode::Display;
    engine->setFrontFacing(false);
    EXPECT_FALSE(modesOf(*engine).frontFacing);
    EXPECT_TRUE(geometryOf(*engine).geometryDirty);

    // Raised beforehand so that the false below proves something: in Offline mode setLandscape
    // stores the new orientation and leaves the geometry flag lowered, even if it was up before.
    geometryOf(*engine).geometryDirty = true;
    recordingOf(*engine).recordingMode = RecordingMode::Offline;
    engine->setLandscape(true);
    EXPECT_TRUE(modesOf(*engine).landscape);
    EXPECT_FALSE(geometryOf(*engine).geometryDirty);

    int calls = 0;
    engine->setCallbackBlock([&] { ++calls; });
    // The two blocks add different amounts, so a nonzero count would also tell which of them had
    // run: 1 for the first, 10 for the second.
    engine->setCallbackBlock([&] { calls += 10; });
    EXPECT_EQ(calls, 0);  // kept, never invoked
}

TEST_F(Engine, ReleaseResourcesDestroysTexturesButKeepsParametersAndPrograms) {
    // A one-level size chain written straight into the record. The colour-save textures take their
    // size from it, and with an empty chain none would be made.
    geometryOf(*engine).levelWidths = {8};
    geometryOf(*engine).levelHeights = {6};
    engine->updateColorSaveTextures({true, true});
    ASSERT_NE(workOf(*engine).sized.colorSaveTextures[0], nullptr);
    // Each call creates a separate 8 by 6 texture, and the OwnedTexture it returns owns it, so
    // every slot filled below accounts for one deletion.
    auto makeTexture = [&] {
        return HM::Graphics::OwnedTexture(device->texture()->createTexture2D(
            engine::linearClampTemplate(), 8, 6, HM::Graphics::TextureFormat::RGBA,
            HM::Graphics::PixelFormat::RGBA, HM::Graphics::PixelType::UNSIGNED_BYTE, 1, false, false,
            nullptr));
    };
    inputOf(*engine).inputTexture = makeTexture();
    workOf(*engine).sized.levelInputTexture[0] = makeTexture();
    workOf(*engine).sized.layerCacheTextures[3] = makeTexture();
    workOf(*engine).sized.workPair.push_back({makeTexture(), makeTexture()});
    workOf(*engine).sized.levelFramebuffers.emplace_back(device->framebuffer()->createFramebufferObject());
    // One known face feature is what makes the release mark the feature mask as dirty, which is
    // checked further down.
    facesOf(*engine).faceFeatures.push_back(FaceFeature{});
    parametersOf(*engine).layers[1].strength = 0.25f;
    engine->prepareAllPrograms();
    const int programs = programsOf(*engine).programCache.builtCount();

    // Reset after the setup, so that the counters hold only the deletions that releaseResources
    // itself performs.
    gl::resetCallCounts();
    engine->releaseResources();
    // Two colour-save textures, the input, one level input, one layer cache and the two of the
    // work pair: 2 + 1 + 1 + 1 + 2 = 7.
    EXPECT_EQ(gl::callCount(gl::Fn::DeleteTextures), 7u);
    // Only the level framebuffer pushed above is deleted. The framebuffers made at construction
    // survive, so the engine can go on working after a release.
    EXPECT_EQ(gl::callCount(gl::Fn::DeleteFramebuffers), 1u);
    EXPECT_EQ(inputOf(*engine).inputTexture, nullptr);
    EXPECT_EQ(workOf(*engine).sized.colorSaveTextures[1], nullptr);
    EXPECT_TRUE(workOf(*engine).sized.workPair.empty());
    EXPECT_TRUE(derivedOf(*engine).featureMaskDirty);  // faces known: the mask must be repainted
    EXPECT_EQ(parametersOf(*engine).layers[1].strength, 0.25f);
    EXPECT_EQ(programsOf(*engine).programCache.builtCount(), programs);

    gl::resetCallCounts();
    // The first call emptied the slots, so the second finds no texture to delete.
    engine->releaseResources();  // twice in a row is harmless
    EXPECT_EQ(gl::callCount(gl::Fn::DeleteTextures), 0u);
}

// What GL itself reports alive, asked directly (beside the counted entry-point table) so the count
// does not depend on the layer under test: the names that are textures, framebuffers, buffers and
// vertex arrays among the first few thousand (names are handed out from the bottom).
struct LiveGLNames {
    int textures = 0, framebuffers = 0, buffers = 0, vertexArrays = 0;
    // The defaulted comparison covers all four counts, so one equality check on a snapshot notices
    // a leak of any of these kinds.
    bool operator==(const LiveGLNames&) const = default;
};

LiveGLNames liveGLNames() {
    LiveGLNames live;
    // Starts at 1 because GL reserves the name 0. A name that was generated but never bound is not
    // yet an object, so the glIs queries do not count it.
    for (GLuint name = 1; name <= 4096; ++name) {
        live.textures += glIsTexture(name) == GL_TRUE;
        live.framebuffers += glIsFramebuffer(name) == GL_TRUE;
        live.buffers += glIsBuffer(name) == GL_TRUE;
        live.vertexArrays += glIsVertexArray(name) == GL_TRUE;
    }
    return live;
}

// GoogleTest finds this overload through the argument's namespace and uses it to print both
// snapshots when a comparison fails.
void PrintTo(const LiveGLNames& l, std::ostream* os) {
    *os << l.textures << " textures, " << l.framebuffers << " framebuffers, " << l.buffers << " buffers, "
        << l.vertexArrays << " vertex arrays";
}

// The size-dependent textures belong to one record: a new size releases all of them and the next
// frame makes each again at the new size; the engine's teardown gives back every GL object it made.
TEST_F(Engine, SizeChangeRemakesTheSizedTexturesAndTeardownLeavesNoGLObject) {
    // The fixture's engine goes first, so the baseline contains no object of any engine and the
    // final comparison can ask for exact equality.
    engine.reset();
    const LiveGLNames before = liveGLNames();

    engine = std::make_unique<MoxelGraphicsController>();
    activateEverything();
    engine->layerActivityMayHaveChanged();
    // Runs one full frame at the given size and checks the sized textures against the level chain.
    // A failed ASSERT inside returns from the lambda only; the rest of the test still runs.
    auto frameAt = [&](int width, int height) {
        // Four bytes per pixel, all 140; a 40 by 30 frame takes 4800 bytes. The vector lives until
        // the lambda ends, so the pointer passed to setInputPixels stays valid through render().
        const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 140);
        engine->setCameraViewport(0, 0, width, height);
        ASSERT_TRUE(engine->setInputPixels(
            InputFrame::whole(MediaTime{0, 60, true}, width, height, 2, pixels.data())));
        engine->updateColorSaveTextures({true, false});
        engine->render();
        ASSERT_EQ(workOf(*engine).sized.workPair.size(), geometryOf(*engine).levelWidths.size());
        for (std::size_t at = 0; at < geometryOf(*engine).levelWidths.size(); ++at) {
            const engine::WorkTextureLease pair = workOf(*engine).workPairTexture(at, 1);
            EXPECT_EQ(pair->height(), geometryOf(*engine).levelHeights[at]);
            // The level inputs may be fewer than the levels of the chain, so levels past the end
            // of that array are skipped rather than indexed.
            if (at >= workOf(*engine).sized.levelInputTexture.size()) continue;
            ASSERT_NE(workOf(*engine).sized.levelInputTexture[at], nullptr);
            EXPECT_EQ(workOf(*engine).sized.levelInputTexture[at]->width(),
                      geometryOf(*engine).levelWidths[at]);
        }
        ASSERT_NE(workOf(*engine).sized.colorSaveTextures[0], nullptr);
        EXPECT_EQ(workOf(*engine).sized.colorSaveTextures[0]->width(), geometryOf(*engine).levelWidths[0]);
        EXPECT_EQ(workOf(*engine).sized.compositeTexture->height(), geometryOf(*engine).levelHeights[0]);
    };

    frameAt(40, 30);
    ASSERT_EQ(geometryOf(*engine).levelWidths[0], 40);
    const LiveGLNames atFirstSize = liveGLNames();
    EXPECT_GT(atFirstSize.textures, before.textures);

    frameAt(64, 48);
    EXPECT_EQ(geometryOf(*engine).levelWidths[0], 64);
    // The same pieces again; the first size's are set aside, to be taken back.
    const LiveGLNames atTwoSizes = liveGLNames();
    // Textures of both sizes are alive now: those in use at 64 by 48 and those set aside from 40
    // by 30.
    EXPECT_GT(atTwoSizes.textures, atFirstSize.textures);
    // A third size: only the size left last is kept, nothing is left over from the first.
    frameAt(48, 36);
    EXPECT_EQ(geometryOf(*engine).levelWidths[0], 48);
    // The third size adds its own set while the first size's set goes away, so the totals match
    // those at two sizes. Growth here would mean that each change of size leaves objects behind.
    EXPECT_EQ(liveGLNames(), atTwoSizes);

    engine->releaseResources();
    EXPECT_EQ(workOf(*engine).sized.levelInputTexture[0], nullptr);
    EXPECT_EQ(workOf(*engine).sized.colorSaveTextures[0], nullptr);
    EXPECT_TRUE(workOf(*engine).sized.levelFramebuffers.empty());
    // Fewer than after the first frame, so the release gave back the textures in use and also
    // those set aside from the previous size.
    EXPECT_LT(liveGLNames().textures, atFirstSize.textures);

    // Rendering again shows that a released engine can rebuild its textures, and it makes the
    // teardown below start from a populated engine instead of an empty one.
    frameAt(40, 30);
    engine.reset();
    EXPECT_EQ(liveGLNames(), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Engine, ColorSaveSlotsFollowTheWantedList) {
    engine->updateColorSaveTextures({true, false});  // no size chain yet: nothing to size them by
    EXPECT_EQ(workOf(*engine).sized.colorSaveTextures[0], nullptr);
    geometryOf(*engine).levelWidths = {10};
    geometryOf(*engine).levelHeights = {7};
    engine->updateColorSaveTextures({true, false});
    ASSERT_NE(workOf(*engine).sized.colorSaveTextures[0], nullptr);
    EXPECT_EQ(workOf(*engine).sized.colorSaveTextures[0]->width(), 10);
    EXPECT_EQ(workOf(*engine).sized.colorSaveTextures[0]->height(), 7);
    EXPECT_EQ(workOf(*engine).sized.colorSaveTextures[1], nullptr);
    // Borrowed only to compare identity with the slot after the next call; the slot keeps
    // ownership.
    HM::Graphics::ITexture2D* first = workOf(*engine).sized.colorSaveTextures[0];
    engine->updateColorSaveTextures({true, false});
    EXPECT_EQ(workOf(*engine).sized.colorSaveTextures[0], first);  // kept, not re-made
    // The call describes the whole wanted set, not an addition to it: slot 0 is no longer listed
    // and is released, while slot 1 is created.
    engine->updateColorSaveTextures({false, true});  // the save index moved from 0 to 1
    EXPECT_EQ(workOf(*engine).sized.colorSaveTextures[0], nullptr);
    EXPECT_NE(workOf(*engine).sized.colorSaveTextures[1], nullptr);
}

TEST(LayerActivity, DependsOnStrengthChannelsAndFeatures) {
    struct Case {
        std::string name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each one changes only what its case needs on a layer with default settings.
        void (*setUp)(Layer&);
        bool faceFound;
        bool active;
    };
    const Case cases[] = {
        {"colour on", [](Layer& l) { l.color.on = true; }, false, true},
        {"edge on", [](Layer& l) { l.edge.on = true; }, false, true},
        {"background only", [](Layer& l) { l.useBackgroundColorOn = true; }, false, true},
        {"nothing on", [](Layer&) {}, false, false},
        {"strength 0",
         [](Layer& l) {
             l.color.on = l.edge.on = true;
             // Zero strength overrides the channels: colour and edge are both on, and the layer
             // still counts as inactive.
             l.strength = 0.0f;
         },
         false, false},
        {"mask alone", [](Layer& l) { l.mask.on = true; }, false, false},
        {"mask with saved colour",
         [](Layer& l) {
             // A mask draws nothing by itself, so it activates the layer only together with the
             // saved colour. The two neighbouring cases show that neither switch suffices alone.
             l.mask.on = true;
             l.mask.useColorSaveOn = true;
         },
         false, true},
        {"saved colour without the mask", [](Layer& l) { l.mask.useColorSaveOn = true; }, false, false},
        {"face asked, none found",
         [](Layer& l) {
             l.color.on = true;
             l.faceOn = true;
         },
         false, false},
        {"face asked and found",
         [](Layer& l) {
             l.color.on = true;
             l.faceOn = true;
         },
         true, true},
        {"eyes asked, only a face found",
         [](Layer& l) {
             l.color.on = true;
             // Features are matched by kind: the placement of a face does not satisfy a layer that
             // asks for eyes.
             l.eyesOn = true;
         },
         true, false},
        {"face asked, inverted",
         [](Layer& l) {
             l.color.on = true;
             l.faceOn = true;
             // Inversion turns the missing face around: with none found, the layer applies outside
             // the features and stays active.
             l.invertFeaturesOn = true;
         },
         false, true},
        {"face asked, not masked",
         [](Layer& l) {
             l.color.on = true;
             l.faceOn = true;
             // With feature masking off, the face request no longer restricts the layer, so it is
             // active without any face.
             l.maskFeaturesOn = false;
         },
         false, true},
    };
    for (const Case& c : cases) {
        // A fresh engine for every case keeps the settings and face placements of one case from
        // reaching the next.
        MoxelGraphicsController engine;
        parametersOf(engine).layers[0].color.on = parametersOf(engine).layers[0].edge.on = false;
        c.setUp(parametersOf(engine).layers[4]);
        // Finding a face is represented by one entry in the placement list; without it the list
        // stays empty.
        if (c.faceFound) facesOf(engine).facePlacements.push_back(engine::kQuadMatrix);
        EXPECT_EQ(engine.isLayerActive(4), c.active) << c.name;
    }
}

TEST(ColorChange, ActiveOnlyAwayFromTheNeutralValueOfTheChosenMethod) {
    struct Case {
        std::string name;
        void (*setUp)(ColorSubLayer&);
        bool active;
    };
    const Case cases[] = {
        {"all translate by 0", [](ColorSubLayer&) {}, false},
        {"literal hue", [](ColorSubLayer& c) { c.hueChangeMethod = 1; }, true},
        {"translate hue", [](ColorSubLayer& c) { c.translateHue = 0.1f; }, true},
        {"exponential hue never counts", [](ColorSubLayer& c) { c.hueChangeMethod = 2; }, false},
        {"exponential saturation exactly 1", [](ColorSubLayer& c) { c.saturationChangeMethod = 2; }, false},
        {"exponential saturation next to 1",
         [](ColorSubLayer& c) {
             c.saturationChangeMethod = 2;
             // The literal rounds to the next float above 1, about 1.00000012, so this case passes
             // only if the neutral value is compared exactly, without a tolerance.
             c.exponentialSaturation = 1.0000001f;
         },
         true},
        {"a translation of the unused method",
         [](ColorSubLayer& c) {
             c.saturationChangeMethod = 3;
             // Method 3 does not read the translation, so 0.5 here has no influence and the value
             // that the method does use is still neutral.
             c.translateSaturation = 0.5f;
         },
         false},
        {"inverse exponential value",
         [](ColorSubLayer& c) {
             c.valueChangeMethod = 3;
             c.inverseExponentialValue = 2.0f;
         },
         true},
        {"literal value", [](ColorSubLayer& c) { c.valueChangeMethod = 1; }, true},
    };
    for (const Case& c : cases) {
        ColorSubLayer color;
        c.setUp(color);
        EXPECT_EQ(MoxelGraphicsController::isColorChangeActive(color), c.active) << c.name;
    }
}

// The meter takes its clock as a plain function, so the time it reads lives in a global that the
// test moves by hand.
std::uint64_t gFakeNow = 0;
std::uint64_t fakeClock() {
    return gFakeNow;
}

TEST(FrameRateMeter, RateOverTheRing) {
    gFakeNow = 1000;
    FrameRateMeter meter(&fakeClock, 0.001, 32);  // one tick of the clock = 1 ms
    EXPECT_EQ(meter.framesPerSecond(), 0.0);
    // A single stamp spans no interval, so the rate stays at 0.
    meter.tick();
    EXPECT_EQ(meter.framesPerSecond(), 0.0);
    meter.tick();  // no time has passed: no rate rather than an infinite one
    EXPECT_EQ(meter.framesPerSecond(), 0.0);

    // Drops the two stamps taken above, so the ring holds only the frames of the loop below.
    meter.reset(32);
    for (int i = 0; i < 33; ++i) {
        // Frames 0 to 31 are 20 ms apart, the last of them at 1000 + 31 * 20 = 1620. Frame 32
        // lands at 1000 + 32 * 40 = 2280, a gap of 660 ms.
        gFakeNow = 1000 + static_cast<std::uint64_t>(i) * (i < 32 ? 20 : 40);  // the last frame took longer
        meter.tick();
    }
    // The ring holds 32 stamps, so the 33rd tick overwrites frame 0. The size stops at the
    // capacity while the tick count goes on.
    EXPECT_EQ(meter.size(), 32u);
    EXPECT_EQ(meter.ticks(), 33u);
    // Oldest kept stamp is frame 1 (at 1020 ms), newest frame 32 (at 2280 ms): 31 frames in 1.26 s.
    EXPECT_DOUBLE_EQ(meter.framesPerSecond(), 31.0 / 1.26);
    // Resetting with another capacity also discards the stamps and the tick count.
    meter.reset(4);
    EXPECT_EQ(meter.size(), 0u);
    EXPECT_EQ(meter.ticks(), 0u);
}

}  // namespace
