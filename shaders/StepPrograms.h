// The program types several line families share: a pass that steps by its input's texel size, and
// one direction of a separable pass that steps along its axis. A runner or helper drawing passes of
// several families sets the step through these bases (graphics/TypedProgram.h).
#pragma once

#include "graphics/TypedProgram.h"

namespace shaders {

// A pass stepping by the texel size of its input, "uInvTextureDimensions".
class TexelStepProgram : public HM::Graphics::CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Uniform2f inverseTextureDimensions{*this, "uInvTextureDimensions"};
};

// One direction of a separable pass: the texel spacing along its axis, "uInvTextureDimension".
class AxisStepProgram : public HM::Graphics::CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Uniform1f inverseTextureDimension{*this, "uInvTextureDimension"};
};

}  // namespace shaders
