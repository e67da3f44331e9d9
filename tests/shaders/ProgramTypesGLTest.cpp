// The program types of the generators on the real graphics device: a type whose uniform the text
// does not have fails at link and names the uniform, and the same text with the uniform links.
#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/ColorAdjustmentProgram.h"
#include "shaders/DistanceFieldLines.h"
#include "shaders/HSVAdjustProgram.h"
#include "shaders/JumpFlood.h"
#include "shaders/OutputPrograms.h"
#include "shaders/SquigglePrograms.h"
#include "shaders/XDoGPrograms.h"
#include "tests/shaders/support/ProgramRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace HM::Graphics;
using shaders::ProgramSlot;
using shaders::ProgramTexts;
using shaders_test::ProgramRunner;

constexpr int kBudget = 64;

// Every occurrence of `from` in both texts renamed to `to`: the texts still compile, but declare
// the uniform under another name.
ProgramTexts renamed(ProgramTexts texts, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text. The new names here begin with the old one, so
    // resuming at the same place would find uValue inside uValueRenamed again and never end. The
    // match is on characters, not whole words: renaming uModelViewProjectionTextureMatrix would
    // also alter a name that continues it, such as the one ending in 1.
    for (std::string* text : {&texts.vertex, &texts.fragment})
        for (std::size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size())
            text->replace(at, from.size(), to);
    return texts;
}

// One row of the table below: a program type, one uniform that it requires, and the means to make
// it from any text. Keeping texts apart from make is what lets the test hand the same type a text
// in which the uniform has another name.
struct Family {
    const char* name;
    const char* uniform;   // a uniform the family's type has a member for
    const char* typeWord;  // its GLSL type
    std::function<ProgramTexts()> texts;
    // Makes the family's type in the slot from the texts.
    std::function<CShaderProgram*(ProgramSlot*, const ProgramTexts&)> make;
};

TEST(ProgramTypesGLTest, AUniformTheTextLacksFailsTheLinkAndIsNamed) {
    ProgramRunner runner;
    ASSERT_TRUE(runner.ready()) << "no graphics device";
    using shaders::builder::typedProgramInSlot;
    // The same options object goes to the text generator and to the program type. The two have to
    // agree, since the type looks for the uniforms that these options put into the text.
    shaders::ColorAdjustmentOptions adjustment;
    adjustment.exposure = true;
    adjustment.vignette = true;
    adjustment.post = true;
    shaders::OutputCopyOptions copy;
    copy.alphaMode = 5;
    copy.colorSpace = 4;
    copy.textureMatrix = true;
    // Some of the lambdas hold adjustment and copy by reference, so the table must not outlive
    // these two locals.
    const Family families[] = {
        {"colour change", "uValue", "float",
         [] {
             return shaders::hsvAdjustProgramTexts(
                 shaders::HSVChange::Translate, shaders::HSVChange::Exponential,
                 shaders::HSVChange::InverseExponential, kBudget, shaders::Precision::High);
         },
         [](ProgramSlot* s, const ProgramTexts& t) {
             return typedProgramInSlot<shaders::HSVAdjustProgram>(s, t);
         }},
        {"colour adjustment", "uVignetteTexture", "vec4",
         [&] {
             // This generator returns a fragment text only, so it is paired here with the default
             // vertex shader to make a complete program.
             ProgramTexts t;
             t.vertex = shaders::defaultVertexShaderSource(2);
             t.fragment = shaders::colorAdjustmentFragmentSource(adjustment);
             return t;
         },
         [&](ProgramSlot* s, const ProgramTexts& t) {
             return typedProgramInSlot<shaders::ColorAdjustmentProgram>(s, t, adjustment);
         }},
        {"distance-field line", "uGray", "float",
         [] {
             return shaders::distanceFieldLineProgramTexts(shaders::DistanceFieldVary::Width, true, {3},
                                                           shaders::Precision::High);
         },
         [](ProgramSlot* s, const ProgramTexts& t) {
             // The type is told the vary kind, form and wave once more, and they must repeat what
             // the text was generated with. A mismatch could make the type ask for uniforms that
             // the text rightly does not have.
             return typedProgramInSlot<shaders::DistanceFieldLineProgram>(
                 s, t, shaders::DistanceFieldVary::Width, shaders::DistanceFieldLineProgram::Form::Plain,
                 shaders::SquiggleWave::Noise);
         }},
        {"distance-field squiggle, wave 4", "uModelViewProjectionTextureMatrix1", "mat4",
         [] {
             return shaders::distanceFieldSquiggleProgramTexts(shaders::DistanceFieldVary::None, true, {3},
                                                               shaders::SquiggleWave::CosNoise, kBudget,
                                                               shaders::Precision::High);
         },
         [](ProgramSlot* s, const ProgramTexts& t) {
             return typedProgramInSlot<shaders::DistanceFieldLineProgram>(
                 s, t, shaders::DistanceFieldVary::None, shaders::DistanceFieldLineProgram::Form::Squiggle,
                 shaders::SquiggleWave::CosNoise);
         }},
        {"squiggle with mask", "uMaskRange", "vec2",
         [] {
             return shaders::squiggleProgramTexts(
                 {.kind = shaders::SquiggleWave::FlowCos, .useMask = true, .budget = kBudget});
         },
         [](ProgramSlot* s, const ProgramTexts& t) {
             return typedProgramInSlot<shaders::SquiggleProgram>(s, t, shaders::SquiggleWave::FlowCos, true,
                                                                 false);
         }},
        {"seed distance", "uTextureDimensions", "vec2",
         [] { return shaders::seedDistanceProgramTexts(0, 16.0f, shaders::Precision::High); },
         [](ProgramSlot* s, const ProgramTexts& t) {
             return typedProgramInSlot<shaders::JumpFloodSeedProgram>(s, t, true);
         }},
        {"output copy through a matrix", "uModelViewProjectionTextureMatrix", "mat4",
         [&] { return shaders::outputCopyProgramTexts(copy); },
         [&](ProgramSlot* s, const ProgramTexts& t) {
             return typedProgramInSlot<shaders::OutputCopyProgram>(s, t, copy);
         }},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        const ProgramTexts texts = f.texts();
        // If the name were missing from the texts, renaming would change nothing and the second
        // half would test the same program as the first.
        ASSERT_NE((texts.vertex + texts.fragment).find(f.uniform), std::string::npos);

        ProgramSlot* whole = runner.slot();
        CShaderProgram* program = f.make(whole, texts);
        ASSERT_NE(program, nullptr);
        // The unchanged text has to link first. This shows that the failure further down comes
        // from the renamed uniform and not from some other defect in the text or the type.
        EXPECT_TRUE(program->resolve()) << program->infoLog();
        runner.release(whole);

        ProgramSlot* lacking = runner.slot();
        // Declaration and uses are renamed together, uValue to uValueRenamed for example, so the
        // GLSL is still valid and only the type's lookup of the old name can fail.
        program = f.make(lacking, renamed(texts, f.uniform, std::string(f.uniform) + "Renamed"));
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->resolve());
        // A failed program must not keep a GL name, because a name of 0 is how a program that did
        // not link is recognised.
        EXPECT_EQ(program->glName(), 0u);
        // For the first family this is "no uniform float uValue " with a space at the end. That
        // space ends the name, so a message about a longer name with the same beginning does not
        // match.
        const std::string expected = std::string("no uniform ") + f.typeWord + " " + f.uniform + " ";
        EXPECT_NE(program->infoLog().find(expected), std::string::npos) << program->infoLog();
        runner.release(lacking);
    }
}

// The flow xDoG's three-tone uniforms are in its text for some threshold kinds only: each form of
// the program links, and finds exactly the tone uniforms its text has.
TEST(ProgramTypesGLTest, TheFlowXDoGFindsTheToneUniformsOfItsThresholdKind) {
    ProgramRunner runner;
    ASSERT_TRUE(runner.ready()) << "no graphics device";
    using K = shaders::XDoGThresholdKind;
    // The four loops give 2 * 7 * 2 * 2 = 56 programs. Each is released at the end of its round,
    // so they do not pile up on the device.
    for (int taps : {1, 5}) {
        for (K kind : {K::Step, K::MidtoneBetweenEdges, K::NotchBetweenEdges, K::MidtoneBelowEdge,
                       K::UpperEdge, K::LowerEdge, K::Response}) {
            for (bool hard : {false, true}) {
                for (bool useUniforms : {false, true}) {
                    SCOPED_TRACE("taps " + std::to_string(taps) + ", kind " +
                                 std::to_string(static_cast<int>(kind)) + (hard ? ", hard" : ", soft") +
                                 (useUniforms ? ", uniforms" : ", constants"));
                    const shaders::FlowXDoGOptions options{.threshold = {.kind = kind,
                                                                         .useUniforms = useUniforms,
                                                                         .hard = hard,
                                                                         .epsilon = 0.5f},
                                                           .taps = taps,
                                                           .budget = kBudget};
                    // The text is generated separately from the program but from the same options,
                    // so it can be searched for declarations to set against what the built program
                    // reports.
                    const ProgramTexts texts = shaders::flowXDoGProgramTexts(options);
                    ProgramSlot* slot = runner.slot();
                    CShaderProgram* program = shaders::buildFlowXDoGProgram(slot, options);
                    ASSERT_NE(program, nullptr);
                    // The program must be resolved before found() is read below, as a uniform can
                    // be located only in a linked program.
                    ASSERT_TRUE(program->resolve()) << program->infoLog();
                    shaders::ToneThresholdUniforms* tones = shaders::toneThresholdUniformsOf(*slot);
                    ASSERT_NE(tones, nullptr);
                    for (const auto* member :
                         {&tones->edge0, &tones->edge1, &tones->midtone, &tones->oneMinusMidtone}) {
                        // The semicolon closes the name, so a longer name does not count as a
                        // match. The search expects the declaration in exactly this spelling,
                        // without a precision qualifier; a generator that wrote one would make
                        // inText false.
                        const bool inText = texts.fragment.find(std::string("uniform float ") +
                                                                member->name() + ";") != std::string::npos;
                        // Comparing the two flags fails in both directions: when a declared
                        // uniform is not found, and when one is reported that the text does not
                        // declare.
                        EXPECT_EQ(member->found(), inText) << member->name();
                    }
                    runner.release(slot);
                }
            }
        }
    }
}

}  // namespace
