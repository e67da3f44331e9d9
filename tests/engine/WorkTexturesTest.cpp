// The work textures made on use and their leases: a lease that lives across a mark or a release of
// its texture is reported; a lease that ended, or the texture a mark keeps, is not; asking again
// after a mark makes a texture live again, and an idle one is released when a level-0 one is made.
// Only a held lease gives its texture: a pass cannot take the pointer of a temporary one.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/MoxelGraphicsController.h"
#include "engine/WorkTextures.h"
#include "support/EngineFixture.h"

namespace {

using engine::WorkTextureLease;
using engine::WorkTextures;
using HM::Graphics::ITexture2D;

// What a lease of this kind (a held one: an lvalue; a temporary: an rvalue) gives of its texture.
template <typename Lease>
concept GetGivesTexture = requires(Lease&& lease) {
    { std::forward<Lease>(lease).get() } -> std::same_as<ITexture2D*>;
};
template <typename Lease>
concept ArrowGivesTexture = requires(Lease&& lease) {
    std::forward<Lease>(lease).operator->();
};
template <typename Pair>
concept PairGivesTextures = requires(Pair&& pair) {
    engine::texturesOf(std::forward<Pair>(pair));
};

static_assert(GetGivesTexture<WorkTextureLease&> && GetGivesTexture<const WorkTextureLease&> &&
                  ArrowGivesTexture<WorkTextureLease&> &&
                  std::is_convertible_v<WorkTextureLease&, ITexture2D*>,
              "a held lease gives its texture");
static_assert(!GetGivesTexture<WorkTextureLease> && !GetGivesTexture<const WorkTextureLease> &&
                  !ArrowGivesTexture<WorkTextureLease> &&
                  !std::is_convertible_v<WorkTextureLease, ITexture2D*>,
              "a temporary lease gives no pointer");
static_assert(PairGivesTextures<std::array<WorkTextureLease, 2>&> &&
                  !PairGivesTextures<std::array<WorkTextureLease, 2>>,
              "only a held pair of leases gives its textures");

class WorkTexturesTest : public engine_test::EngineFixture {
protected:
    // Two levels of 8 x 6 and 4 x 3, with the pair slots the size chain makes for each.
    void attach(WorkTextures& work) {
        work.attach(&widths, &heights, &boil);
        work.sized.workPair.resize(widths.size());
        work.sized.floatWorkPair.resize(widths.size());
        work.setFaultHandler([this](std::string_view fault) { faults.emplace_back(fault); });
    }

    std::vector<int> widths{8, 4};
    std::vector<int> heights{6, 3};
    LineBoilCache boil = LineBoilCache::Off;
    std::vector<std::string> faults;
};

TEST_F(WorkTexturesTest, ALeaseAcrossAMarkOrAReleaseOfItsTextureIsReported) {
    struct Case {
        const char* name;
        std::function<void(WorkTextures&)> run;
        std::vector<std::string> faults;  // what the reports say, in order
    };
    const Case cases[] = {
        {"a level-0 work texture leased across the end of a sub-layer",
         [](WorkTextures& w) {
             const WorkTextureLease pair = w.workPairTexture(0, 0);
             w.finishSubLayer();
         },
         {"a sub-layer is finished"}},
        {"the same lease named as kept by the mark",
         [](WorkTextures& w) {
             const WorkTextureLease pair = w.workPairTexture(0, 0);
             w.finishSubLayer(&pair);
         },
         {}},
        {"the lease ended before the mark",
         [](WorkTextures& w) {
             WorkTextureLease pair = w.workPairTexture(0, 0);
             pair.reset();
             w.finishSubLayer();
         },
         {}},
        {"a level-1 work texture, which no mark makes idle",
         [](WorkTextures& w) {
             const WorkTextureLease pair = w.workPairTexture(1, 0);
             const WorkTextureLease other = w.workPairTexture(0, 0);
             w.finishSubLayer(&other);
         },
         {}},
        {"a half-float work texture leased across its retirement",
         [](WorkTextures& w) {
             const WorkTextureLease half = w.floatWorkTexture(0, 1);
             w.retireFloatWorkPair();
         },
         {"it is retired"}},
        {"a work pair leased across the retirement of the half-float pair",
         [](WorkTextures& w) {
             w.floatWorkTexture(0, 0);
             const WorkTextureLease pair = w.workPairTexture(0, 0);
             w.retireFloatWorkPair();
         },
         {}},
        {"the base picture leased across the release of the textures made on use",
         [](WorkTextures& w) {
             const WorkTextureLease base = w.basePicture();
             w.releaseTexturesMadeOnUse();
         },
         {"the textures made on use are released"}},
        {"a level-1 flow field leased across the release of every work texture",
         [](WorkTextures& w) {
             const WorkTextureLease flow = w.flowField(1);
             w.releaseAll();
         },
         {"the work textures are all released"}},
        {"a texture a second holder still has when the first ends its lease and the stage retires it",
         [](WorkTextures& w) {
             const WorkTextureLease carried = w.floatWorkTexture(0, 1);  // handed on to a later stage
             WorkTextureLease pass = w.floatWorkTexture(0, 1);
             pass.reset();
             w.retireFloatWorkPair();
         },
         {"it is retired"}},
        {"both holders of a texture end their leases before the mark",
         [](WorkTextures& w) {
             WorkTextureLease carried = w.floatWorkTexture(0, 1);
             const WorkTextureLease pass = std::move(carried);
             WorkTextureLease again = w.floatWorkTexture(0, 1);
             again.reset();
             carried = w.workPairTexture(1, 1);
             w.finishSubLayer(&pass);
             w.retireWorkTextures({w.sized.workPair[0][0].get()});
         },
         {}},
        {"a texture a held lease names is retired by its pointer",
         [](WorkTextures& w) {
             const WorkTextureLease pair = w.workPairTexture(0, 1);
             w.retireWorkTextures({pair.get()});
         },
         {"it is retired"}},
        {"a lease kept past the mark is reported again when a level-0 texture is made",
         [](WorkTextures& w) {
             const WorkTextureLease tones = w.quantizedTones();
             w.finishSubLayer();
             const WorkTextureLease made = w.levelWorkTexture(0);
         },
         {"a sub-layer is finished", "an idle work texture is released"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        faults.clear();
        {
            WorkTextures work;
            attach(work);
            c.run(work);
            EXPECT_EQ(work.outstandingLeases(), 0u);
        }
        EXPECT_EQ(faults, c.faults);
    }
}

// The marks keep their meaning: a texture asked for again after a mark is live and stays; one
// not asked for is released when a level-0 texture must be made, but not in a line-boil sequence.
TEST_F(WorkTexturesTest, AnIdleTextureIsReleasedWhenALevelZeroTextureIsMadeUnlessAskedForAgain) {
    struct Case {
        const char* name;
        bool askAgain;
        LineBoilCache boil;
        bool released;
    };
    const Case cases[] = {
        {"not asked for again", false, LineBoilCache::Off, true},
        {"asked for again after the mark", true, LineBoilCache::Off, false},
        {"in a line-boil sequence", false, LineBoilCache::Reuse, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        faults.clear();
        boil = c.boil;
        WorkTextures work;
        attach(work);
        WorkTextureLease firstLease = work.workPairTexture(0, 0);
        ITexture2D* first = firstLease.get();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->width(), 8);
        firstLease.reset();
        work.finishSubLayer();
        WorkTextureLease again;
        if (c.askAgain) {
            again = work.workPairTexture(0, 0);
            EXPECT_EQ(again.get(), first);
        }
        const WorkTextureLease half = work.floatWorkTexture(0, 0);  // a level-0 texture is made
        ASSERT_NE(half.get(), nullptr);
        EXPECT_EQ(work.sized.workPair[0][0] == nullptr, c.released);
        EXPECT_TRUE(faults.empty());
    }
}

TEST_F(WorkTexturesTest, AMovedLeaseIsCountedOnceAndEndsWithItsLastHolder) {
    WorkTextures work;
    attach(work);
    WorkTextureLease first = work.basePicture();
    HM::Graphics::ITexture2D* base = first.get();
    WorkTextureLease second = std::move(first);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(second.get(), base);
    EXPECT_EQ(work.outstandingLeases(), 1u);
    first = std::move(second);
    EXPECT_EQ(work.outstandingLeases(), 1u);
    first.reset();
    EXPECT_EQ(work.outstandingLeases(), 0u);
    work.finishSubLayer();
    EXPECT_TRUE(faults.empty());
}

// The textures of a size left are taken back, with what they hold, when the chain returns to that
// size, unless that size is above the bound or the resources were given up in between.
TEST_F(WorkTexturesTest, TheTexturesOfTheSizeLeftAreTakenBackUpToTheBound) {
    using HM::Graphics::OwnedTexture;
    auto level0 = [&](int width, int height) {
        return OwnedTexture(device->texture()->createTexture2D(
            engine::linearClampTemplate(), width, height, HM::Graphics::TextureFormat::RGBA8,
            HM::Graphics::PixelFormat::RGBA, HM::Graphics::PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
    };
    struct Case {
        const char* name;
        int width, height;  // the size left and returned to
        bool releaseBetween;
        bool takenBack;
    };
    const Case cases[] = {
        {"a screen-sized chain", 8, 6, false, true},
        {"at the bound", 2048, 2048, false, true},
        {"above the bound", 2048, 2049, false, false},
        {"the resources given up in between", 8, 6, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        faults.clear();
        WorkTextures work;
        attach(work);
        work.sized.levelInputTexture[0] = level0(c.width, c.height);
        ITexture2D* left = work.sized.levelInputTexture[0].get();
        work.sized.preparedIdentity = 42;
        WorkTextureLease pair = work.workPairTexture(0, 0);  // made on use, and idle below
        ASSERT_NE(pair.get(), nullptr);
        pair.reset();
        work.finishSubLayer();

        work.changeSize(4, 4);
        EXPECT_TRUE(work.sized.levelInputTexture[0] == nullptr);  // the other size starts from nothing
        EXPECT_FALSE(work.sized.preparedIdentity);
        work.sized.levelInputTexture[0] = level0(4, 4);
        if (c.releaseBetween) {
            work.releaseAll();
            work.sized.levelInputTexture[0] = level0(4, 4);
        }
        work.changeSize(c.width, c.height);
        EXPECT_EQ(work.sized.levelInputTexture[0].get() == left && left != nullptr, c.takenBack);
        EXPECT_EQ(work.sized.preparedIdentity == std::optional<std::uint64_t>(42), c.takenBack);
        // What was idle when the size was left went then: no slot of the other record is listed.
        EXPECT_TRUE(work.sized.idleLevelZero.empty());
        if (c.takenBack) {
            EXPECT_TRUE(work.sized.workPair[0][0] == nullptr);
        }
        // And the size left now is taken back in turn.
        work.changeSize(4, 4);
        EXPECT_TRUE(work.sized.levelInputTexture[0] != nullptr);
        EXPECT_TRUE(faults.empty());
    }
}

}  // namespace
