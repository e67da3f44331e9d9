// The output copies and resamplers: the input copy through the input's texture matrix, the opaque
// and output copies, the copies that write lightness or luma into the target's alpha, and the
// bicubic and two-direction Lanczos resamples. Their keys follow the white point, the varying
// budget and the precision.
#pragma once

#include "engine/ProgramEntries.h"
#include "engine/passes/ProgramBuild.h"
#include "shaders/OutputPrograms.h"

namespace engine::passes {

// The output copies, in the order they are built.
inline constexpr ProgramEntry kOutputCopies[] = {
    ProgramEntry::InputCopy,         ProgramEntry::OpaqueCopy,   ProgramEntry::OpaqueCopyMediump,
    ProgramEntry::LastWithLightness, ProgramEntry::LastWithLuma, ProgramEntry::OpaqueCopyThroughMatrix,
    ProgramEntry::OutputCopy,
};

// The options of the output copy labelled `copy` (one of kOutputCopies).
shaders::OutputCopyOptions outputCopyKey(ProgramEntry copy, shaders::WhitePoint white, int budget,
                                         shaders::Precision precision);
// The colour resample, or the one that writes lightness alone.
shaders::BicubicResampleOptions bicubicResampleKey(bool luminance, shaders::WhitePoint white, int budget,
                                                   shaders::Precision precision);
// One direction of the separable Lanczos resample.
shaders::LanczosResampleOptions lanczosResampleKey(bool vertical, shaders::WhitePoint white, int budget,
                                                   shaders::Precision precision);

// The output copies (the input copy's texture matrix set), the bicubic pair and the Lanczos pair.
void buildOutputPrograms(const ProgramBuild& build);

}  // namespace engine::passes
