// The line boil: from frame to frame the distance-field strokes and the layer displacement move
// by a small periodic shift. The shift of each frame of one period comes from a table; the
// "Squiggle Original" frequency and amplitude can be animated over the period as well.
#pragma once

#include <cstdint>
#include <vector>

#include "shaders/SharedVertexShaders.h"

namespace engine {

// The shift table of one period of h frames (h below 1 counts as 1) for the wave of "Global
// Squiggle Based On". With oscillation the shift climbs over the first half of the period and holds.
// `scale` receives the largest step scale m (also the step of the per-layer shift).
std::vector<float> squiggleShiftTable(int period, bool oscillate, shaders::SquiggleWave waveType,
                                      float* scale);

// Frame index of a frame number in a period: n modulo h, never negative (0 for h below 1).
int squiggleFrameIndex(int frameNumber, int period);

// The animation of one "Squiggle Original" value over `period` frames at `frameIndex`: mode 0
// "None" gives the base; otherwise the value moves between the base plus the smaller and the
// base plus the larger range end (limited to lo..hi) by a factor: 2 "Smoothstep" rises and falls
// over the period with the exponent, 1 "Random" is a fixed pseudo-random factor per frame index,
// any other mode the upper end.
struct SquiggleAnimation {
    int mode = 0;
    float base = 0.0f;
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    float exponent = 1.0f;
    float lo = 0.0f;
    float hi = 0.0f;
};
float animatedSquiggleValue(int frameIndex, int period, const SquiggleAnimation& value);

// The "Random" factor of a frame index: 0, 0.01, ..., 1.0, the same on every run and machine.
float randomSquiggleFactor(int frameIndex);

}  // namespace engine
