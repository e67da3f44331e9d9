// Bundle pictures by name: the "@2x" rule of the uncached form (a 3x screen asks for "@2x"), the
// scale that the file name gives, missing files, and the cached form's one picture per name.
#include <gtest/gtest.h>

#include "media/BundleImages.h"
#include "media/Canvas.h"
#include "media/ImageFiles.h"
#include "platform/bundle/Bundle.h"
#include "tests/media/support/TestImages.h"

namespace media {
namespace {

namespace fs = std::filesystem;

class BundleImages : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::makeTestFolder("bundle");
        // Each file a solid picture whose side tells which one was read.
        write("pic.png", 4);
        write("pic@2x.png", 8);
        write("pic@3x.png", 12);
        write("plain.png", 5);
        write("cached.png", 6);
        write("cached@3x.png", 18);
        write("only1x.png", 7);
        platform::Bundle::setResourceDirectory(dir);
    }
    void TearDown() override {
        platform::Bundle::setResourceDirectory({});
        setScreenScale(0);
        fs::remove_all(dir);
    }
    void write(const std::string& name, int side) {
        ImageRef image = beginImageContextWithSize({double(side), double(side)}, false, 1, [&](Canvas& c) {
            c.fillRect({0, 0, double(side), double(side)}, Color{0.2, 0.4, 0.6, 1});
        });
        ASSERT_TRUE(writePngRepresentationWithMetadata(*image, nullptr, dir / name));
    }
    fs::path dir;
};

TEST_F(BundleImages, UncachedFormFollowsTheScreenScale) {
    struct Case {
        const char* name;
        double screen;
        bool useScreenScale;
        int side;  // 0: null
        double scale;
    } cases[] = {
        {"pic", 1, true, 4, 1},
        {"pic", 2, true, 8, 2},
        {"pic", 3, true, 8, 2},        // a 3x screen asks for "@2x", never "@3x"
        {"pic", 3, false, 4, 1},       // screen scale not wanted
        {"pic.png", 3, true, 8, 2},    // the extension goes before "@2x" is added
        {"plain", 2, true, 0, 0},      // no "plain@2x.png": null, no fallback to the plain file
        {"plain", 1.5, true, 5, 1},
        {"missing", 1, true, 0, 0},
        {"../pic", 1, true, 0, 0},     // never outside the bundle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.screen));
        setScreenScale(c.screen);
        ImageRef image = imageNamed(c.name, false, "png", c.useScreenScale);
        if (c.side == 0) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.side);
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_EQ(image->size(), (Size{c.side / c.scale, c.side / c.scale}));
        EXPECT_EQ(test::pixelAt(*image->bitmap(), 0, 0), 0x336699FFu);
    }
    // Another extension, and the short forms (png, screen scale, uncached).
    setScreenScale(1);
    EXPECT_FALSE(imageNamed("pic", false, "jpg"));
    ImageRef a = imageFromBundleNamed("pic");
    ImageRef b = imageFromBundleNamed("pic");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);  // read anew each time
    EXPECT_EQ(a->pixelWidth(), 4);
}

TEST_F(BundleImages, CachedFormAnswersOnePicturePerName) {
    setScreenScale(3);
    ImageRef first = imageNamed("cached", true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixelWidth(), 18);  // the best fit for the screen: "@3x"
    EXPECT_EQ(first->scale(), 3);
    EXPECT_EQ(imageNamed("cached", true), first);
    EXPECT_EQ(imageNamed("cached.png", true), first);
    // The file going away does not matter once the picture is cached.
    fs::remove(dir / "cached.png");
    fs::remove(dir / "cached@3x.png");
    EXPECT_EQ(imageNamed("cached", true), first);

    // Without a file for the screen's scale the plain one serves; a missing name stays null and
    // is found once its file exists.
    ImageRef plain = imageNamed("only1x", true);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->scale(), 1);
    EXPECT_FALSE(imageNamed("late", true));
    write("late.png", 3);
    ImageRef late = imageNamed("late", true);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->pixelWidth(), 3);
}

// The pictures the help bubbles, the introduction and the share chooser load, shipped in the
// application's own resource folder at both scales.
TEST(ShippedBundleImages, HelpIntroductionAndShareIconPictures) {
    struct Case {
        const char* name;
        Size points;
    } cases[] = {{"popoverDownArrow", {36, 13}}, {"introBefore", {240, 240}}, {"introAfter", {240, 240}},
                 {"shareSave", {40, 40}},        {"shareShare", {40, 40}},    {"shareMessages", {40, 40}},
                 {"shareInstagram", {40, 40}},   {"shareFacebook", {40, 40}}, {"shareMessenger", {40, 40}}};
    for (double scale : {1.0, 2.0, 3.0}) {
        setScreenScale(scale);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            ImageRef image = imageNamed(c.name, false);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(), c.points);
            EXPECT_EQ(image->scale(), scale >= 2 ? 2 : 1);
        }
    }
    setScreenScale(0);
}

}  // namespace
}  // namespace media
