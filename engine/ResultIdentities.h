// The identities of the results that the frame holds (ResultCache.h), each made from the whole
// records its passes read.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/ResultCache.h"

namespace engine {

// The identity of the prepared picture of a style mode: the records its passes read (how the input
// came, its placement on the size chain, the colour spaces, the preparation and structure-tensor
// parameters, the "CA Pre" settings) and the programs `drawnWith` (those the preparation drew with
// when it was last drawn) by their keys.
std::uint64_t preparedPictureIdentity(const ParameterState& parameters, const Programs& programs,
                                      const InputSlot& input, const InputGeometry& chain,
                                      const FrameModes& modes, int styleMode, bool halfFloatStoresTowardZero,
                                      const std::vector<ProgramLabel>& drawnWith);

// The identity of the layer pictures of a frame (each layer's picture before its boil), which the
// line boil caches: the prepared picture's identity, the records the layer passes read (the look's
// settings, the wave's shape, the structure tensor, every layer's records, the face records) and
// the programs `drawnWith` (those the layer passes drew with when they were last drawn) by their
// keys. The boil's movement is not in it (LineBoilParameters, and the sub-layers' DistanceFieldBoil
// that the frame update writes): the pictures are drawn still and only displaced by it.
std::uint64_t layerPicturesIdentity(const ParameterState& parameters, const FaceRecords& faces,
                                    const Programs& programs, std::uint64_t prepared,
                                    const std::vector<ProgramLabel>& drawnWith);

// The identity of a flow field the line boil keeps for a picture of identity `picture`: the
// structure tensor's settings and the programs `drawnWith` that computed it, by their keys.
std::uint64_t keptFlowIdentity(const ParameterState& parameters, const Programs& programs,
                               std::uint64_t picture, const std::vector<ProgramLabel>& drawnWith);

}  // namespace engine
