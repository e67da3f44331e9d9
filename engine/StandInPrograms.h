// Stand-in programs for cache entries whose generator is not written yet. A stand-in is a plain
// copy of img0 that declares the samplers the real program reads, so the rebuild pass fills every
// entry the real one would and the passes can be wired and drawn today. The table of stand-ins
// lives in StandInPrograms.cpp only: what it lists is what is still missing.
#pragma once

#include <vector>

#include "engine/RebuildStep.h"

namespace HM::Graphics {
class IShaderProgram;
}

class MoxelGraphicsController;

namespace engine {

// Fills an empty slot with a copy of img0 that declares img0 .. img(samplers - 1) on units 0 ..;
// with no sampler it writes transparent black. Does nothing on a filled slot.
void buildStandInProgram(HM::Graphics::IShaderProgram** slot, int samplers, int precisionIndex);

// Builds the stand-ins of one rebuild step for the engine's current settings: global entries
// by their conditions, per-sub-layer kinds for every enabled sub-layer of every active layer.
void buildStandIns(MoxelGraphicsController& engine, RebuildStep step);

// Whether an entry is (for some settings) filled by a stand-in.
bool isStandInEntry(int entry);
// Every entry a stand-in may fill, ascending (for reports and tests).
std::vector<int> standInEntries();

}  // namespace engine
