#include "engine/EngineConstants.h"

using namespace HM::Graphics;

namespace engine {

CTextureTemplate linearClampTemplate() {
    return {MinFilter::LINEAR, MagFilter::LINEAR, WrapMode::CLAMP_TO_EDGE, WrapMode::CLAMP_TO_EDGE};
}

CTextureTemplate nearestClampTemplate() {
    return {MinFilter::NEAREST, MagFilter::NEAREST, WrapMode::CLAMP_TO_EDGE, WrapMode::CLAMP_TO_EDGE};
}

// One rule for the whole engine: the budget counts two-component varyings, so it is half the
// device's varying components (two per vector of four), kept even.
int varyingBudgetFor(int maxVaryingComponents) {
    if (maxVaryingComponents <= 0) return 0;
    return (maxVaryingComponents / 4) * 2;
}

}  // namespace engine
