/*
 * Turns each copy or resample into an options record and passes it with its builder to the program
 * cache. The key functions depend on their arguments alone, so equal settings give equal records,
 * and nothing is drawn here. buildOutputPrograms takes the white point and budget from the build
 * record and the precision from the cache, and gives the same values to every key. The input
 * copy's texture matrix lies outside the keys, so it is set separately once that program has been
 * built.
 */
#include "engine/passes/Output.h"

#include "engine/ProgramCache.h"

namespace engine::passes {

// Starts from the form of the plain opaque copy and lets the switch change only what a label
// needs. OpaqueCopy has no case and takes the defaults; OutputCopy differs from it in the alpha
// mode alone, 9 in place of 5.
shaders::OutputCopyOptions outputCopyKey(ProgramEntry copy, shaders::WhitePoint white, int budget,
                                         shaders::Precision precision) {
    struct Form {
        int alphaMode;
        int colorSpace;
        bool textureMatrix;
        bool framebufferFetch;
        shaders::Precision img0Precision;
    };
    Form f{5, 4, false, false, shaders::Precision::Low};
    switch (copy) {
        case ProgramEntry::InputCopy:
        case ProgramEntry::OpaqueCopyThroughMatrix:
            f.textureMatrix = true;
            break;
        case ProgramEntry::OpaqueCopyMediump:
            f.img0Precision = shaders::Precision::Medium;
            break;
        case ProgramEntry::LastWithLightness:
            // With framebuffer fetch the shader reads the pixel already in the target, so the
            // target's content must still be there when this copy is drawn.
            f = {4, 0, false, true, shaders::Precision::Low};
            break;
        case ProgramEntry::LastWithLuma:
            f = {0, 4, false, true, shaders::Precision::Low};
            break;
        case ProgramEntry::OutputCopy:
            f.alphaMode = 9;
            break;
        default:
            break;
    }
    return {.alphaMode = f.alphaMode,
            .colorSpace = f.colorSpace,
            .linearise = true,
            .white = white,
            .textureMatrix = f.textureMatrix,
            .framebufferFetch = f.framebufferFetch,
            .budget = budget,
            .img0Precision = f.img0Precision,
            .floatPrecision = precision};
}

// `luminance` switches the output kind and the luminance type together; the other fields are equal
// in both resamples.
shaders::BicubicResampleOptions bicubicResampleKey(bool luminance, shaders::WhitePoint white, int budget,
                                                   shaders::Precision precision) {
    return {.outputKind = luminance ? shaders::OutputKind::Alpha : shaders::OutputKind::RgbLuminance,
            .luminanceType = luminance ? 9 : 0,
            .colorSpace = 4,
            .linearise = true,
            .white = white,
            .budget = budget,
            .img0Precision = shaders::Precision::Low,
            .floatPrecision = precision};
}

// The two directions differ in `vertical` alone, so both use four taps per side.
shaders::LanczosResampleOptions lanczosResampleKey(bool vertical, shaders::WhitePoint white, int budget,
                                                   shaders::Precision precision) {
    return {.tapsPerSide = 4,
            .vertical = vertical,
            .outputKind = shaders::OutputKind::RgbOpaque,
            .luminanceType = 0,
            .colorSpace = 4,
            .linearise = true,
            .white = white,
            .budget = budget,
            .img0Precision = shaders::Precision::Low,
            .floatPrecision = precision};
}

void buildOutputPrograms(const ProgramBuild& b) {
    ProgramCache& cache = b.programCache;
    const shaders::WhitePoint white = shaders::whitePointOf(b.whitePoint);
    const int budget = b.varyingBudget;
    for (ProgramEntry copy : kOutputCopies)
        cache.build(copy, &shaders::buildOutputCopyProgram,
                    outputCopyKey(copy, white, budget, cache.precision));
    // The matrix is not part of the key, so a new crop or orientation would not show as a new
    // program. Setting it on every run keeps a cached program up to date.
    if (auto* input = cache.programAs<shaders::OutputCopyProgram>(ProgramEntry::InputCopy))
        input->textureMatrix.set(b.inputTextureMatrix);
    cache.build(ProgramEntry::BicubicResample, &shaders::buildBicubicResampleProgram,
                bicubicResampleKey(false, white, budget, cache.precision));
    cache.build(ProgramEntry::BicubicResampleLuminance, &shaders::buildBicubicResampleProgram,
                bicubicResampleKey(true, white, budget, cache.precision));
    cache.build(ProgramEntry::LanczosVertical, &shaders::buildLanczosResampleProgram,
                lanczosResampleKey(true, white, budget, cache.precision));
    cache.build(ProgramEntry::LanczosHorizontal, &shaders::buildLanczosResampleProgram,
                lanczosResampleKey(false, white, budget, cache.precision));
}

}  // namespace engine::passes
