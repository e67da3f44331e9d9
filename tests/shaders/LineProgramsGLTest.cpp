// The orientation, line and smoothing programs on the real graphics device (Mesa): every option
// set the engine can ask for compiles and links, and the passes compute what they should on
// tiny pictures.
#include "shaders/DarkenBrighten.h"
#include "shaders/EigenvectorSnippets.h"
#include "shaders/GuidedFilter.h"
#include "shaders/Kernels.h"
#include "shaders/MorphologyPrograms.h"
#include "shaders/ShockPrograms.h"
#include "shaders/SketchPrograms.h"
#include "shaders/StreamlinePrograms.h"
#include "shaders/StructureTensorPrograms.h"
#include "shaders/XDoGPrograms.h"
#include "tests/shaders/support/PassRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace HM::Graphics;
using shaders::Precision;
using shaders::ProgramSlot;
using shaders::ProgramTexts;
using shaders_test::at;
using shaders_test::kBudget;

// The text starts at the swizzle, so it has to follow the name of an output variable directly. It
// goes to the min/max and thinning builders, and the tests that draw with those programs check its
// effect: green reads 1, and for the thinning blue and alpha read 0.
const std::string kOutputSuffix = ".gba = vec3(1.0, 0.0, 0.0)";

// The fixture base supplies the slots, textures and draws. This class adds the link check with its
// count, which the three sweeps over option sets use, and the drawing tests below take their
// helpers from the base through it.
class LineProgramsGLTest : public shaders_test::PassFixture {
protected:
    // Builds through `build` into a fresh slot, expects a linked program and releases it;
    // on failure prints the log and the texts.
    void expectLinks(const std::string& what, const std::function<void(ProgramSlot*)>& build,
                     const std::function<ProgramTexts()>& texts) {
        // The count goes up before anything can fail, so the totals checked at the end of the
        // sweeps say how many option sets were visited, not how many linked.
        ++built;
        ProgramSlot* s = slot();
        build(s);
        // A fatal assertion leaves this helper and not the test that called it, so a sweep goes on
        // with its next option set. In that case the slot is not released here.
        ASSERT_NE(*s, nullptr) << what;
        // The texts are produced a second time only when the link failed. The two callbacks must
        // therefore describe the same options, or the printed source is not the source of the
        // program that failed.
        if (!linked(*s)) {
            const ProgramTexts t = texts();
            ADD_FAILURE() << what << "\n"
                          << (*s)->infoLog() << "\n--- vertex\n"
                          << t.vertex << "--- fragment\n"
                          << t.fragment;
        }
        // The sweeps build well over a hundred programs per test, so each slot is given back as
        // soon as its link has been checked.
        release(s);
    }
    // GoogleTest makes a new fixture object for each test, so every sweep counts from zero.
    int built = 0;
};

// ---------------------------------------------------------------------------------------------
// Every program kind over the option sets the engine builds (and the neighbouring ones) links; a
// program type naming a uniform or sampler its text lacks would fail the link.

TEST_F(LineProgramsGLTest, GradientAndFlowXDoGLinkForEveryEngineOptionSet) {
    // One row of channel settings for the gradient pass: the channels read, the channels written,
    // and whether the output is written per channel. Of the five rows below, only the third sets
    // the flag, and it is also the only one with two output channels.
    struct Lists {
        std::vector<int> input, output;
        bool perChannel;
    };
    // Plain, with saturation, with saturation written separately, three-tone, three-tone with
    // saturation.
    const Lists lists[] = {{{0}, {0}, false},
                           {{0, 1}, {0}, false},
                           {{0, 1}, {0, 1}, true},
                           {{3}, {0}, false},
                           {{1, 3}, {0}, false}};
    // Seven kinds, five channel rows and three forms give 105 programs. Kinds 1 and 7 are left out
    // here and appear in the flow sweep below.
    for (int kind : {0, 2, 3, 4, 5, 6, 8})
        for (const Lists& l : lists)
            for (int form : {0, 1, 2}) {
                // The long kernel goes with form 0 and the short one with forms 1 and 2, so both
                // lengths are covered without another loop.
                const int taps = form == 0 ? 19 : 7;
                // The direction alternates with the parity of kind plus form, which covers both
                // directions without doubling the sweep. Kind 2 with form 1 gives 3, so minor is
                // false; kind 2 with form 2 gives 4, so it is true.
                const bool minor = (kind + form) % 2 == 0;
                // The callbacks capture this object by reference. That holds because expectLinks
                // calls them before it returns, while the object is still in scope.
                const shaders::GradientXDoGOptions options{
                    .kind = static_cast<shaders::XDoGThresholdKind>(kind),
                    .taps = taps,
                    .inputChannels = l.input,
                    .outputChannels = l.output,
                    .perChannelOutput = l.perChannel,
                    .img1IsTensor = true,
                    .minor = minor,
                    .sigma = 1.0,
                    .scale = 1.5,
                    .p = 41.0f,
                    .phi = 0.1f,
                    .budget = kBudget,
                    .img0Precision = kind == 4 ? Precision::Low : Precision::Medium,
                    .precision = Precision::High,
                    .form = static_cast<shaders::XDoGForm>(form)};
                // Both callbacks must be given the same options object, since the second one
                // prints the source that the first one built.
                expectLinks(
                    "gradient xDoG", [&](ProgramSlot* s) { shaders::buildGradientXDoGProgram(s, options); },
                    [&] { return shaders::gradientXDoGProgramTexts(options); });
            }
    // The flow pass: every kind with the engine's uniform/hardness pairs, both integration
    // orders ("NME Order" 1 and 2), with and without the curvature limit, both directions, a
    // tensor or an eigenvector texture, and with the darkness exponent below 1.
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8})
        for (const std::vector<int>& channels : {std::vector<int>{0}, std::vector<int>{0, 1}})
            for (int order : {1, 2})
                for (bool curvature : {false, true})
                    for (int taps : {(kind + order) % 2 ? 19 : 7}) {
                        // The uniform and hard flags are set together, and only for kinds 2 to 6
                        // with the curvature limit on. The same kinds with the limit off cover the
                        // form with its threshold numbers given as constants in the options.
                        const bool uniforms = kind >= 2 && kind <= 6 && curvature;
                        // The eigenvector texture is used for order 1 with the curvature limit and
                        // 19 taps. With order 1 the 19 taps fall to the even kinds, so that is
                        // kinds 0, 2, 4, 6 and 8 with two channel lists: 10 of the 72 flow
                        // programs.
                        const bool tensor = !(order == 1 && curvature && taps == 19);
                        // Both tap counts are odd, so the result depends on the order alone. Order
                        // 1 gives 1 + 19 = 20 and minor is false; order 2 gives 2 + 19 = 21 and
                        // minor is true. With 7 taps the outcome is the same.
                        const bool minor = (order + taps) % 2 == 1;
                        // A single channel goes with a darkness exponent of 1 and the two-channel
                        // list with 0.5, so both exponents meet every kind, order and curvature
                        // setting.
                        const shaders::FlowXDoGOptions options{
                            .threshold = {.kind = static_cast<shaders::XDoGThresholdKind>(kind),
                                          .useUniforms = uniforms,
                                          .hard = uniforms,
                                          .phi = 0.1f,
                                          .epsilon = 0.5f,
                                          .darknessExponent = channels.size() == 1 ? 1.0f : 0.5f,
                                          .edge0 = 0.25f,
                                          .edge1 = 0.55f,
                                          .width = 0.1f,
                                          .midtone = 0.73f},
                            .taps = taps,
                            .channels = channels,
                            .img1IsTensor = tensor,
                            .integrationOrder = order,
                            .sigma = 4.0,
                            .scale = 1.5,
                            .curvatureLimited = curvature,
                            .step = 1.0f,
                            .minor = minor,
                            .budget = kBudget,
                            .precision = Precision::High,
                            .form = shaders::XDoGForm::Unrolled};
                        expectLinks(
                            "flow xDoG", [&](ProgramSlot* s) { shaders::buildFlowXDoGProgram(s, options); },
                            [&] { return shaders::flowXDoGProgramTexts(options); });
                    }
    // The loops visit 105 gradient and 9 x 2 x 2 x 2 = 72 flow option sets, 177 in total. The
    // bound is a floor that catches a loop list emptied or cut short by accident, since a sweep
    // that builds nothing would otherwise pass.
    EXPECT_GT(built, 150);
}

TEST_F(LineProgramsGLTest, ShockStreamlineAndDarkenBrightenLinkForEveryEngineOptionSet) {
    // Shock filter: the unscaled kernel and a scaled one (resampled), each switch, with and
    // without the threshold.
    for (int taps : {5, 7, 9})
        for (bool swap : {false, true})
            for (bool major : {false, true})
                for (float tau : {0.0f, 0.1f}) {
                    // The scale is tied to the tap count: 5 taps use 1.0, 7 use 1.2 and 9 use 1.5.
                    // The shock loops therefore make 3 x 2 x 2 x 2 = 24 programs.
                    const double scale = taps == 5 ? 1.0 : (taps == 7 ? 1.2 : 1.5);
                    // The eigenvector input is paired with one switch setting, swap and major both
                    // on; the other three settings read a tensor.
                    const bool tensor = !(swap && major);
                    const shaders::ShockFilterOptions options{.taps = taps,
                                                              .swap = swap,
                                                              .major = major,
                                                              .scale = scale,
                                                              .tauS = tau,
                                                              .tensorInput = tensor,
                                                              .budget = kBudget,
                                                              .precision = Precision::High};
                    expectLinks(
                        "shock", [&](ProgramSlot* s) { shaders::buildShockFilterProgram(s, options); },
                        [&] { return shaders::shockFilterProgramTexts(options); });
                }
    // Directional shock over the "GPU4 Shock SigmaG" range and both thresholds.
    for (float sigmaG : {0.1f, 1.5f, 4.0f})
        for (float tau : {0.0f, 0.005f})
            for (bool tensor : {true, false})
                expectLinks(
                    "directional shock",
                    [&](ProgramSlot* s) {
                        // The arguments are passed loose, not in an options struct, so this list
                        // and the one in the texts callback have to be kept equal by hand.
                        shaders::buildDirectionalShockProgram(s, 5, tensor, sigmaG, tau, kBudget,
                                                              shaders::Precision::High);
                    },
                    [&] {
                        return shaders::directionalShockProgramTexts(5, tensor, sigmaG, tau, kBudget,
                                                                     shaders::Precision::High);
                    });
    // Streamline integration: the output types of the noise smoothing (0), flow smoothing (1) and
    // the GPU4 chain (5) with their tap counts ("Noise Dimension" 5 to 11, dimensions up to 17,
    // floor(4 sigma) + 1 up to 41), both orders, both limits, both directions.
    for (int type : {0, 1, 5})
        for (int taps : {5, 11, 17, 41})
            for (int order : {1, 2})
                for (bool curvature : {false, true})
                    for (bool minor : {true, false}) {
                        // The 41-tap kernel is built for output type 5 alone. Types 0 and 1 keep
                        // three tap counts and type 5 has four, which with eight settings of
                        // order, limit and direction gives 24 + 24 + 32 = 80 programs.
                        if (taps == 41 && type != 5) continue;
                        // The input is an eigenvector texture only for type 1 along the minor
                        // direction with order 1, at both curvature settings; the remaining
                        // combinations read a tensor.
                        const shaders::StreamlineIntegrationOptions options{
                            .taps = taps,
                            .integrationOrder = order,
                            .curvatureLimited = curvature,
                            .outputType = static_cast<shaders::StreamlineOutput>(type),
                            .tensorInput = !(type == 1 && minor && order == 1),
                            .minor = minor,
                            .budget = kBudget,
                            .sigma = 2.0,
                            .scale = 1.0,
                            .precision = Precision::High};
                        expectLinks(
                            "streamline",
                            [&](ProgramSlot* s) { shaders::buildStreamlineIntegrationProgram(s, options); },
                            [&] { return shaders::streamlineIntegrationProgramTexts(options); });
                    }
    // A step other than one texel declares its own step vector.
    const shaders::StreamlineIntegrationOptions stepTwo{.taps = 9,
                                                        .integrationOrder = 2,
                                                        .curvatureLimited = false,
                                                        .outputType = shaders::StreamlineOutput::Alpha,
                                                        .budget = kBudget,
                                                        .sigma = 2.0,
                                                        .scale = 1.0,
                                                        .step = 2.0f,
                                                        .precision = Precision::High};
    // This one is built outside the loops because the option sets above leave the step at its
    // default.
    expectLinks(
        "streamline with step 2",
        [&](ProgramSlot* s) { shaders::buildStreamlineIntegrationProgram(s, stepTwo); },
        [&] { return shaders::streamlineIntegrationProgramTexts(stepTwo); });
    // Darken/brighten: the engine's GPU4 tone mapping ("DimensionE" 5 to 11, RGBA) and the
    // other variants of the pass.
    struct Variant {
        // One row of the table below. The kernel numbers sigma, k, scale and p are the same for
        // all rows, so a row varies the format, the switches, the saturation and the way an
        // eigenvector is turned into a step.
        HM::Graphics::TextureFormat format;
        bool luminance, strength, alphaOnly, tensor;
        float s;
        shaders::EigenvectorStep stepMode;
    };
    // Short names keep the table rows readable.
    const auto asRead = shaders::EigenvectorStep::AsRead,
               unitNorm = shaders::EigenvectorStep::UnitMaximumNorm;
    // Values follow the order of the struct: format, luminance in alpha, strength, alpha only,
    // tensor, saturation, step mode. The rows with the unit-norm step are the second and fourth,
    // which also have luminance and strength on and a saturation other than 1.
    const Variant variants[] = {{HM::Graphics::TextureFormat::RGBA, false, false, false, true, 1.0f, asRead},
                                {HM::Graphics::TextureFormat::RGBA, true, true, false, false, 1.3f, unitNorm},
                                {HM::Graphics::TextureFormat::RGB, false, false, false, true, 1.0f, asRead},
                                {HM::Graphics::TextureFormat::RGB, true, true, false, true, 0.5f, unitNorm},
                                {HM::Graphics::TextureFormat::ALPHA, false, false, false, true, 1.0f, asRead},
                                {HM::Graphics::TextureFormat::ALPHA, false, true, true, false, 1.0f, asRead}};
    for (const Variant& v : variants)
        for (int taps : {5, 7, 9, 11}) {
            // Six variants with four tap counts give 24 programs. A field added to the struct has
            // to be passed on here as well, or its column has no effect on what is built.
            const shaders::DarkenBrightenOptions options{.taps = taps,
                                                         .format = v.format,
                                                         .luminanceInAlpha = v.luminance,
                                                         .strength = v.strength,
                                                         .alphaOnly = v.alphaOnly,
                                                         .tensor = v.tensor,
                                                         .budget = kBudget,
                                                         .sigma = 1.0,
                                                         .k = 1.6,
                                                         .scale = 1.0,
                                                         .p = 25.0f,
                                                         .saturation = v.s,
                                                         .precision = Precision::High,
                                                         .stepMode = v.stepMode};
            expectLinks(
                "darken/brighten", [&](ProgramSlot* s) { shaders::buildDarkenBrightenProgram(s, options); },
                [&] { return shaders::darkenBrightenProgramTexts(options); });
        }
    // The sum is 24 shock, 12 directional, 80 + 1 streamline and 24 darken/brighten programs, 141
    // in total. Removing a few sets on purpose means lowering this floor too.
    EXPECT_GT(built, 130);
}

TEST_F(LineProgramsGLTest, TensorNoiseReductionMorphologyAndSketchLinkForEveryEngineOptionSet) {
    // The structure-tensor set: every channel source (the minimum gradient only where allowed),
    // the global sigma range at two scales with the derived kernel size, and a fixed size.
    for (int source = 0; source <= 4; ++source)
        for (double sigma : {1.0, 4.0}) {
            // Odd sources use scale 2.0 and even ones 0.5, so both scales meet both sigmas without
            // a further loop.
            const double scale = source % 2 ? 2.0 : 0.5;
            // The tensor builder fills thirteen slots in one call, so expectLinks, which handles
            // one slot, cannot be used. The vector keeps the slots in the order of the set's
            // members.
            std::vector<ProgramSlot*> s;
            for (int i = 0; i < 13; ++i) s.push_back(slot());
            // The aggregate is filled by position. The index i in the check below is therefore the
            // position of the member within this struct, which is what the failure message prints.
            shaders::StructureTensorSlots set{s[0], s[1], s[2], s[3],  s[4],  s[5], s[6],
                                              s[7], s[8], s[9], s[10], s[11], s[12]};
            // Source 4 is built without the minimum gradient. The other four sources get it at
            // sigma 4 and go without it at sigma 1, so both settings are built for each of them.
            const bool minimum = source != 4 && sigma > 2.0;
            // Source 3 also carries the fixed kernel size 9 and both colour flags, while the other
            // sources pass -1 to have the size derived from sigma and scale.
            shaders::buildStructureTensorPrograms(
                set, {.sigma = sigma,
                      .scale = scale,
                      .validityThreshold = 0.001f,
                      .noiseAmount = 0.5f,
                      .kernelSize = source == 3 ? 9 : -1,
                      .displayP3 = source == 3,
                      .d65 = source == 3,
                      .budget = kBudget,
                      .img0Precision = Precision::Low,
                      .precision = Precision::High,
                      .minimumGradient = minimum,
                      .channelSource = static_cast<shaders::TensorSource>(source)});
            for (int i = 0; i < 13; ++i) {
                // The count is raised by hand because these programs bypass expectLinks: 5 sources
                // x 2 sigmas x 13 members make 130.
                ++built;
                // This assertion stands in the test body, so an empty slot ends the whole test. It
                // has to come first, since the next check dereferences the pointer.
                ASSERT_NE(*s[i], nullptr) << "member " << i;
                // A failed link is not fatal, so one run reports the broken members of the set
                // side by side.
                EXPECT_TRUE(linked(*s[i]))
                    << "source " << source << " sigma " << sigma << " member " << i << "\n"
                    << (*s[i])->infoLog();
            }
        }
    // The two members built alone with the merge from img1 and a Display P3 luminance.
    const shaders::StructureTensorPassOptions merged{.minimumGradient = true,
                                                     .channelSource = shaders::TensorSource::Luminance,
                                                     .validity = true,
                                                     .merge = true,
                                                     .mergeInPlace = false,
                                                     .displayP3 = true,
                                                     .d65 = false,
                                                     .validityThreshold = 0.002f,
                                                     .budget = kBudget,
                                                     .img0Precision = Precision::Medium,
                                                     .precision = Precision::High};
    expectLinks(
        "tensor merged from img1", [&](ProgramSlot* s) { shaders::buildStructureTensorProgram(s, merged); },
        [&] { return shaders::structureTensorProgramTexts(merged); });
    // Flow bilateral pair over the "NR Dimension" kernel sizes at both precisions.
    for (int kind : {4, 3})
        for (int taps : {3, 5, 7, 9, 11})
            for (Precision precision : {Precision::Medium, Precision::High}) {
                // Kind 3 walks the minor direction and kind 4 does not. The 3-tap programs read an
                // eigenvector texture and the longer ones a tensor. Two kinds, five tap counts and
                // two precisions make 20 programs.
                const shaders::FlowBilateralOptions options{
                    .outputKind = static_cast<shaders::OutputKind>(kind),
                    .taps = taps,
                    .minor = kind == 3,
                    .sigmaS = 1.5,
                    .sigmaR = 0.015f,
                    .scale = 1.0,
                    .tensorInput = taps != 3,
                    .budget = kBudget,
                    .precision = precision};
                expectLinks(
                    "flow bilateral", [&](ProgramSlot* s) { shaders::buildFlowBilateralProgram(s, options); },
                    [&] { return shaders::flowBilateralProgramTexts(options); });
            }
    // Guided filter over "NR Guided Dimension" 3 to 15 at three scales (one below a texel) and
    // the iteration range; a small budget makes the fragment shader compute taps.
    expectLinks(
        "guided input",
        [&](ProgramSlot* s) { shaders::buildGuidedFilterInputProgram(s, kBudget, Precision::High); },
        [&] { return shaders::guidedFilterInputProgramTexts(kBudget, Precision::High); });
    // Four widths, three scales, two directions and two budgets are 48 rounds. Each builds one
    // coefficients and one apply program, 96 in total. The even width 4 is included, so a box need
    // not be an odd number of texels wide.
    for (int width : {3, 4, 9, 15})
        for (double scale : {0.25, 1.0, 2.0})
            for (bool vertical : {true, false})
                for (int budget : {8, kBudget}) {
                    expectLinks(
                        "guided coefficients",
                        [&](ProgramSlot* s) {
                            shaders::buildGuidedFilterCoefficientsProgram(
                                s, vertical, {0}, Precision::Medium, budget, Precision::High, width, scale);
                        },
                        [&] {
                            return shaders::guidedFilterCoefficientsProgramTexts(
                                vertical, {0}, Precision::Medium, budget, Precision::High, width, scale);
                        });
                    // More than one iteration is asked for only in the horizontal apply pass: 2 as
                    // a rule and 16 with the widest box, which puts the longest repeat together
                    // with the largest kernel.
                    const shaders::GuidedFilterApplyOptions apply{
                        .vertical = vertical,
                        .iterations = vertical ? 1 : (width == 15 ? 16 : 2),
                        .boxWidth = static_cast<double>(width),
                        .scale = scale,
                        .img0Precision = Precision::Medium,
                        .img1Precision = Precision::Medium,
                        .budget = budget,
                        .precision = Precision::High};
                    expectLinks(
                        "guided apply",
                        [&](ProgramSlot* s) { shaders::buildGuidedFilterApplyProgram(s, apply); },
                        [&] { return shaders::guidedFilterApplyProgramTexts(apply); });
                }
    // Morphology: the four filters and the thinning.
    for (bool minimum : {true, false})
        for (bool vertical : {true, false})
            expectLinks(
                "min/max",
                [&](ProgramSlot* s) {
                    // The argument order is size, minimum, vertical. The two flags are
                    // neighbouring bools, so swapping them would still compile and, as both loops
                    // run over both values, would still link here; the drawing test further down
                    // tells them apart.
                    shaders::buildMinMaxFilterProgram(s, 3, minimum, vertical, {0}, kOutputSuffix, kBudget,
                                                      Precision::High);
                },
                [&] {
                    return shaders::minMaxFilterProgramTexts(3, minimum, vertical, {0}, kOutputSuffix,
                                                             kBudget, Precision::High);
                });
    expectLinks(
        "thinning",
        [&](ProgramSlot* s) {
            shaders::buildThinningProgram(s, {0}, kOutputSuffix, kBudget, Precision::Low, Precision::High);
        },
        [&] {
            return shaders::thinningProgramTexts({0}, kOutputSuffix, kBudget, Precision::Low,
                                                 Precision::High);
        });
    // Sketch: base and the high pass from the 3-tap minimum to a kernel wider than the budget.
    expectLinks(
        "sketch base",
        [&](ProgramSlot* s) { shaders::buildSketchBaseProgram(s, Precision::Low, kBudget, Precision::High); },
        [&] { return shaders::sketchBaseProgramTexts(Precision::Low, kBudget, Precision::High); });
    for (int taps : {3, 9, 49, 181})
        for (bool target : {true, false}) {
            // Sigma grows with the kernel: 3 taps use 0.75 and 181 taps use 45.25. The weights
            // thus keep the same shape across the sweep, and a wide kernel is not made up of
            // vanishing tails.
            const shaders::SketchHighPassOptions options{.kernelSize = taps,
                                                         .useTarget = target,
                                                         .img0Precision = Precision::Low,
                                                         .img1Precision = Precision::Low,
                                                         .img2Precision = Precision::Low,
                                                         .budget = kBudget,
                                                         .sigma = taps / 4.0,
                                                         .scale = 1.0,
                                                         .precision = Precision::High};
            expectLinks(
                "sketch high pass", [&](ProgramSlot* s) { shaders::buildSketchHighPassProgram(s, options); },
                [&] { return shaders::sketchHighPassProgramTexts(options); });
        }
    // The sweep reaches 262: 130 tensor members, the merged tensor, 20 bilateral, 1 + 96 guided, 4
    // min/max, the thinning, the sketch base and 8 high-pass programs.
    EXPECT_GT(built, 150);
}

// ---------------------------------------------------------------------------------------------
// Fixtures.

// Black-and-white line images: 0.0 for a line pixel, 1.0 for the ground.
std::vector<float> lineImage(int width, int height, const std::function<bool(int, int)>& line) {
    // Values are appended row by row with x running fastest, the layout the pixel checks read
    // back, so the same predicate can be used to draw a shape and to check a result.
    std::vector<float> values;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) values.push_back(line(x, y) ? 0.0f : 1.0f);
    return shaders_test::greyPixels(values);
}

bool foreground(const std::vector<float>& rgba, int width, int x, int y) {
    return at(rgba, width, x, y) <= 0.5f;
}

// The test draws the two sub-iterations in turn between two textures, then checks properties of
// the result and not exact pixels, because several skeletons of a shape would be acceptable. Exact
// pixels are checked in one place, after the first half step on the small square.
TEST_F(LineProgramsGLTest, ThinningLeavesAConnectedOnePixelSkeleton) {
    ProgramSlot* s = slot();
    // The slot is what run takes, while the returned pointer gives access to the uniforms. Both
    // refer to the same program, so uniforms set through the pointer apply to the next draw.
    shaders::ThinningProgram* thinning =
        shaders::buildThinningProgram(s, {0}, kOutputSuffix, kBudget, Precision::Low, Precision::High);
    ASSERT_TRUE(linked(*s));
    // Each shape is wider than one pixel everywhere and keeps a margin of ground to the picture's
    // edge, so the results do not depend on how reads outside the texture behave.
    struct Case {
        const char* name;
        int width, height;
        // The predicate draws the input and is used again at the end to check that the skeleton
        // lies inside the shape.
        std::function<bool(int, int)> shape;
    } cases[] = {
        {"3x3 square", 7, 7, [](int x, int y) { return x >= 2 && x <= 4 && y >= 2 && y <= 4; }},
        {"thick bar", 16, 9, [](int x, int y) { return x >= 2 && x <= 13 && y >= 2 && y <= 5; }},
        {"thick L", 12, 12,
         [](int x, int y) {
             return (x >= 2 && x <= 4 && y >= 2 && y <= 9) || (y >= 2 && y <= 4 && x >= 2 && x <= 9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.width, h = c.height;
        const std::vector<float> input = lineImage(w, h, c.shape);
        // Texture a holds the input and later the result of each full iteration, and b holds the
        // half step in between. A pass must not read the texture it draws to, so two are needed.
        ITexture2D* a = floatTexture(w, h, input, true);
        ITexture2D* b = floatTexture(w, h, {}, true);
        thinning->inverseTextureDimensions.set(CVector2<float>(1.0f / w, 1.0f / h));
        std::vector<float> picture = input;
        // The loop runs a fixed number of iterations and does not look for a fixed point. Ten has
        // to be enough to wear down the thickest shape, 4 pixels here; a much thicker case would
        // need a larger count before the 2x2 check could hold.
        for (int iteration = 0; iteration < 10; ++iteration) {
            thinning->subiteration.set(0.0f);
            const std::vector<float> half = run(*s, {a}, w, h, b);
            // The name is compared as a string, not as a pointer. The check applies to the first
            // half step alone, while the input is still the full square.
            if (iteration == 0 && std::string(c.name) == "3x3 square") {
                // Sub-iteration 0 peels the corners and the east and south middles of the square.
                std::vector<std::pair<int, int>> kept;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (foreground(half, w, x, y)) kept.emplace_back(x, y);
                // The pixels were collected row by row, so the list must be given in that order.
                // The middles that went are (4, 3) and (3, 2): south is the side of the smaller y.
                // The two left middles and the centre remain.
                EXPECT_EQ(kept, (std::vector<std::pair<int, int>>{{2, 3}, {3, 3}, {3, 4}}));
            }
            // The second half step reads b and writes back to a, so the next iteration starts from
            // the finished picture. Swapping the two values would peel the opposite sides first
            // and break the check above.
            thinning->subiteration.set(1.0f);
            picture = run(*s, {b}, w, h, a);
        }
        // Every output pixel is 0 or 1 with green 1, blue and alpha 0; the skeleton lies inside
        // the shape, is not empty, has no 2x2 block and is 8-connected.
        std::vector<std::pair<int, int>> skeleton;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float v = at(picture, w, x, y);
                // Exact comparison is right here because thinning keeps or clears a pixel and does
                // not blend.
                EXPECT_TRUE(v == 0.0f || v == 1.0f) << x << "," << y;
                EXPECT_EQ(at(picture, w, x, y, 1), 1.0f);
                EXPECT_EQ(at(picture, w, x, y, 2), 0.0f);
                EXPECT_EQ(at(picture, w, x, y, 3), 0.0f);
                if (foreground(picture, w, x, y)) {
                    // Thinning may only take pixels away, so a foreground pixel outside the drawn
                    // shape is an error.
                    EXPECT_TRUE(c.shape(x, y)) << x << "," << y;
                    skeleton.emplace_back(x, y);
                }
            }
        // This must be fatal: the flood fill below starts from the first skeleton pixel, which
        // does not exist in an empty list.
        ASSERT_FALSE(skeleton.empty());
        // The loops stop one short of the last row and column so that the 2x2 window stays inside
        // the picture.
        for (int y = 0; y + 1 < h; ++y)
            for (int x = 0; x + 1 < w; ++x)
                EXPECT_FALSE(foreground(picture, w, x, y) && foreground(picture, w, x + 1, y) &&
                             foreground(picture, w, x, y + 1) && foreground(picture, w, x + 1, y + 1))
                    << "2x2 block at " << x << "," << y;
        // Connectivity is checked with a flood fill from an arbitrary skeleton pixel. It scans the
        // whole list for each popped pixel, which is quadratic but cheap for lists of this size.
        std::vector<std::pair<int, int>> reached{skeleton.front()}, stack{skeleton.front()};
        while (!stack.empty()) {
            const auto [px, py] = stack.back();
            stack.pop_back();
            // A pixel counts as a neighbour when both coordinates differ by at most one, so
            // diagonals connect. The popped pixel meets this test too, but it is already in the
            // reached list and is not added again.
            for (const auto& q : skeleton)
                if (std::abs(q.first - px) <= 1 && std::abs(q.second - py) <= 1 &&
                    std::find(reached.begin(), reached.end(), q) == reached.end()) {
                    // Pixels are marked when found, not when popped, so none enters the list twice
                    // and the sizes compared below are true counts.
                    reached.push_back(q);
                    stack.push_back(q);
                }
        }
        EXPECT_EQ(reached.size(), skeleton.size()) << "skeleton not connected";
        // A single pixel would satisfy the checks above: inside the shape, no 2x2 block,
        // connected. The bar is 12 pixels long, so asking for at least 6 makes sure it was thinned
        // to a line and not shrunk to a dot.
        if (std::string(c.name) == "thick bar") {
            EXPECT_GE(skeleton.size(), 6u);
        }
    }
}

TEST_F(LineProgramsGLTest, MinimumFilterTriplesALineAndMaximumRemovesIt) {
    const int w = 11, h = 9;
    // The line covers x 3 to 7 in row 4, five pixels. It keeps a distance of at least three texels
    // from each border, so neither filter reads past the picture when it changes the line.
    const std::vector<float> input = lineImage(w, h, [](int x, int y) { return y == 4 && x >= 3 && x <= 7; });
    ITexture2D* picture = floatTexture(w, h, input, true);
    ProgramSlot* filters[2][2];  // [minimum][vertical]
    // The loop integers are passed on as the bool flags, so index 1 stands for minimum in the
    // first dimension and for vertical in the second.
    for (int minimum = 0; minimum < 2; ++minimum)
        for (int vertical = 0; vertical < 2; ++vertical) {
            filters[minimum][vertical] = slot();
            // The builder returns the program, so its uniform can be set in the same statement.
            // The uniform is one texel along the filter's own axis, hence 1/h for a vertical
            // filter and 1/w for a horizontal one; the wrong one would sample between texels in
            // this 11 by 9 picture.
            shaders::buildMinMaxFilterProgram(filters[minimum][vertical], 3, minimum, vertical, {0},
                                              kOutputSuffix, kBudget, Precision::High)
                ->inverseTextureDimension.set(vertical ? 1.0f / h : 1.0f / w);
        }
    // Vertically the minimum makes the line three rows thick.
    const std::vector<float> thick = run(*filters[1][1], {picture}, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Line pixels are 0, so taking the minimum of three rows spreads the line: rows 3, 4
            // and 5 each find row 4 within reach, while x is unchanged.
            const bool expected = y >= 3 && y <= 5 && x >= 3 && x <= 7;
            EXPECT_EQ(foreground(thick, w, x, y), expected) << x << "," << y;
            // Green comes from the output suffix and is 1 on line and ground alike.
            EXPECT_EQ(at(thick, w, x, y, 1), 1.0f);
        }
    // Horizontally it only lengthens the ends.
    const std::vector<float> longer = run(*filters[1][0], {picture}, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(foreground(longer, w, x, y), y == 4 && x >= 2 && x <= 8) << x << "," << y;
    // A vertical maximum removes a one-pixel line; a horizontal one shortens it.
    const std::vector<float> gone = run(*filters[0][1], {picture}, w, h);
    // The maximum spreads the ground instead. Seen from row 4, the rows above and below are
    // ground, so the vertical filter clears the line, while the horizontal one removes one pixel
    // at each end and leaves 4 to 6.
    const std::vector<float> shorter = run(*filters[0][0], {picture}, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            EXPECT_FALSE(foreground(gone, w, x, y)) << x << "," << y;
            EXPECT_EQ(foreground(shorter, w, x, y), y == 4 && x >= 4 && x <= 6) << x << "," << y;
        }
}

// A constant tensor field (E, G, F) as a float texture.
std::vector<float> constantTensor(int width, int height, float e, float g, float f) {
    std::vector<float> rgba;
    // The channel order is E in red, G in green, F in blue and 1 in alpha, as the passes under
    // test read it. The values repeat per texel, so the picture has the same flow direction
    // everywhere.
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {e, g, f, 1.0f});
    return rgba;
}

TEST_F(LineProgramsGLTest, FlowPassWithOneTapThresholdsTheTexelWithoutASecondImage) {
    // One tap, and a tap count that the Gaussian's cutoff reduces to one (sigma far below a texel).
    for (int taps : {1, 9}) {
        // With sigma 0.05 the Gaussian at a distance of one texel is exp(-0.5 / 0.0025) =
        // exp(-200), practically nothing. Nine requested taps thus come down to the centre tap,
        // while the single-tap case uses an ordinary sigma.
        const double sigma = taps == 1 ? 2.0 : 0.05;
        // This is the premise of the test. If the cutoff kept more than one tap, the program would
        // rightly need the tensor and the checks below would not apply.
        EXPECT_EQ(shaders::flowXDoGTaps(taps, sigma, 1.0), 1);
        const shaders::FlowXDoGOptions options{
            .threshold = {.kind = shaders::XDoGThresholdKind::Step, .phi = 0.1f, .epsilon = 0.5f},
            .taps = taps,
            .channels = {0},
            .img1IsTensor = true,
            .integrationOrder = 2,
            .sigma = sigma,
            .scale = 1.0,
            .curvatureLimited = true,
            .minor = true,
            .budget = kBudget,
            .precision = Precision::High};
        // The texts are searched because a program can link and still declare inputs it does not
        // need. With a single tap there is no walk, so neither the second image nor the texel size
        // nor the walk function may appear.
        const ProgramTexts texts = shaders::flowXDoGProgramTexts(options);
        EXPECT_EQ(texts.fragment.find("img1"), std::string::npos) << texts.fragment;
        EXPECT_EQ(texts.fragment.find("uInvTextureDimensions"), std::string::npos);
        EXPECT_EQ(texts.fragment.find("streamlineIntegration"), std::string::npos);

        ProgramSlot* s = slot();
        shaders::buildFlowXDoGProgram(s, options);
        ASSERT_TRUE(linked(*s));
        // The middle two values lie 0.01 on either side of the threshold 0.5, and the outer two
        // lie well away from it, so a shifted or softened step shows up.
        const std::vector<float> values = {0.2f, 0.49f, 0.51f, 0.9f};
        ITexture2D* input = floatTexture(4, 1, shaders_test::greyPixels(values), true);
        const std::vector<float> out = run(*s, {input}, 4, 1);  // nothing bound on unit 1
        // The thresholded value is expected in all four channels, alpha included, and exactly as 0
        // or 1 because this kind is a hard step.
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(at(out, 4, x, 0, c), values[x] >= 0.5f ? 1.0f : 0.0f) << x;
    }
}

TEST_F(LineProgramsGLTest, StreamlinesFollowTheMinorEigenvectorAndCrossOnTheMajor) {
    // A bright horizontal line on a dark ground; the tensor says the gradient is vertical, so the
    // minor eigenvector (the flow) runs along x and the major across the line.
    const int w = 15, h = 15, row = 7;
    std::vector<float> values(w * h, 0.0f);
    for (int x = 0; x < w; ++x) values[row * w + x] = 1.0f;
    ITexture2D* picture = floatTexture(w, h, shaders_test::greyPixels(values), true);
    // E = 0, G = 1, F = 0 is the matrix diag(0, 1). Its larger eigenvalue belongs to (0, 1), the
    // major direction across the line, and the smaller one to (1, 0), the minor direction along
    // it.
    ITexture2D* tensor = floatTexture(w, h, constantTensor(w, h, 0.0f, 1.0f, 0.0f), true);
    for (int order : {1, 2})
        for (bool curvature : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "order " << order << " curvature " << curvature);
            for (bool minor : {true, false}) {
                ProgramSlot* s = slot();
                auto* streamline = shaders::buildStreamlineIntegrationProgram(
                    s, {.taps = 9,
                        .integrationOrder = order,
                        .curvatureLimited = curvature,
                        .outputType = shaders::StreamlineOutput::Red,
                        .minor = minor,
                        .budget = kBudget,
                        .sigma = 2.0,
                        .scale = 1.0,
                        .precision = Precision::High});
                ASSERT_TRUE(linked(*s)) << (*s)->infoLog();
                streamline->inverseTextureDimensions.set(CVector2<float>(1.0f / w, 1.0f / h));
                const std::vector<float> out = run(*s, {picture, tensor}, w, h);
                // Two columns at each side are left out, so the checks stay away from the columns
                // where the walk meets the border first.
                for (int x = 2; x < w - 2; ++x) {
                    if (minor) {
                        // Along the flow a walk stays in its own row. Row 7 is 1 throughout and
                        // row 8 is 0, so the mean of either is the row's value; a walk drifting by
                        // a row would mix the two.
                        EXPECT_NEAR(at(out, w, x, row), 1.0f, 1e-3) << x;
                        EXPECT_NEAR(at(out, w, x, row + 1), 0.0f, 1e-3) << x;
                    } else {
                        // Across the line only the centre tap hits it. With sigma 2 and three
                        // steps per side the weights are 1 against 2 x (0.88 + 0.61 + 0.32), so
                        // the centre keeps about 0.22, well under the limit, and the row beside it
                        // picks up a similar share.
                        EXPECT_LT(at(out, w, x, row), 0.6f) << x;
                        EXPECT_GT(at(out, w, x, row + 1), 0.05f) << x;
                        // The walk goes the same distance both ways, so the rows above and below
                        // the line must match. A difference would mean that one side is weighted
                        // or stepped differently.
                        EXPECT_NEAR(at(out, w, x, row + 1), at(out, w, x, row - 1), 1e-4) << x;
                    }
                }
            }
        }
}

TEST_F(LineProgramsGLTest, CurvatureLimitedWalkOnAStraightFlowIsTheGaussianMeanOfItsSteps) {
    // On a straight flow no step turns, so each spends its length alone and the walk is the
    // Gaussian-weighted mean of the texels a step apart up to the length budget on both sides.
    // Walks on either side of the longest written out step by step, and with a step of two
    // texels; the row grows with the offset and its square, so that a step more or less, a side
    // left out or a weight of another spread moves the mean.
    const int w = 81, h = 1, centre = 40;
    // The linear term makes the two sides differ: five texels left gives 0.1 - 0.05 + 0.025 =
    // 0.075, five right gives 0.175. On a complete symmetric walk it cancels, leaving the squared
    // term to show a wrong length or spread.
    auto value = [&](int x) {
        const float dx = static_cast<float>(x - centre);
        return 0.1f + 0.01f * dx + 0.001f * dx * dx;
    };
    std::vector<float> values;
    for (int x = 0; x < w; ++x) values.push_back(value(x));
    ITexture2D* picture = floatTexture(w, h, shaders_test::greyPixels(values), true);
    ITexture2D* tensor = floatTexture(w, h, constantTensor(w, h, 0.0f, 1.0f, 0.0f), true);
    // At a step of one texel, 9, 33, 35, 37 and 41 taps walk 3, 15, 16, 17 and 19 steps per side.
    // Sixteen is the longest that is written out, so the cases lie on both sides of that limit.
    // The last two rows walk 7 and 8 steps of two texels.
    const struct {
        int taps;
        double sigma, scale;
        float step;
    } walks[] = {{9, 2.0, 1.0, 1.0f},  {9, 3.0, 1.5, 1.0f},  {33, 5.0, 1.0, 1.0f}, {35, 6.0, 1.0, 1.0f},
                 {37, 6.0, 1.0, 1.0f}, {41, 4.0, 1.2, 1.0f}, {33, 6.0, 1.0, 2.0f}, {35, 6.0, 1.0, 2.0f}};
    for (const auto& walk : walks)
        for (const shaders::WalkForm form : {shaders::WalkForm::Loop, shaders::WalkForm::WrittenOut}) {
        SCOPED_TRACE(::testing::Message() << walk.taps << " taps, sigma " << walk.sigma << ", scale "
                                          << walk.scale << ", step " << walk.step << ", written out "
                                          << (form == shaders::WalkForm::WrittenOut));
        ProgramSlot* s = slot();
        // Order 2 and the curvature limit are fixed because the length budget is what is being
        // measured. The walk form is requested by name, so the same expected value is checked
        // against both ways of writing the program.
        auto* streamline = shaders::buildStreamlineIntegrationProgram(
            s, {.taps = walk.taps,
                .integrationOrder = 2,
                .curvatureLimited = true,
                .outputType = shaders::StreamlineOutput::Red,
                .minor = true,
                .budget = kBudget,
                .sigma = walk.sigma,
                .scale = walk.scale,
                .step = walk.step,
                .precision = Precision::High,
                .walk = form});
        ASSERT_TRUE(linked(*s)) << (*s)->infoLog();
        streamline->inverseTextureDimensions.set(CVector2<float>(1.0f / w, 1.0f / h));
        const std::vector<float> out = run(*s, {picture, tensor}, w, h);

        const int half = walk.taps / 2;
        // The exponent takes the distance in texels, so the scale is applied to it here. Sigma 3
        // at scale 1.5 gives -0.5 x 2.25 / 9 = -0.125, the same as sigma 2 at scale 1, so the
        // first two walks expect the same mean.
        const double a = -0.5 * walk.scale * walk.scale / (walk.sigma * walk.sigma);
        const int stride = static_cast<int>(walk.step);
        // The centre texel has weight exp(0) = 1 and is counted once, outside the loop over the
        // two sides.
        double sum = value(centre), total = 1.0;
        // The comparison is strict: the step that would reach half is not taken. For 9 taps half
        // is 4 and k runs over 1, 2, 3. For 35 taps with a step of two half is 17, so k stops at
        // 8, where the offset is 16.
        for (int k = 1; k * stride < half; ++k)
            for (int side : {-1, 1}) {
                const double d = k * stride;
                const double weight = std::exp(a * d * d);
                sum += weight * value(centre + side * k * stride);
                total += weight;
            }
        // llvmpipe's sum is within 6e-5 of it; a step left out of the walks near the limit moves it
        // by 6e-4.
        EXPECT_NEAR(at(out, w, centre, 0), sum / total, 1.5e-4);
        }
}

// A flow that turns: circles around a point off the picture, wobbling, so that the walks' steps
// turn by varying angles and some stop before their length is spent.
std::vector<float> turningTensor(int width, int height) {
    std::vector<float> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The centre of the circles lies at 0.3 of the width, inside the picture's x range, so
            // the gradient's x part changes sign from left to right.
            const float dx = static_cast<float>(x) - 0.3f * static_cast<float>(width);
            // Since y is not negative and the sine takes away at most 3, dy is at least 4. The
            // length below is therefore never near zero, and the flow has no singular point inside
            // the picture.
            const float dy = static_cast<float>(y) + 7.0f + 3.0f * std::sin(0.9f * static_cast<float>(x));
            const float n = std::sqrt(dx * dx + dy * dy) + 1e-3f;
            const float gx = dx / n, gy = dy / n;
            // The strength runs between 0 and 1. It multiplies all three entries, so it changes
            // how strong the gradient is and not where it points; where it nears 0 the direction
            // rests on very small numbers, which both walk forms have to treat alike.
            const float strength = 0.5f + 0.5f * std::cos(0.37f * static_cast<float>(x * y));
            // The entries are the products of one unit vector with itself, E = gx gx, G = gy gy, F
            // = gx gy, so the matrix has a single non-zero eigenvalue with (gx, gy) as its
            // direction. The flow is perpendicular to that.
            rgba.insert(rgba.end(), {strength * gx * gx, strength * gy * gy, strength * gx * gy, 1.0f});
        }
    return rgba;
}

// The kinds of pass a look's curvature-limited walk runs in.
enum class WalkPass { ShockStreamline, Smoothing, NoiseAlong, NoiseAcross, FlowXDoG };

// The result becomes part of a GoogleTest test name, so the strings must be unique and made of
// letters and digits only.
std::string walkPassName(WalkPass pass) {
    switch (pass) {
        case WalkPass::ShockStreamline: return "ShockStreamline";
        case WalkPass::Smoothing: return "Smoothing";
        case WalkPass::NoiseAlong: return "NoiseAlong";
        case WalkPass::NoiseAcross: return "NoiseAcross";
        case WalkPass::FlowXDoG: return "FlowXDoG";
    }
    // The switch covers the declared values; this line gives the function a result for a number
    // outside them.
    return "Other";
}

// A separate fixture is needed to carry the parameter. The tests declared on the base class are
// not repeated for the parameter values, because GoogleTest ties them to that class.
class BothWalkForms : public LineProgramsGLTest, public ::testing::WithParamInterface<WalkPass> {};

TEST_P(BothWalkForms, DrawTheSameBitsForEveryStepCountTheLooksWalk) {
    // The written-out walk is drawn once its code is on disk, the loop before: a look's pictures
    // must not change with the form. Every step count either form can write (the written-out
    // range, 1 to 16 per side, and one past it, where both loop), in each kind of pass a look's
    // walk runs in: the shock streamline (all channels, the midpoint step), the distance field's
    // smoothing (red), the noise along and across the flow (alpha, one-read steps) and the flow
    // XDoG (the threshold after the walk), a case each. The float results are compared bit for bit.
    const int w = 23, h = 17;
    std::vector<float> pixels;
    // Each channel has its own phase, so the four differ at a texel and a mix-up between channels
    // changes the bits. The values stay within 0.05 to 0.95.
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 4; ++c)
            pixels.push_back(0.5f + 0.45f * std::sin(0.61f * static_cast<float>(i) + 1.7f * static_cast<float>(c)));
    ITexture2D* picture = floatTexture(w, h, pixels, true);
    ITexture2D* tensor = floatTexture(w, h, turningTensor(w, h), true);
    // The bits are copied into integers because comparing floats would accept 0 and -0 as equal
    // and reject two identical NaNs. The copy through memcpy is the well-defined way to read them.
    const auto bitsOf = [](const std::vector<float>& values) {
        std::vector<std::uint32_t> bits(values.size());
        std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
        return bits;
    };
    using Pass = WalkPass;
    const Pass pass = GetParam();
    // Counts the programs without a loop. Without it the test could compare the loop with itself
    // and still pass.
    int writtenOut = 0;
    for (int steps = 1; steps <= 17; ++steps) {
            // A unit-step walk of 2 (steps + 1) + 1 taps takes `steps` per side.
            const int taps = 2 * (steps + 1) + 1;
            // Sigma follows the tap count so that the outermost steps keep a noticeable weight. At
            // 35 taps it is 14, so a difference in the last step would reach the result, and the
            // Gaussian's cutoff does not shorten the kernel.
            const double sigma = 0.4 * taps;
            SCOPED_TRACE(::testing::Message() << steps << " steps");
            // Index 0 holds the loop's picture and index 1 the written-out one.
            std::vector<std::uint32_t> drawn[2];
            for (const shaders::WalkForm form : {shaders::WalkForm::Loop, shaders::WalkForm::WrittenOut}) {
                ProgramSlot* s = slot();
                // The two builders return different program types. The texel size is the one
                // uniform needed here, so a pointer to the common base serves both branches.
                shaders::TexelStepProgram* program = nullptr;
                if (pass == Pass::FlowXDoG) {
                    const shaders::FlowXDoGOptions options{
                        .threshold = {.kind = shaders::XDoGThresholdKind::Smoothstep, .phi = 2.0f, .epsilon = 0.4f},
                        .taps = taps,
                        .channels = {0, 1},
                        .integrationOrder = 2,
                        .sigma = sigma,
                        .curvatureLimited = true,
                        .budget = kBudget,
                        .walk = form};
                    // If the cutoff dropped taps, the walk would have fewer steps than the trace
                    // claims and the looping check below would expect the wrong form.
                    ASSERT_EQ(shaders::flowXDoGTaps(taps, sigma, 1.0), taps);
                    program = dynamic_cast<shaders::TexelStepProgram*>(shaders::buildFlowXDoGProgram(s, options));
                    const bool looping =
                        shaders::flowXDoGProgramTexts(options).fragment.find("for (") != std::string::npos;
                    // A loop must be present when it was asked for and also past 16 steps,
                    // whichever form was asked for. The check reads the generated text, so it
                    // relies on loops being written as "for (" with the space.
                    EXPECT_EQ(looping, form == shaders::WalkForm::Loop || steps > 16);
                    if (!looping) ++writtenOut;
                } else {
                    // Order 2 is used for the shock streamline and order 1 for the other three.
                    // The output type follows the pass in the same way, and only the noise across
                    // the flow leaves the minor direction.
                    const shaders::StreamlineIntegrationOptions options{
                        .taps = taps,
                        .integrationOrder = pass == Pass::ShockStreamline ? 2 : 1,
                        .curvatureLimited = true,
                        .outputType = pass == Pass::ShockStreamline ? shaders::StreamlineOutput::All
                                      : pass == Pass::Smoothing     ? shaders::StreamlineOutput::Red
                                                                    : shaders::StreamlineOutput::Alpha,
                        .minor = pass != Pass::NoiseAcross,
                        .budget = kBudget,
                        .sigma = sigma,
                        .scale = 1.3,
                        .precision = Precision::High,
                        .walk = form};
                    program = shaders::buildStreamlineIntegrationProgram(s, options);
                    const bool looping =
                        shaders::streamlineIntegrationProgramTexts(options).fragment.find("for (") != std::string::npos;
                    EXPECT_EQ(looping, form == shaders::WalkForm::Loop || steps > 16);
                    if (!looping) ++writtenOut;
                }
                // This also covers the cast in the flow XDoG branch, which yields null if the
                // built program does not derive from the base.
                ASSERT_NE(program, nullptr);
                ASSERT_TRUE(linked(*s)) << (*s)->infoLog();
                program->inverseTextureDimensions.set(CVector2<float>(1.0f / w, 1.0f / h));
                // The comparison is used as an array index, false being 0 and true 1. Release
                // comes after it, when the picture has already been read back into the vector.
                drawn[form == shaders::WalkForm::WrittenOut] = bitsOf(run(*s, {picture, tensor}, w, h));
                release(s);
            }
            // The vectors are compared inside EXPECT_TRUE, so a mismatch reports the step count
            // from the trace and does not print long lists of integers.
            EXPECT_TRUE(drawn[0] == drawn[1]);
        }
    // Step counts 1 to 16 each give one program without a loop, from the written-out request; at
    // 17 both requests loop.
    EXPECT_EQ(writtenOut, 16);
}

// Each kind of pass is a test of its own, so one can be run by name and a fatal failure in one
// does not hide the others.
INSTANTIATE_TEST_SUITE_P(Passes, BothWalkForms,
                         ::testing::Values(WalkPass::ShockStreamline, WalkPass::Smoothing, WalkPass::NoiseAlong,
                                           WalkPass::NoiseAcross, WalkPass::FlowXDoG),
                         [](const ::testing::TestParamInfo<WalkPass>& info) { return walkPassName(info.param); });

// The flow fields are 32-bit floats where half floats are stored toward zero, their anisotropic
// smoothing cutting its values to halves: what it writes must be, bit for bit, what the uncut
// program leaves in a half-float target. Two cases: the smoothing itself on a tensor whose rows
// run over every magnitude a half holds and beyond (its sums land anywhere between grid points,
// signs both ways), and the cut alone on the values at the edges of the half range.
TEST_F(LineProgramsGLTest, TheSmoothingCutToHalvesWritesWhatAHalfFloatTargetStores) {
    // The cut imitates storing toward zero. On a device that rounds to nearest the two results
    // would rightly differ in the last bit, so there is nothing to compare.
    if (!capabilitiesOf(*device()).halfFloatStoresTowardZero) GTEST_SKIP() << "half floats stored to nearest";
    // The half-float texture is created directly on the device, since the other textures of these
    // tests are made as float ones. No pixels are given, because the draw fills it.
    const auto halfTarget = [&](int w, int h) {
        return device()->texture()->createTexture2D(
            CTextureTemplate(MinFilter::NEAREST, MagFilter::NEAREST, WrapMode::CLAMP_TO_EDGE, WrapMode::CLAMP_TO_EDGE),
            w, h, TextureFormat::RGBA16F, PixelFormat::RGBA, PixelType::HALF_FLOAT, 4, false, false, nullptr);
    };
    // Red, green and blue are compared as bits, which keeps 0 and -0 apart.
    const auto bitsOf = [](const std::vector<float>& rgba) {
        std::vector<std::uint32_t> bits;
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            if (i % 4 == 3) continue;  // the smoothing writes alpha 1
            std::uint32_t b = 0;
            std::memcpy(&b, &rgba[i], sizeof b);
            bits.push_back(b);
        }
        return bits;
    };
    // The width and height must match the tensor data, four floats per texel. Each row holds one
    // magnitude or one edge value, which suits a pass that smooths along x.
    struct Case {
        const char* name;
        int width, height;
        std::vector<float> tensor;  // also the smoothed tensor read from img0
    };
    std::vector<Case> cases;
    {
        // Rows 2^-30 to 2^19 (below the smallest subnormal half to past the largest half).
        Case smoothing{"smoothing", 29, 50, {}};
        for (int y = 0; y < smoothing.height; ++y)
            for (int x = 0; x < smoothing.width; ++x) {
                // Row 0 is 2^-30, row 30 is 1 and row 49 is 2^19 = 524288, far above the largest
                // half, 65504.
                const float scale = std::ldexp(1.0f, y - 30);
                // The factor stays between 0.269 and 1.731, and so does 2 minus it. E and G are
                // therefore positive in each texel while neighbours differ enough for the sums to
                // fall between representable halves.
                const float wobble = 1.0f + 0.731f * std::sin(1.37f * static_cast<float>(x * 7 + y));
                // F is negative on every third diagonal, so rounding toward zero is tested from
                // both sides; rounding down instead would go the wrong way for these values.
                const float sign = (x + y) % 3 == 0 ? -1.0f : 1.0f;
                smoothing.tensor.insert(smoothing.tensor.end(),
                                        {scale * wobble, scale * (2.0f - wobble), sign * scale * 0.37f * wobble, 1.0f});
            }
        cases.push_back(std::move(smoothing));
    }
    {
        // Constant rows (a smoothing of equal texels writes the texel): zeros of both signs, the
        // smallest subnormal and normal halves and their neighbours, the largest half and past it.
        const std::vector<float> values = {0.0f, -0.0f, 5.9604645e-08f, 2.9802322e-08f, 8.9406967e-08f,
                                           6.1035156e-05f, 6.1035152e-05f, 6.1035160e-05f, -6.1035152e-05f,
                                           1.0f, 1.00048828125f, 1.0004882f, 1.0009765f, -1.0009765f,
                                           2047.5f, 2048.9f, 65504.0f, 65519.0f, 65520.0f, -65530.0f, 1.0e6f,
                                           3.0e38f};
        Case edges{"edges", 9, static_cast<int>(values.size()), {}};
        // The same value fills three channels of a whole row, so what reaches the output is the
        // value itself and the cut can be judged without the averaging.
        for (const float v : values)
            for (int x = 0; x < edges.width; ++x) edges.tensor.insert(edges.tensor.end(), {v, v, v, 1.0f});
        cases.push_back(std::move(edges));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ITexture2D* tensor = floatTexture(c.width, c.height, c.tensor, true);
        std::vector<std::uint32_t> drawn[2];
        // Without the cut the program draws into the half-float target and the hardware does the
        // conversion. With it the program converts the values itself and no half target is passed.
        // Apart from the cut flag the two programs are built with the same arguments.
        for (const bool cut : {false, true}) {
            ProgramSlot* s = slot();
            auto* smoothing = shaders::buildAnisotropicSmoothingProgram(s, true, 9, Precision::Medium, kBudget,
                                                                        Precision::High, 2.0, 1.0, cut);
            ASSERT_NE(smoothing, nullptr);
            ASSERT_TRUE(linked(*s)) << (*s)->infoLog();
            // The texel step is one over the width, so the smoothing runs along the rows and rows
            // of different magnitude are not averaged together.
            smoothing->inverseTextureDimension.set(1.0f / static_cast<float>(c.width));
            smoothing->edges.set(CVector2<float>(0.2f, 0.8f));
            ITexture2D* half = cut ? nullptr : halfTarget(c.width, c.height);
            // The tensor is bound to both units, once as the picture to smooth and once as the
            // field that steers the smoothing.
            drawn[cut ? 1 : 0] = bitsOf(run(*s, {tensor, tensor}, c.width, c.height, half));
            // The target was made by the lambda above and not by the fixture's own helpers, so it
            // is destroyed here, after run has read it back.
            if (half != nullptr) device()->texture()->destroyTexture(half);
            release(s);
        }
        // The loop below indexes both vectors by the length of the first, so the sizes have to
        // agree before it.
        ASSERT_EQ(drawn[0].size(), drawn[1].size());
        // Differences are counted and reported as one number; the smoothing case alone compares 29
        // x 50 x 3 = 4350 values.
        int differing = 0;
        for (std::size_t i = 0; i < drawn[0].size(); ++i) differing += drawn[0][i] != drawn[1][i];
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(LineProgramsGLTest, TensorOfAPictureRotatedByAQuarterTurnSwapsEAndG) {
    // The picture has to be square, so that a quarter turn maps it onto the same grid and border
    // texels onto border texels.
    const int n = 8;
    // The pattern has no symmetry of its own: x and y enter differently and the product term ties
    // them together. A symmetric picture could hide exchanged channels.
    auto pattern = [](int x, int y) {
        return 0.5f + 0.3f * std::sin(0.9f * x + 0.4f * y * y / 8.0f) + 0.02f * x * y / 8.0f;
    };
    std::vector<float> original, rotated;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            original.push_back(pattern(x, y));
            rotated.push_back(pattern(y, n - 1 - x));  // rotated(x, y) = original(y, n - 1 - x)
        }
    ProgramSlot* s = slot();
    // Validity and minimum gradient are off, so the output is the plain tensor of the red channel
    // and can be compared channel by channel.
    auto* tensorPass = shaders::buildStructureTensorProgram(s, {.minimumGradient = false,
                                                                .channelSource = shaders::TensorSource::Red,
                                                                .validity = false,
                                                                .validityThreshold = 0.0f,
                                                                .budget = kBudget,
                                                                .img0Precision = Precision::High,
                                                                .precision = Precision::High});
    ASSERT_TRUE(linked(*s));
    tensorPass->inverseTextureDimensions.set(CVector2<float>(1.0f / n, 1.0f / n));
    const std::vector<float> a =
        run(*s, {floatTexture(n, n, shaders_test::greyPixels(original), true)}, n, n);
    const std::vector<float> b = run(*s, {floatTexture(n, n, shaders_test::greyPixels(rotated), true)}, n, n);
    double strength = 0.0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // The texel of the original that lands on (x, y).
            const int ox = y, oy = n - 1 - x;
            // Turning exchanges the derivatives: along x it becomes minus the old one along y, and
            // along y the old one along x. Squaring drops the sign, so E and G swap, while their
            // product F changes sign.
            EXPECT_NEAR(at(b, n, x, y, 0), at(a, n, ox, oy, 1), 1e-5) << x << "," << y;
            EXPECT_NEAR(at(b, n, x, y, 1), at(a, n, ox, oy, 0), 1e-5) << x << "," << y;
            EXPECT_NEAR(at(b, n, x, y, 2), -at(a, n, ox, oy, 2), 1e-5) << x << "," << y;
            EXPECT_EQ(at(b, n, x, y, 3), 1.0f);
            // An all-zero tensor would satisfy the three comparisons, so the total of E and G is
            // collected and must be above zero by a clear margin.
            strength += at(a, n, ox, oy, 0) + at(a, n, ox, oy, 1);
        }
    EXPECT_GT(strength, 0.1);  // the pattern has gradients to compare
}

TEST_F(LineProgramsGLTest, BilateralStepEdgeSurvivesASmallRangeSigmaAndSmoothsWithALargeOne) {
    const int w = 16, h = 3;
    std::vector<float> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The edge lies between x = 7 and x = 8 and is the same in all three rows.
            const float v = x < w / 2 ? 0.2f : 0.8f;
            pixels.insert(pixels.end(), {v, v, v, 1.0f});
        }
    ITexture2D* picture = floatTexture(w, h, pixels, true);
    ITexture2D* tensor =
        floatTexture(w, h, constantTensor(w, h, 1.0f, 0.0f, 0.0f), true);  // gradient along x
    // The step of 0.6 is twelve times the small sigma, so texels across the edge get practically
    // no weight. Against a sigma of 10 the step is negligible, and the pass acts as an ordinary
    // blur.
    for (float sigmaR : {0.05f, 10.0f}) {
        ProgramSlot* s = slot();
        // The tensor's gradient runs along x, so with minor off the filter walks across the edge,
        // the direction in which the range weight makes a difference.
        auto* bilateral = shaders::buildFlowBilateralProgram(s, {.outputKind = shaders::OutputKind::RgbOpaque,
                                                                 .taps = 9,
                                                                 .minor = false,
                                                                 .sigmaS = 2.0,
                                                                 .sigmaR = sigmaR,
                                                                 .scale = 1.0,
                                                                 .budget = kBudget,
                                                                 .precision = Precision::High});
        ASSERT_TRUE(linked(*s)) << (*s)->infoLog();
        bilateral->inverseTextureDimensions.set(CVector2<float>(1.0f / w, 1.0f / h));
        const std::vector<float> out = run(*s, {picture, tensor}, w, h);
        // These are the two texels that touch the edge, read in the middle row, where a blur shows
        // most.
        const float left = at(out, w, w / 2 - 1, 1), right = at(out, w, w / 2, 1);
        if (sigmaR < 1.0f) {
            EXPECT_NEAR(left, 0.2f, 1e-3);
            EXPECT_NEAR(right, 0.8f, 1e-3);
        } else {
            EXPECT_GT(left, 0.35f);
            EXPECT_LT(right, 0.65f);
        }
        // Far from the edge the picture is flat and stays as it was; alpha is 1.
        EXPECT_NEAR(at(out, w, 0, 1), 0.2f, 1e-3);
        // Nine taps reach four texels to either side. The last column is seven texels from the
        // edge, so the filter sees one constant value there.
        EXPECT_NEAR(at(out, w, w - 1, 1), 0.8f, 1e-3);
        EXPECT_EQ(at(out, w, 3, 1, 3), 1.0f);
    }
    // The luma form writes the luma of the filtered colour into alpha.
    ProgramSlot* s = slot();
    // Here the walk goes along the edge and the rows are equal, so the colours stay as they were.
    // The picture is grey, which makes the luma equal to the channel value: 0.2 on the left, 0.8
    // on the right.
    auto* bilateral = shaders::buildFlowBilateralProgram(s, {.outputKind = shaders::OutputKind::RgbLuminance,
                                                             .taps = 9,
                                                             .minor = true,
                                                             .sigmaS = 2.0,
                                                             .sigmaR = 0.05f,
                                                             .scale = 1.0,
                                                             .budget = kBudget,
                                                             .precision = Precision::High});
    bilateral->inverseTextureDimensions.set(CVector2<float>(1.0f / w, 1.0f / h));
    const std::vector<float> out = run(*s, {picture, tensor}, w, h);
    EXPECT_NEAR(at(out, w, 2, 1, 3), 0.2f, 1e-3);
    EXPECT_NEAR(at(out, w, 12, 1, 3), 0.8f, 1e-3);
}

TEST_F(LineProgramsGLTest, GuidedFilterWithALargeEpsilonGivesTheBoxMean) {
    const int w = 9, h = 7;
    std::vector<float> g(w * h);
    // The remainder takes the values 0 to 4, so the picture has the five levels 0.1, 0.3, 0.5, 0.7
    // and 0.9 in an irregular order, and neighbouring texels differ.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g[y * w + x] = 0.1f + 0.8f * static_cast<float>(((x * 7 + y * 3) % 5)) / 4.0f;
    std::vector<float> pixels;
    for (float v : g) pixels.insert(pixels.end(), {v, v, v, 1.0f});  // grey: its luma is v

    ProgramSlot* input = slot();
    // In both arrays index 0 is the vertical pass and index 1 the horizontal one, in the order in
    // which they are drawn. This is the reverse of the index used in the min/max test above.
    ProgramSlot* coefficients[2] = {slot(), slot()};
    ProgramSlot* apply[2] = {slot(), slot()};
    shaders::buildGuidedFilterInputProgram(input, kBudget, Precision::High);
    for (int i = 0; i < 2; ++i) {
        const bool vertical = i == 0;
        shaders::buildGuidedFilterCoefficientsProgram(coefficients[i], vertical, {0}, Precision::High,
                                                      kBudget, Precision::High, 3.0, 1.0)
            ->inverseTextureDimension.set(vertical ? 1.0f / h : 1.0f / w);
        shaders::buildGuidedFilterApplyProgram(apply[i], {.vertical = vertical,
                                                          .iterations = 1,
                                                          .boxWidth = 3.0,
                                                          .scale = 1.0,
                                                          .img0Precision = Precision::High,
                                                          .img1Precision = Precision::High,
                                                          .budget = kBudget,
                                                          .precision = Precision::High})
            ->inverseTextureDimension.set(vertical ? 1.0f / h : 1.0f / w);
    }
    // Only the horizontal coefficients pass has the regularisation.
    auto* regularised = dynamic_cast<shaders::GuidedFilterRegularisedCoefficientsProgram*>(*coefficients[1]);
    ASSERT_NE(regularised, nullptr);
    EXPECT_EQ(dynamic_cast<shaders::GuidedFilterRegularisedCoefficientsProgram*>(*coefficients[0]), nullptr);
    // The slope a is a covariance divided by the variance plus epsilon. Values between 0.1 and 0.9
    // have a variance of at most 0.16, so with a million in the divisor a is about 1e-7 or less,
    // and the offset b is the local mean.
    regularised->epsilon.set(1.0e6f);
    ITexture2D* picture = floatTexture(w, h, pixels);
    // One target per step. The first is needed again by the last pass, so the textures cannot
    // simply be used in turn.
    ITexture2D* t[4] = {floatTexture(w, h), floatTexture(w, h), floatTexture(w, h), floatTexture(w, h)};
    run(*input, {picture}, w, h, t[0]);
    run(*coefficients[0], {t[0]}, w, h, t[1]);
    run(*coefficients[1], {t[1]}, w, h, t[2]);
    run(*apply[0], {t[2]}, w, h, t[3]);
    // The final pass reads the averaged coefficients together with the input pass's result from
    // t[0], since a is multiplied by the guide there. This is the only draw of the chain with two
    // inputs.
    const std::vector<float> out = run(*apply[1], {t[3], t[0]}, w, h);

    // a = 0 and b = the 3x3 box mean of g; the output is the box mean of b (clamped borders).
    auto box = [&](const std::vector<float>& v) {
        std::vector<float> r(v.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0.0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += v[std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1)];
                r[y * w + x] = static_cast<float>(sum / 9.0);
            }
        return r;
    };
    // The first box gives b, the mean around each texel. The second is the averaging of the
    // coefficients over the boxes that cover a texel.
    const std::vector<float> expected = box(box(g));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            EXPECT_NEAR(at(out, w, x, y, 0), expected[y * w + x], 1e-3) << x << "," << y;
            EXPECT_EQ(at(out, w, x, y, 1), 0.0f);
        }
}

TEST_F(LineProgramsGLTest, SketchHighPassCurveStaysDefinedOutsideTheUnitRange) {
    // img1 (the base value) and img2 (the blurred image) differ by more than one, so hp leaves
    // 0 to 1 on both sides; a 3-tap kernel reads img2 at the centre.
    const std::vector<float> base = {1.0f, 0.0f, 0.5f, 0.7f};
    const std::vector<float> blurred = {0.0f, 1.0f, 0.5f, 0.4f};
    ITexture2D* colour = floatTexture(4, 1, shaders_test::greyPixels({0.5f, 0.5f, 0.5f, 0.25f}), true);
    ITexture2D* img1 = floatTexture(4, 1, shaders_test::greyPixels(base), true);
    ITexture2D* img2 = floatTexture(4, 1, shaders_test::greyPixels(blurred), true);
    const shaders::SketchHighPassOptions options{.kernelSize = 3,
                                                 .img0Precision = Precision::High,
                                                 .img1Precision = Precision::High,
                                                 .img2Precision = Precision::High,
                                                 .budget = kBudget,
                                                 .sigma = 0.5,
                                                 .scale = 1.0,
                                                 .precision = Precision::High};
    ProgramSlot* s = slot();
    shaders::buildSketchHighPassProgram(s, options);
    ASSERT_TRUE(linked(*s));
    // In GLSL the result of pow is undefined for a negative base, and q is negative when hp lies
    // outside 0 to 1. The shader therefore has to form the power by multiplication.
    EXPECT_EQ(shaders::sketchHighPassProgramTexts(options).fragment.find("pow"), std::string::npos);
    const std::vector<float> out = run(*s, {colour, img1, img2}, 4, 1);
    const float colours[4] = {0.5f, 0.5f, 0.5f, 0.25f};
    for (int x = 0; x < 4; ++x) {
        const double hp = base[x] - blurred[x] + 0.5;
        // For hp = 1.5 and for hp = -0.5 this gives q = -0.5. Squaring first removes the sign, so
        // the eighth power is taken of a non-negative number.
        const double q = std::min(hp, 1.0 - hp);
        // The factor 128 makes the curve 0.5 at q = 0.5, so the two halves meet at hp = 0.5. For
        // hp = 0.8, q is 0.2 and the curve is 0.00033, which the next line turns into 0.99967.
        double hCurve = 128.0 * std::pow(q * q, 4.0);
        if (hp >= 0.5) hCurve = 1.0 - hCurve;
        // The line stretches the curve without clamping: 0.294 maps to 0, 0.643 to 1, and the full
        // range runs from -0.84 to 2.02. The midpoint 0.5 becomes 0.59.
        hCurve = 2.865168539325843 * hCurve - 0.842696629213483;
        const double c = colours[x];
        const double tone = 3.2 * c / (2.2 + c);
        // The tone curve leaves 0 and 1 where they are and raises values between. For c = 0.5 it
        // gives 0.593, and with hCurve = 0.59 the result is 0.527. At hp = 0.8, hCurve is above 1,
        // so 0.25 is lowered to about 0.195.
        const double expected = c + (tone - c) * 0.7 * (1.0 - hCurve);
        EXPECT_NEAR(at(out, 4, x, 0), expected, 1e-4) << "hp " << hp;
        EXPECT_EQ(at(out, 4, x, 0, 3), 1.0f);
    }
}

TEST_F(LineProgramsGLTest, DarkenBrightenKeepsAConstantPictureAndSharpensAStep) {
    const int w = 12, h = 1;
    std::vector<float> flat, step;
    for (int x = 0; x < w; ++x) {
        // The three colour channels differ, so an exchange of channels would also show on the flat
        // picture.
        flat.insert(flat.end(), {0.4f, 0.5f, 0.6f, 1.0f});
        const float v = x < w / 2 ? 0.3f : 0.7f;
        step.insert(step.end(), {v, v, v, 1.0f});
    }
    ITexture2D* tensor = floatTexture(w, h, constantTensor(w, h, 1.0f, 0.0f, 0.0f), true);
    ProgramSlot* s = slot();
    // With p = 2 the kernel is 3 G(1) - 2 G(1.6). The factors add up to 1, so with normalised
    // Gaussians a constant picture passes unchanged, which the first draw checks.
    auto* darkenBrighten =
        shaders::buildDarkenBrightenProgram(s, {.taps = 7,
                                                .format = HM::Graphics::TextureFormat::RGBA,
                                                .tensor = true,
                                                .budget = kBudget,
                                                .sigma = 1.0,
                                                .k = 1.6,
                                                .scale = 1.0,
                                                .p = 2.0f,
                                                .saturation = 1.0f,
                                                .precision = Precision::High});
    ASSERT_TRUE(linked(*s));
    darkenBrighten->inverseTextureDimensions.set(CVector2<float>(1.0f / w, 1.0f / h));
    const std::vector<float> same = run(*s, {floatTexture(w, h, flat, true), tensor}, w, h);
    for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(at(same, w, x, 0, c), flat[x * 4 + c], 1e-3);
    // Across a step the pass is the difference-of-Gaussians kernel (1 + p) G(1) - p G(1.6) along
    // the major eigenvector (x here), with the border clamped: it overshoots on both sides.
    const std::vector<float> sharper = run(*s, {floatTexture(w, h, step, true), tensor}, w, h);
    std::vector<double> a, b;
    // The expected weights come from the same helper that the engine's headers offer, seven values
    // each with the centre at index 3. The test thus checks how the shader combines and applies
    // them, not the Gaussian itself.
    shaders::gaussianKernelWeights(7, true, a, 1.0, 1.0, -1.0);
    shaders::gaussianKernelWeights(7, true, b, 1.6, 1.0, -1.0);
    // Both start at the far end of the range, so the first texel replaces them.
    double darkest = 1.0, brightest = 0.0;
    for (int x = 0; x < w; ++x) {
        double expected = 0.0;
        for (int d = -3; d <= 3; ++d) {
            const double weight = 3.0 * a[d + 3] - 2.0 * b[d + 3];
            // Each texel takes four floats and its channels are equal, so multiplying the clamped
            // index by 4 reads red.
            expected += weight * step[std::clamp(x + d, 0, w - 1) * 4];
        }
        EXPECT_NEAR(at(sharper, w, x, 0), expected, 1e-3) << x;
        darkest = std::min(darkest, static_cast<double>(at(sharper, w, x, 0)));
        brightest = std::max(brightest, static_cast<double>(at(sharper, w, x, 0)));
    }
    // The picture holds only 0.3 and 0.7, so a result beyond either one can only come from the
    // kernel's negative weights. The margin of 0.01 is ten times the tolerance used above.
    EXPECT_LT(darkest, 0.29);
    EXPECT_GT(brightest, 0.71);
}

}  // namespace
