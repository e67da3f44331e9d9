// How many passes a frame of each listed look draws (the count the bench's profile prints), held
// below a bound per look: a change that makes a look draw more passes fails here, whatever the
// time on this machine. The frames are the first of the line boil on a 96 x 64 picture, whose
// level chain (96x64 down to 1x1) is all of small levels, which the tensor pyramid fills several
// steps a pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "engine/FrameProfile.h"
#include "engine/passes/StructureTensor.h"
#include "graphics/Graphics.h"
#include "styles/StyleRegistry.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/RenderCheck.h"

namespace {

// The most passes the first frame of each listed look may draw at 96 x 64 (what it draws now). A
// look added to the list needs its row; a row for a look no longer listed fails too.
const std::map<std::string, int> kMostPasses = {
    {"squiggleOriginalStyle", 53},        {"NewSmoothStyle", 216},       {"NewAltCartoonStyleB5", 844},
    {"GPU4ShockLStyle", 1155},            {"ComicStyle0B", 545},         {"AlternateCartoonStyle1f", 973},
    {"graphicHatchStyle11", 1613},        {"GPU4ShockST3AStyle", 198},   {"NewMessyStyle", 629},
    {"ThinHatchedLineStyle1h1xx", 1750},  {"BrackwenLinesStyleNS5A_3dX", 681},
    {"BrackwenLinesStyleNS6a4", 1138},
};

int passesOf(const engine::profile::Report& report) {
    int passes = 0;
    for (const engine::profile::Line& line : report.passes) passes += line.count;
    return passes;
}

TEST(LookPassCounts, EachListedLookDrawsNoMorePassesThanItsBound) {
    setenv("GALLIVM_PERF", "nopt", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    styles_test::usePrivateProgramCache();
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 device";
    styles_test::applyAnimation(target, "Noise");
    const styles_test::Picture picture = styles_test::makePicture(96, 64);
    std::map<std::string, int> listed;
    for (const styles::ListedLook& look : styles::listedLooks()) {
        const std::string name(look.className);
        SCOPED_TRACE(name);
        const styles::StylePreset* preset = styles::findLook(name);
        ASSERT_NE(preset, nullptr);
        styles_test::applyLook(target, *preset);
        engine::MoxelGraphicsController& engine = target.engine();
        ASSERT_TRUE(styles_test::setPicture(engine, picture));
        engine.setLineBoilCache(LineBoilCache::Refresh);
        engine::profile::take();
        engine::profile::setEnabled(true);
        const bool drawn = styles_test::renderFrame(engine, 0).has_value();
        engine::profile::setEnabled(false);
        ASSERT_TRUE(drawn);
        const int passes = passesOf(engine::profile::take());
        listed[name] = passes;
        const auto bound = kMostPasses.find(name);
        if (bound == kMostPasses.end()) {
            ADD_FAILURE() << name << " is listed but has no bound (it draws " << passes << " passes)";
            continue;
        }
        EXPECT_LE(passes, bound->second) << name;
    }
    for (const auto& [name, bound] : kMostPasses)
        EXPECT_TRUE(listed.count(name) == 1) << name << " has a bound but is not listed";
}

}  // namespace
