// Face detection on a real photograph (a downscaled copy of the public-domain astronaut portrait)
// in every EXIF orientation, on pictures without a face, the roll angle, the conversion into the
// engine's records, and the tracking detector's lifecycle.
#include "render_view/FaceDetector.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "media/Bitmap.h"
#include "media/ImageFiles.h"
#include "platform/gl/PixelBuffer.h"

using engine::MoxelGraphicsController;

namespace {

using render_view::DetectUtility;
using render_view::FaceDetection;

struct Picture {
    std::vector<std::uint8_t> bgra;
    int width = 0, height = 0;
};

Picture load(const std::string& name) {
    Picture picture;
    const media::ImageRef image = media::imageWithContentsOfFile(std::string(QUILLORA_RENDER_VIEW_DATA) + "/" + name);
    if (image == nullptr) return picture;
    picture.bgra = media::convertedPixels(*image->bitmap());
    picture.width = image->pixelWidth();
    picture.height = image->pixelHeight();
    return picture;
}

// The stored pixels that EXIF orientation `exif` turns into `upright` when shown: each orientation's
// display operation undone (the flips, the half turn, the transpose and the transverse undo
// themselves; the quarter turns undo each other).
Picture storedFor(const Picture& upright, int exif) {
    const cv::Mat shown(upright.height, upright.width, CV_8UC4, const_cast<std::uint8_t*>(upright.bgra.data()));
    cv::Mat stored;
    switch (exif) {
        case 1: stored = shown.clone(); break;
        case 2: cv::flip(shown, stored, 1); break;
        case 3: cv::rotate(shown, stored, cv::ROTATE_180); break;
        case 4: cv::flip(shown, stored, 0); break;
        case 5: cv::transpose(shown, stored); break;
        case 6: cv::rotate(shown, stored, cv::ROTATE_90_COUNTERCLOCKWISE); break;  // shown turned clockwise
        case 7: cv::transpose(shown, stored), cv::flip(stored, stored, -1); break;
        case 8: cv::rotate(shown, stored, cv::ROTATE_90_CLOCKWISE); break;  // shown turned counter-clockwise
    }
    Picture picture;
    picture.width = stored.cols;
    picture.height = stored.rows;
    picture.bgra.assign(stored.data, stored.data + stored.total() * 4);
    return picture;
}

FaceDetection detect(const Picture& picture, int exif) {
    return DetectUtility::detectFaceFeaturesInPixels(
        picture.bgra.data(), picture.width, picture.height, static_cast<std::size_t>(picture.width) * 4,
        media::ImageMetadataUtility::imageOrientationFromMetadataOrientation(exif), true);
}

class FaceDetector : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DetectUtility::available()) << "the Haar cascades of opencv-data are missing";
        astronaut = load("astronaut-192.jpg");
        ASSERT_EQ(astronaut.width, 192);
    }
    Picture astronaut;
};

TEST_F(FaceDetector, FindsTheFaceInEveryOrientation) {
    const FaceDetection upright = detect(astronaut, 1);
    ASSERT_EQ(upright.faces.size(), 1u);
    const render_view::DetectedFace& face = upright.faces[0];
    // The astronaut's face: right of the middle, in the upper half of the portrait.
    const float cx = face.x + face.width / 2, cy = face.y + face.height / 2;
    EXPECT_GT(cx, 70);
    EXPECT_LT(cx, 110);
    EXPECT_GT(cy, 25);
    EXPECT_LT(cy, 75);
    EXPECT_GT(face.width, 25);
    ASSERT_TRUE(face.hasLeftEye && face.hasRightEye);
    EXPECT_GT(face.leftEye.x, face.rightEye.x);  // the face's left eye lies right in the picture
    EXPECT_LT(std::abs(face.leftEye.y - face.rightEye.y), face.height / 5);

    for (int exif = 2; exif <= 8; ++exif) {
        const Picture stored = storedFor(astronaut, exif);
        const FaceDetection found = detect(stored, exif);
        EXPECT_EQ(found.width, 192) << "EXIF " << exif;
        EXPECT_EQ(found.height, astronaut.height) << "EXIF " << exif;
        ASSERT_EQ(found.faces.size(), 1u) << "EXIF " << exif;
        EXPECT_NEAR(found.faces[0].x, face.x, 1.0f) << "EXIF " << exif;
        EXPECT_NEAR(found.faces[0].y, face.y, 1.0f) << "EXIF " << exif;
        EXPECT_NEAR(found.faces[0].width, face.width, 1.0f) << "EXIF " << exif;
        EXPECT_EQ(found.faces[0].hasLeftEye, face.hasLeftEye) << "EXIF " << exif;
        EXPECT_EQ(found.faces[0].hasMouth, face.hasMouth) << "EXIF " << exif;
    }
}

// The debugging picture outlines the face where it was found, and only there.
TEST_F(FaceDetector, DebugPictureOutlinesTheFace) {
    const std::shared_ptr<media::Bitmap> bitmap = media::bitmapFromBGRA(
        astronaut.width, astronaut.height, astronaut.bgra.data(), media::PixelFormat::bgraPremultiplied());
    const media::ImageRef shown = DetectUtility::showFaceFeaturesInImage(*media::Image::create(bitmap));
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->pixelWidth(), astronaut.width);
    const render_view::DetectedFace face = detect(astronaut, 1).faces.at(0);
    const std::vector<std::uint8_t> pixels = media::convertedPixels(*shown->bitmap());
    int inside = 0, outside = 0;
    for (int y = 0; y < astronaut.height; ++y)
        for (int x = 0; x < astronaut.width; ++x) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * astronaut.width + x) * 4];
            if (p[2] < 200 || p[1] > 40 || p[0] > 40) continue;  // not the outline's red
            const bool near = x > face.x - 8 && x < face.x + face.width + 8 && y > face.y - 8 &&
                              y < face.y + face.height + 8;
            ++(near ? inside : outside);
        }
    EXPECT_GT(inside, static_cast<int>(face.width) * 4);
    EXPECT_LT(outside, inside / 10);
}

TEST_F(FaceDetector, FindsNoFaceWhereThereIsNone) {
    const Picture coffee = load("coffee-160.jpg");
    ASSERT_GT(coffee.width, 0);
    EXPECT_TRUE(detect(coffee, 1).faces.empty());
    Picture gradient;
    gradient.width = 160, gradient.height = 120;
    for (int y = 0; y < gradient.height; ++y)
        for (int x = 0; x < gradient.width; ++x) {
            const auto v = static_cast<std::uint8_t>((x + y) * 255 / (gradient.width + gradient.height));
            gradient.bgra.insert(gradient.bgra.end(), {v, v, static_cast<std::uint8_t>(255 - v), 255});
        }
    EXPECT_TRUE(detect(gradient, 1).faces.empty());
    // Rows with padding are read by their stride.
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(astronaut.height) * (192 * 4 + 64));
    for (int y = 0; y < astronaut.height; ++y)
        std::memcpy(padded.data() + y * (192 * 4 + 64), astronaut.bgra.data() + y * 192 * 4, 192 * 4);
    EXPECT_EQ(DetectUtility::detectFaceFeaturesInPixels(padded.data(), 192, astronaut.height, 192 * 4 + 64,
                                                        media::ImageOrientation::Up, true)
                  .faces.size(),
              1u);
}

// Boxes the face cascade finds in a photograph's background, with no two eyes in them, are no faces.
TEST_F(FaceDetector, ABoxWithoutEyesInItIsNoFace) {
    for (const char* name : {"panda-fur-160.jpg", "fallen-leaf-192.jpg"}) {
        const Picture picture = load(name);
        ASSERT_GT(picture.width, 0) << name;
        EXPECT_TRUE(detect(picture, 1).faces.empty()) << name;
    }
}

// A face of 48 pixels (a musician on a dark stage, eyes half closed): the face cascade finds its
// box, and its eyes show only in a sharper, contrast-raised enlargement of the face.
TEST_F(FaceDetector, FindsASmallFaceByItsEyes) {
    const Picture piper = load("piper-160.jpg");
    ASSERT_EQ(piper.width, 160);
    const FaceDetection found = detect(piper, 1);
    ASSERT_EQ(found.faces.size(), 1u);
    const render_view::DetectedFace& face = found.faces[0];
    EXPECT_NEAR(face.x + face.width / 2, 80, 12);  // the face, in the middle of the crop
    EXPECT_NEAR(face.y + face.height / 2, 60, 12);
    EXPECT_LT(face.width, 60);
    ASSERT_TRUE(face.hasLeftEye && face.hasRightEye);
    EXPECT_GT(face.leftEye.x, face.rightEye.x);
    EXPECT_LT(std::abs(face.leftEye.y - face.rightEye.y), face.height / 5);
    for (const render_view::FacePoint& eye : {face.leftEye, face.rightEye}) {
        EXPECT_GT(eye.x, face.x);
        EXPECT_LT(eye.x, face.x + face.width);
        EXPECT_LT(eye.y, face.y + face.height * 0.6f);
    }
}

// A face turned aside (a cameraman looking into his camera's eyepiece): the frontal cascade
// boxes nothing; the profile cascades find it, with the one eye that shows.
TEST_F(FaceDetector, FindsAFaceTurnedAside) {
    const Picture cameraman = load("cameraman-160.png");
    ASSERT_EQ(cameraman.width, 160);
    const FaceDetection found = detect(cameraman, 1);
    ASSERT_EQ(found.faces.size(), 1u);
    const render_view::DetectedFace& face = found.faces[0];
    EXPECT_NEAR(face.x + face.width / 2, 84, 16);  // the head, in the middle of the crop
    EXPECT_NEAR(face.y + face.height / 2, 80, 16);
    EXPECT_GT(face.width, 40);
    EXPECT_LT(face.width, 100);
    ASSERT_NE(face.hasLeftEye, face.hasRightEye);  // one eye shows
    const render_view::FacePoint eye = face.hasLeftEye ? face.leftEye : face.rightEye;
    EXPECT_GT(eye.x, face.x);
    EXPECT_LT(eye.x, face.x + face.width);
    EXPECT_GT(eye.y, face.y);
    EXPECT_LT(eye.y, face.y + face.height * 0.6f);
}

TEST(FaceRotation, Angles) {
    struct Case {
        const char* what;
        bool left, right, mouth, all;
        float lx, ly, rx, ry, mx, my;
        double angle;
    };
    const float pi = 3.14159265f;
    const std::vector<Case> cases = {
        {"one eye", true, false, true, true, 60, 50, 0, 0, 50, 20, 0.0},
        {"level eyes, left at larger x", true, true, false, false, 60, 50, 40, 50, 0, 0, 0.0},
        {"left eye raised", true, true, false, false, 60, 60, 40, 50, 0, 0, std::atan2(10.0, 20.0)},
        {"mouth ignored without all", true, true, true, false, 60, 60, 40, 50, 50, 20, std::atan2(10.0, 20.0)},
        {"upright with mouth", true, true, true, true, 60, 50, 40, 50, 50, 20, 0.0},
        {"mouth level with the eyes", true, true, true, true, 60, 50, 40, 50, 70, 50, 0.0},
        {"mouth beside and below", true, true, true, true, 60, 50, 40, 50, 70, 40,
         std::atan2(-10.0, 20.0) + pi / 2},
    };
    for (const Case& c : cases) {
        FaceFeature f;
        f.hasLeftEye = c.left, f.hasRightEye = c.right, f.hasMouth = c.mouth;
        f.leftEye = {c.lx, c.ly}, f.rightEye = {c.rx, c.ry}, f.mouth = {c.mx, c.my};
        EXPECT_NEAR(DetectUtility::faceRotationForFeature(f, c.all), c.angle, 1e-6) << c.what;
    }
}

// Positions found in a 200 x 100 picture (top-left origin) become the engine's 400 x 300 viewport
// pixels with the origin at the bottom left, and the engine places them there.
TEST(FaceConversion, ScalesAndFlipsIntoTheViewport) {
    FaceDetection detection;
    detection.width = 200, detection.height = 100;
    render_view::DetectedFace face;
    face.x = 20, face.y = 10, face.width = 40, face.height = 40;
    face.hasLeftEye = face.hasRightEye = face.hasMouth = true;
    face.leftEye = {50, 20}, face.rightEye = {30, 25}, face.mouth = {40, 40};
    detection.faces = {face};
    const std::vector<FaceFeature> features = render_view::engineFaceFeatures(detection, 400, 300);
    ASSERT_EQ(features.size(), 1u);
    const FaceFeature& f = features[0];
    EXPECT_FLOAT_EQ(f.x, 40);
    EXPECT_FLOAT_EQ(f.y, 150);  // bottom edge: 100 - 10 - 40 rows from the bottom, times 3
    EXPECT_FLOAT_EQ(f.width, 80);
    EXPECT_FLOAT_EQ(f.height, 120);
    EXPECT_FLOAT_EQ(f.leftEye.x, 100);
    EXPECT_FLOAT_EQ(f.leftEye.y, 240);
    EXPECT_FLOAT_EQ(f.rightEye.y, 225);
    EXPECT_FLOAT_EQ(f.mouth.y, 180);
    // The left eye is higher on screen: a positive roll from the eyes alone.
    EXPECT_NEAR(f.rotation, std::atan2(15.0, 40.0), 1e-6);
    EXPECT_TRUE(render_view::engineFaceFeatures(FaceDetection{}, 400, 300).empty());

    std::unique_ptr<HM::Graphics::IDevice> device = HM::Graphics::createDevice(nullptr, true, false, false, false);
    ASSERT_TRUE(device && device->makeCurrent());
    MoxelGraphicsController engine;
    engine.setCameraViewport(0, 0, 400, 300);
    render_view::setEngineFaceFeatures(engine, detection);
    ASSERT_EQ(engine.currentFaceFeatures().size(), 1u);
    EXPECT_FLOAT_EQ(engine.currentFaceFeatures()[0].y, 150);
    EXPECT_EQ(engine.currentEyePlacements().size(), 2u);
    render_view::setEngineFaceFeatures(engine, FaceDetection{});
    EXPECT_TRUE(engine.currentFaceFeatures().empty());
}

TEST_F(FaceDetector, TrackingDetectorLifecycle) {
    std::shared_ptr<platform::PixelBuffer> frame = platform::PixelBuffer::createWithBytes(
        astronaut.width, astronaut.height, astronaut.bgra.data(), static_cast<std::size_t>(astronaut.width) * 4);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(DetectUtility::detectFaceFeaturesInAssetImageBuffer(*frame).has_value());
    DetectUtility::beginDetectFaceFeaturesInAsset();
    for (int i = 0; i < 3; ++i) {  // the first frame searches everything, the later ones near the face
        const std::optional<FaceDetection> found = DetectUtility::detectFaceFeaturesInAssetImageBuffer(*frame);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->faces.size(), 1u) << "frame " << i;
    }
    DetectUtility::finishDetectFaceFeaturesInAsset();
    EXPECT_FALSE(DetectUtility::detectFaceFeaturesInAssetImageBuffer(*frame).has_value());
}

}  // namespace
