// A line input held for the sub-layers that compute it alike is read by another sub-layer only
// where the programs its chain was drawn with, taken as that sub-layer's own, are the same: the
// programs are those the chain looked up while it drew, so a pass the chain draws joins the
// comparison without being named anywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ProgramCache.h"
#include "engine/ResultCache.h"
#include "styles/StyleRegistry.h"
#include "tests/engine/support/EngineRecordAccess.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/ListedLooks.h"
#include "tests/styles/support/RenderCheck.h"

using engine::MoxelGraphicsController;

namespace {

constexpr int kEdge = 1;

class LineInputSharing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("GALLIVM_PERF", "nopt", 0);
        setenv("LP_NUM_THREADS", "0", 0);
        styles_test::useRunProgramCache();
    }

    // "Retro" drawn once with results shared: two of its Edge sub-layers draw one shock chain.
    void SetUp() override {
        target_ = std::make_unique<styles_test::EngineTarget>();
        ASSERT_TRUE(target_->start()) << "no OpenGL ES 3 device";
        target_->engine().setResultSharing(true);
        const styles::StylePreset* retro = styles::findLookByTitleOrClass("Retro");
        ASSERT_NE(retro, nullptr);
        styles_test::applyLook(*target_, *retro);
        ASSERT_TRUE(styles_test::setPicture(target_->engine(), styles_test::makePicture(64, 48)));
        ASSERT_TRUE(styles_test::renderFrame(target_->engine(), 0));
    }

    const ProgramCache& cache() { return programsOf(target_->engine()).programCache; }

    // The chain of the Edge sub-layer of `from`, drawn with `drawnWith`, as the Edge sub-layer of
    // `layer` would draw it.
    std::uint64_t as(const std::vector<ProgramLabel>& drawnWith, int from, int layer) {
        return engine::chainProgramsIdentity(cache(), drawnWith, from, kEdge, layer, kEdge);
    }

    std::unique_ptr<styles_test::EngineTarget> target_;
};

TEST_F(LineInputSharing, AnotherSubLayerReadsTheCopyOnlyWhereItsProgramsAreTheSame) {
    // Layer 5's Edge sub-layer and the other one whose shock programs are written alike.
    const auto directional = [&](int layer) {
        return cache().contentHash(subLayerEntry(SubLayerKind::DirectionalShock, layer, kEdge));
    };
    ASSERT_NE(directional(5), 0u);
    int partner = -1;
    for (int layer = 0; layer < 5; ++layer)
        if (directional(layer) == directional(5)) partner = layer;
    ASSERT_GE(partner, 0) << "no other Edge sub-layer of Retro draws the shock chain of layer 5";

    const std::vector<ProgramLabel> drawn = {
        subLayerEntry(SubLayerKind::ShockStreamline, 5, kEdge),
        subLayerEntry(SubLayerKind::DirectionalShock, 5, kEdge),
        ProgramEntry::Tensor,
        ProgramEntry::BicubicResample,
    };
    std::vector<ProgramLabel> withAnotherPass = drawn;
    withAnotherPass.insert(withAnotherPass.begin() + 2, ProgramEntry::Invert);
    const std::uint64_t held = as(drawn, 5, 5);
    struct Case {
        const char* what;
        std::uint64_t identity;
        bool same;
    };
    const std::vector<Case> cases = {
        {"the partner, whose programs are written alike", as(drawn, 5, partner), true},
        {"a chain that drew one more pass", as(withAnotherPass, 5, 5), false},
        {"a chain without the last pass", as({drawn.begin(), drawn.end() - 1}, 5, 5), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.identity == held, c.same) << c.what;

    // Layer 5's directional shock written with another sigma: its chain is no longer the
    // partner's, though the shared programs are.
    MoxelGraphicsController& engine = target_->engine();
    const char* key = "Layer5 Edge GPU4 Shock SigmaG";
    engine.setAdjustment(key, true, engine.getAdjustment(key) < 0.5f ? 0.75f : 0.25f);
    ASSERT_TRUE(styles_test::renderFrame(engine, 0));
    ASSERT_NE(directional(5), directional(partner));
    EXPECT_NE(as(drawn, 5, partner), as(drawn, 5, 5));
    const std::vector<ProgramLabel> shared = {ProgramEntry::Tensor, ProgramEntry::BicubicResample};
    EXPECT_EQ(as(shared, 5, partner), as(shared, 5, 5));
}

}  // namespace
