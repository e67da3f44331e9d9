// Face features: the placement of each feature and the combined matrices of one or several faces.
#include "engine/FaceFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/PassRunners.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

namespace {

struct Box {
    float minX, minY, maxX, maxY;
};

// Where a placement puts the unit quad, in viewport pixels.
Box boxOf(const CMatrix4& placement, int width, int height) {
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (CVector3 corner : {CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(1, 1, 0)}) {
        const CVector3 p = engine::projectToWindow(placement, 0, 0, width, height, corner);
        b.minX = std::min(b.minX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxX = std::max(b.maxX, p.x);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

void expectBox(const Box& b, float minX, float minY, float maxX, float maxY, const char* what) {
    EXPECT_NEAR(b.minX, minX, 1e-2f) << what;
    EXPECT_NEAR(b.minY, minY, 1e-2f) << what;
    EXPECT_NEAR(b.maxX, maxX, 1e-2f) << what;
    EXPECT_NEAR(b.maxY, maxY, 1e-2f) << what;
}

bool sameMatrix(const CMatrix4& a, const CMatrix4& b) {
    for (int i = 0; i < 16; ++i)
        if (std::abs(a[i] - b[i]) > 1e-6f) return false;
    return true;
}

class Faces : public engine_test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        geometryOf(*engine).cameraViewport = {0, 0, 400, 300};
    }
    static FaceFeature face(float x, float y, float w, float h) {
        FaceFeature f;
        f.x = x, f.y = y, f.width = w, f.height = h;
        return f;
    }
};

TEST_F(Faces, PlacementCoversTheRotatedRectangle) {
    expectBox(boxOf(engine::featurePlacement(10, 20, 100, 50, 0.0f, 400, 300), 400, 300), 10, 20, 110, 70,
              "upright");
    // A quarter turn about the centre (60, 45) swaps the sides.
    expectBox(boxOf(engine::featurePlacement(10, 20, 100, 50, 1.5707964f, 400, 300), 400, 300), 35, -5, 85,
              95, "turned");
}

TEST_F(Faces, EmptyListLeavesEverythingAtTheQuad) {
    derivedOf(*engine).featureMaskDirty = false;
    engine->setFaceFeatures({});
    EXPECT_FALSE(derivedOf(*engine).featureMaskDirty);
    EXPECT_TRUE(modesOf(*engine).frameDirty);
    for (const CMatrix4* m : {&facesOf(*engine).faceMatrix, &facesOf(*engine).eyesMatrix,
                              &facesOf(*engine).mouthMatrix, &facesOf(*engine).allFeaturesMatrix})
        EXPECT_TRUE(sameMatrix(*m, engine::kQuadMatrix));
}

TEST_F(Faces, TwoFacesGiveTheUnionBoxPlusTheMargin) {
    engine->setFaceFeatures({face(20, 30, 100, 100), face(200, 50, 80, 60)});
    EXPECT_TRUE(derivedOf(*engine).featureMaskDirty);
    ASSERT_EQ(facesOf(*engine).facePlacements.size(), 2u);
    // Face rectangles: centre (cx, cy + h/8), 1.2 w x 1.7 h.
    expectBox(boxOf(facesOf(*engine).facePlacements[0], 400, 300), 10, 7.5f, 130, 177.5f, "first face");
    expectBox(boxOf(facesOf(*engine).facePlacements[1], 400, 300), 192, 36.5f, 288, 138.5f, "second face");
    expectBox(boxOf(facesOf(*engine).faceMatrix, 400, 300), 10 - 16, 7.5f - 16, 288 + 16, 177.5f + 16,
              "union");
    EXPECT_TRUE(sameMatrix(facesOf(*engine).eyesMatrix, engine::kQuadMatrix));  // no eyes known
    EXPECT_TRUE(sameMatrix(facesOf(*engine).allFeaturesMatrix, engine::kQuadMatrix));
}

TEST_F(Faces, OneFaceWithBothEyesUsesTheFirstEyeForAllFeatures) {
    FaceFeature f = face(100, 100, 100, 100);
    f.hasLeftEye = f.hasRightEye = true;
    f.leftEye = {130, 170};
    f.rightEye = {170, 170};
    engine->setFaceFeatures({f});
    ASSERT_EQ(facesOf(*engine).eyePlacements.size(), 2u);
    EXPECT_TRUE(sameMatrix(facesOf(*engine).faceMatrix, facesOf(*engine).facePlacements[0]));
    EXPECT_TRUE(sameMatrix(facesOf(*engine).allFeaturesMatrix, facesOf(*engine).eyePlacements[0]));
    // Each eye is 38 x 20 around (x, y + 0.6 px); the eyes matrix covers both plus the margin.
    expectBox(boxOf(facesOf(*engine).eyePlacements[0], 400, 300), 111, 160.60526f, 149, 180.60526f,
              "left eye");
    expectBox(boxOf(facesOf(*engine).eyesMatrix, 400, 300), 111 - 16, 160.60526f - 16, 189 + 16,
              180.60526f + 16, "eyes");
    EXPECT_TRUE(sameMatrix(facesOf(*engine).mouthMatrix, engine::kQuadMatrix));
}

TEST_F(Faces, MouthWithoutEyesIsAllTheFeatures) {
    FaceFeature f = face(100, 100, 100, 100);
    f.hasMouth = true;
    f.mouth = {150, 120};
    f.leftEye = {1, 2};  // not reported: ignored
    engine->setFaceFeatures({f});
    EXPECT_TRUE(facesOf(*engine).eyePlacements.empty());
    ASSERT_EQ(facesOf(*engine).mouthPlacements.size(), 1u);
    EXPECT_TRUE(sameMatrix(facesOf(*engine).allFeaturesMatrix, facesOf(*engine).mouthPlacements[0]));
    EXPECT_EQ(facesOf(*engine).faceFeatures[0].leftEye.x, 0.0f);
}

TEST_F(Faces, FeatureTests) {
    FaceFeature f = face(100, 100, 100, 100);
    f.hasMouth = true;
    parametersOf(*engine).layers[2].eyesOn = true;
    parametersOf(*engine).layers[3].mouthOn = true;
    EXPECT_FALSE(engine->lineBoilUsesFeatures());
    engine->setFaceFeatures({f});
    EXPECT_FALSE(engine->layerUsesFeatures(2));
    EXPECT_TRUE(engine->layerUsesFeatures(3));
    EXPECT_FALSE(engine->lineBoilUsesFeatures());
    parametersOf(*engine).params.squiggleOriginalEyesOn = true;
    EXPECT_TRUE(engine->lineBoilUsesFeatures());
}

// The placements follow the viewport: faces handed in one viewport are placed again when it takes
// other sides (a resize, a zoom of the view, the first picture's view taking its picture's sides),
// as if they had been handed in the new one; a viewport of the same sides leaves them. The face
// is tilted (its eyes give its turn, as the face finder's do) and the frames have other shapes, so
// a placement kept from the frame before is turned and sheared.
TEST_F(Faces, APlacementIsMadeAgainForEachNewViewport) {
    // A face in a frame of the given sides, its positions in proportion to the frame's.
    const auto faceIn = [](float w, float h) {
        FaceFeature f;
        f.x = 0.5f * w, f.y = 0.3f * h, f.width = 0.3f * w, f.height = 0.5f * h;
        f.hasLeftEye = f.hasRightEye = f.hasMouth = true;
        f.rightEye = {0.56f * w, 0.62f * h};
        f.leftEye = {0.70f * w, 0.68f * h};
        f.mouth = {0.66f * w, 0.40f * h};
        f.rotation = std::atan2(f.leftEye.y - f.rightEye.y, f.leftEye.x - f.rightEye.x);
        return f;
    };
    struct Placements {
        std::vector<CMatrix4> faces, eyes, mouths;
        CMatrix4 face, eyesUnion, all;
    };
    const auto placements = [this] {
        const engine::FaceRecords& s = facesOf(*engine);
        return Placements{s.facePlacements, s.eyePlacements, s.mouthPlacements,
                          s.faceMatrix,     s.eyesMatrix,    s.allFeaturesMatrix};
    };
    const auto near = [](const CMatrix4& a, const CMatrix4& b) {
        for (int i = 0; i < 16; ++i)
            if (std::abs(a[i] - b[i]) > 1e-5f * std::max(1.0f, std::abs(b[i]))) return false;
        return true;
    };
    const auto nearAll = [&](const std::vector<CMatrix4>& a, const std::vector<CMatrix4>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!near(a[i], b[i])) return false;
        return true;
    };
    const struct {
        const char* when;
        int fromWidth, fromHeight;
    } cases[] = {
        {"a view of 2 x 2", 2, 2},
        {"a portrait's view", 300, 420},
        {"a smaller view of the same shape", 240, 160},
        {"a view of another height", 480, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        engine->setCameraViewport(0, 0, 480, 320);
        engine->setFaceFeatures({faceIn(480, 320)});
        const Placements expected = placements();
        engine->setCameraViewport(0, 0, c.fromWidth, c.fromHeight);
        engine->setFaceFeatures({faceIn(static_cast<float>(c.fromWidth), static_cast<float>(c.fromHeight))});
        modesOf(*engine).frameDirty = false;
        derivedOf(*engine).featureMaskDirty = false;
        engine->setCameraViewport(0, 0, 480, 320);
        const Placements placed = placements();
        EXPECT_TRUE(nearAll(placed.faces, expected.faces));
        EXPECT_TRUE(nearAll(placed.eyes, expected.eyes));
        EXPECT_TRUE(nearAll(placed.mouths, expected.mouths));
        EXPECT_TRUE(near(placed.face, expected.face));
        EXPECT_TRUE(near(placed.eyesUnion, expected.eyesUnion));
        EXPECT_TRUE(near(placed.all, expected.all));
        EXPECT_TRUE(modesOf(*engine).frameDirty);
        EXPECT_TRUE(derivedOf(*engine).featureMaskDirty);
        // The same sides again (another origin) change nothing.
        modesOf(*engine).frameDirty = false;
        derivedOf(*engine).featureMaskDirty = false;
        engine->setCameraViewport(4, 4, 480, 320);
        EXPECT_FALSE(derivedOf(*engine).featureMaskDirty);
    }
}

// The mask pass: cleared to the invert colour, the device's clear colour restored, flag cleared;
// nothing at all while the flag is clear.
TEST_F(Faces, FeatureMaskIsPaintedOnlyWhenStale) {
    engine->setFaceFeatures({face(10, 10, 50, 50)});
    parametersOf(*engine).params.squiggleOriginalInvertFeaturesOn = true;
    workOf(*engine).sized.levelFramebuffers.emplace_back(device->framebuffer()->createFramebufferObject());
    workOf(*engine).sized.singleChannelMaskTexture.reset(device->texture()->createTexture2D(
        engine::nearestClampTemplate(), 8, 8, HM::Graphics::TextureFormat::R8, HM::Graphics::PixelFormat::RED,
        HM::Graphics::PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
    device->setClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    engine->drawFaceFeatureMask();
    EXPECT_FALSE(derivedOf(*engine).featureMaskDirty);
    EXPECT_EQ(device->clearColor(), CVector4(0.25f, 0.5f, 0.75f, 1.0f));
    std::uint8_t texel[4] = {};
    ASSERT_TRUE(device->framebuffer()->readPixels(0, 0, 1, 1, HM::Graphics::PixelFormat::RGBA,
                                                  HM::Graphics::ReadPixelType::UNSIGNED_BYTE, 1, texel));
    EXPECT_EQ(texel[0], 255);  // inverted: the cleared mask is white outside the stamps

    gl::resetCallCounts();
    engine->drawFaceFeatureMask();
    EXPECT_EQ(gl::callCount(gl::Fn::Clear), 0u);
}

// The mask texture is made at level 0 when the mask is first painted, not with the size chain.
TEST_F(Faces, FeatureMaskTextureIsMadeAtLevelZeroWhenFirstPainted) {
    engine->setFaceFeatures({face(10, 10, 50, 50)});
    geometryOf(*engine).levelWidths = {12, 6};
    geometryOf(*engine).levelHeights = {8, 4};
    workOf(*engine).sized.levelFramebuffers.emplace_back(device->framebuffer()->createFramebufferObject());
    ASSERT_EQ(workOf(*engine).sized.singleChannelMaskTexture, nullptr);
    engine->drawFaceFeatureMask();
    ASSERT_NE(workOf(*engine).sized.singleChannelMaskTexture, nullptr);
    EXPECT_EQ(workOf(*engine).sized.singleChannelMaskTexture->width(), 12);
    EXPECT_EQ(workOf(*engine).sized.singleChannelMaskTexture->height(), 8);
    EXPECT_FALSE(derivedOf(*engine).featureMaskDirty);
}

}  // namespace
