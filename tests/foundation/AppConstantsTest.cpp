#include "foundation/AppConstants.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

using namespace foundation;

// Which model tests and tiers an identifier passes.
struct ModelCase {
    const char* identifier;
    std::vector<std::string> models;  // the model tests that are true; every other one is false
    bool ax, a8, a9, is4SUp, is5Up;
};

std::vector<std::string> modelsOf(const DeviceModel& m) {
    std::vector<std::string> r;
#define CHECK(name) \
    if (m.name()) r.push_back(#name);
    CHECK(is3GS)
    CHECK(is4) CHECK(is4S) CHECK(is5) CHECK(is5S) CHECK(is6) CHECK(is6Plus) CHECK(is6S) CHECK(is6SPlus)
        CHECK(isSE) CHECK(is7) CHECK(is7Plus) CHECK(is15) CHECK(is15Plus) CHECK(is15Pro) CHECK(is15ProMax)
            CHECK(isTouch3) CHECK(isTouch4) CHECK(isTouch5) CHECK(isTouch6) CHECK(isIPad1) CHECK(isIPad2)
                CHECK(isIPad3) CHECK(isIPad4) CHECK(isIPadAir) CHECK(isIPadAir2) CHECK(isIPadPro)
                    CHECK(isIPadPro2)
#undef CHECK
                        return r;
}

TEST(DeviceModel, IdentifierRulesAndTiers) {
    const ModelCase cases[] = {
        {"x86_64", {}, true, true, true, true, true},  // unknown: every tier passes
        {"iPhone9,3", {"is7"}, true, true, true, true, true},
        {"iPhone9,4", {"is7Plus"}, true, true, true, true, true},
        {"iPhone7,2", {"is6"}, true, true, false, true, true},
        {"iPhone7,1", {"is6Plus"}, true, true, false, true, true},
        {"iPhone6,1", {"is5S"}, true, false, false, true, true},
        {"iPhone5,2", {"is5"}, false, false, false, true, true},
        {"iPhone4,1", {"is4S"}, false, false, false, true, false},
        {"iPhone3,1", {"is4"}, false, false, false, false, false},
        {"iPhone2,1", {"is3GS"}, false, false, false, false, false},
        {"iPhone16,2", {"is15ProMax"}, true, true, true, true, true},
        {"iPod7,1", {"isTouch6"}, true, true, false, true, true},
        {"iPod5,1", {"isTouch5"}, false, false, false, true, false},
        {"iPod4,1", {"isTouch4"}, false, false, false, false, false},
        {"iPad3,3", {"isIPad3"}, false, false, false, true, false},
        {"iPad3,4", {"isIPad4"}, false, false, false, true, true},
        {"iPad4,1", {"isIPadAir"}, true, false, false, true, true},
        {"iPad5,3", {"isIPadAir2"}, true, true, false, true, true},
        {"iPad1,1", {"isIPad1"}, false, false, false, false, false},
        {"iPad2,1", {"isIPad2"}, false, false, false, true, false},
    };
    for (const auto& c : cases) {
        DeviceModel m(c.identifier);
        EXPECT_EQ(modelsOf(m), c.models) << c.identifier;
        EXPECT_EQ(m.hasAXGPU(), c.ax) << c.identifier;
        EXPECT_EQ(m.hasA8GPUOrHigher(), c.a8) << c.identifier;
        EXPECT_EQ(m.hasA9GPUOrHigher(), c.a9) << c.identifier;
        EXPECT_EQ(m.is4SOrHigher(), c.is4SUp) << c.identifier;
        EXPECT_EQ(m.is5OrHigher(), c.is5Up) << c.identifier;
    }
    EXPECT_EQ(AppConstants::defaultRealtimeFramerate(DeviceModel("x86_64")), 30);
    EXPECT_EQ(AppConstants::defaultRealtimeFramerate(DeviceModel("iPhone6,1")), 24);
    EXPECT_EQ(AppConstants::defaultNonRealtimeUpdateRate(DeviceModel("x86_64")), 0.05000000074505806);
    EXPECT_EQ(AppConstants::defaultNonRealtimeUpdateRate(DeviceModel("iPhone5,1")), 0.10000000149011612);
}

TEST(DeviceUtility, MemoryClasses) {
    struct Case {
        std::uint64_t bytes;
        std::uint32_t megabytes;
        bool low, high;
        double budgetSide;
    };
    for (const Case& c :
         {Case{2147483648ull, 2048, false, true, 5500}, Case{1006632960ull, 1024, false, true, 5500},
          Case{1005584384ull, 896, false, false, 4500}, Case{278921216ull, 256, true, false, 4500},
          Case{402653184ull, 384, false, false, 4500}, Case{0, 0, true, false, 4500}}) {
        const auto mb = DeviceUtility::memorySizeForBytes(c.bytes);
        EXPECT_EQ(mb, c.megabytes) << c.bytes;
        EXPECT_EQ(DeviceUtility::hasLowMemory(mb), c.low) << c.bytes;
        EXPECT_EQ(DeviceUtility::hasHighMemory(mb), c.high) << c.bytes;
        EXPECT_EQ(AppConstants::maximumHighResolutionImageSize(DeviceUtility::hasHighMemory(mb)),
                  c.budgetSide);
    }
    EXPECT_GT(DeviceUtility::memorySize(), 0u) << "this machine's memory, from sysconf";
}

TEST(AppConstants, FullResolutionBudgets) {
    struct Case {
        Size image;
        double side;
        Size expected;
    };
    for (const Case& c : {Case{{4032, 3024}, 4500, {5196, 3897}}, Case{{6000, 4000}, 4500, {5511, 3674}},
                          Case{{1000, 1000}, 4500, {4500, 4500}}, Case{{4032, 3024}, 5500, {6351, 4763}}}) {
        EXPECT_EQ(AppConstants::maximumHighResolutionSizeForImageSize(c.image, c.side), c.expected)
            << c.image.width << "x" << c.image.height << " at " << c.side;
    }
}

TEST(AppConstants, ExportPresetOrientationAndAngles) {
    EXPECT_FALSE(AppConstants::videoAssetExportDefaultPreset(1920, 1080));
    EXPECT_EQ(AppConstants::videoAssetExportDefaultPreset(1920, 1081), "1920x1080");
    EXPECT_FALSE(AppConstants::videoAssetExportDefaultPreset(1280, 720));

    struct Step {
        int remembered, reading, result;
    };
    for (const Step& s : {Step{0, 5, 1}, Step{0, 0, 1}, Step{0, 6, 1}, Step{0, 3, 3}, Step{3, 5, 3},
                          Step{3, 0, 3}, Step{3, 4, 4}, Step{0, -2, -2}, Step{2, 9, 9}})
        EXPECT_EQ(AppConstants::nextRememberedOrientation(s.remembered, s.reading), s.result)
            << s.remembered << " then " << s.reading;

    EXPECT_DOUBLE_EQ(AppConstants::angleForOrientation(2), M_PI);
    EXPECT_DOUBLE_EQ(AppConstants::angleForOrientation(3), M_PI / 2);
    EXPECT_DOUBLE_EQ(AppConstants::angleForOrientation(4), -M_PI / 2);
    EXPECT_EQ(AppConstants::angleForOrientation(1), 0);
    EXPECT_EQ(AppConstants::angleForOrientation(5), 0);
}

TEST(DeviceUtility, VersionsCompareDigitRunsAsNumbers) {
    struct Case {
        const char* system;
        const char* version;
        bool atLeast;
    };
    for (const Case& c : {Case{"6.1.0-18-amd64", "6.1", true}, Case{"10.0", "9.3", true},
                          Case{"9.3", "10.0", false}, Case{"8.0", "8.0", true}, Case{"8", "8.0", false},
                          Case{"8.0.1", "8.0", true}, Case{"08.1", "8.01", true}})
        EXPECT_EQ(DeviceUtility::versionGreaterThanOrEqual(c.system, c.version), c.atLeast)
            << c.system << " >= " << c.version;
}

// A main window of a chosen size and pixel ratio, as the app would report.
class FakeApplication : public Application {
public:
    FakeApplication(Rect bounds, double ratio, EdgeInsets insets = {})
        : bounds_(bounds), ratio_(ratio), insets_(insets) {}
    Rect mainWindowBounds() const override { return bounds_; }
    double devicePixelRatio() const override { return ratio_; }
    EdgeInsets safeAreaInsets() const override { return insets_; }
    void setInteractionEventsIgnored(bool ignored) override { changes.push_back(ignored); }
    std::vector<bool> changes;

private:
    Rect bounds_;
    double ratio_;
    EdgeInsets insets_;
};

class ScreenTest : public ::testing::Test {
protected:
    void TearDown() override { ApplicationUtility::setApplication(nullptr); }
};

TEST_F(ScreenTest, DisplayClassesAndFramesFollowTheMainWindow) {
    ApplicationUtility::setApplication(std::make_shared<FakeApplication>(Rect{0, 0, 414, 896}, 2));
    EXPECT_TRUE(DeviceUtility::has6Point1InchDisplay());
    EXPECT_FALSE(DeviceUtility::has6Point5InchDisplay());
    ApplicationUtility::setApplication(std::make_shared<FakeApplication>(Rect{0, 0, 414, 896}, 3));
    EXPECT_FALSE(DeviceUtility::has6Point1InchDisplay());
    EXPECT_TRUE(DeviceUtility::has6Point5InchDisplay());

    auto app = std::make_shared<FakeApplication>(Rect{0, 0, 375, 812}, 3, EdgeInsets{44, 0, 34, 0});
    ApplicationUtility::setApplication(app);
    EXPECT_TRUE(DeviceUtility::has5Point8InchDisplay());
    EXPECT_TRUE(DeviceUtility::hasSafeAreaInsetDisplay());
    EXPECT_EQ(AppConstants::defaultNavigationBarHeight(), 44 + 44);
    EXPECT_EQ(AppConstants::defaultAlbumViewFrame(), (Rect{0, 0, 375, 812 - 88 - 98}));
    EXPECT_FALSE(AppConstants::cameraViewIsTransparent());
    EXPECT_EQ(AppConstants::defaultCameraViewFrame(), AppConstants::defaultAlbumViewFrame());
    EXPECT_EQ(AppConstants::screenScale(), 3);

    // Nested suspensions of touch delivery: one change each way.
    ApplicationUtility::beginIgnoringInteractionEvents();
    ApplicationUtility::beginIgnoringInteractionEvents();
    ApplicationUtility::endIgnoringInteractionEvents();
    EXPECT_TRUE(ApplicationUtility::isIgnoringInteractionEvents());
    ApplicationUtility::endIgnoringInteractionEvents();
    ApplicationUtility::endIgnoringInteractionEvents();  // unmatched: ignored
    EXPECT_FALSE(ApplicationUtility::isIgnoringInteractionEvents());
    EXPECT_EQ(app->changes, (std::vector<bool>{true, false}));
}

}  // namespace
