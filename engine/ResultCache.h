// Pass results found by what produced them. A result's identity is a hash of everything that
// reaches its pixels: the keys of the programs that draw it, the values its passes read (settings,
// sizes, matrices) and the identities of its inputs, down to the input picture, whose generation
// changes whenever a new picture or frame is written into the input slot. A frame whose result has
// the identity of one still held uses that result instead of drawing it again.
//
// The prepared picture (the input copy, "CA Pre", the sketch pre-pass, the noise reduction and the
// level pictures) is held where the frame draws it, in the level textures: its identity is kept
// beside them (SizeDependentTextures::preparedIdentity), so a look change that prepares the same
// picture draws none of it and costs no texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/ProgramEntries.h"
#include "graphics/Matrix.h"
#include "graphics/Owned.h"

class ProgramCache;
struct ColorAdjustmentStage;
struct EngineParameters;

namespace engine {

struct ParameterState;
struct Programs;
struct InputSlot;
struct InputGeometry;
struct FrameModes;

// FNV-1a over the values fed in; equal inputs in equal order give equal identities.
class ResultIdentity {
public:
    ResultIdentity& bytes(const void* data, std::size_t size);
    template <class T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T> ResultIdentity& operator<<(T value) {
        return bytes(&value, sizeof value);
    }
    ResultIdentity& operator<<(const CMatrix4& matrix) { return bytes(matrix.data(), sizeof(float) * 16); }
    ResultIdentity& operator<<(const std::vector<int>& values);
    // The key of the program `entry` draws with (0 when it has none).
    ResultIdentity& program(const ProgramCache& cache, ProgramEntry entry);
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 1469598103934665603ull;
};

// The line input of an Edge or Mask sub-layer's first iteration (the picture its xDoG reads and
// that picture's flow field) when several sub-layers of a frame compute it alike: the first draws it
// and keeps a copy here, the others read the copy instead of drawing the chain again. Held only for
// the frame, and released after its last reader.
struct HeldLineInput {
    std::uint64_t identity = 0;
    int usesLeft = 0;  // the sub-layers still to read it this frame
    bool held = false;
    int writeIndex = 0;                  // the chain's next write index
    HM::Graphics::OwnedTexture picture;  // at the output level, the format of the work pairs
    HM::Graphics::OwnedTexture flow;     // at the flow level, the format of the flow fields
};
inline constexpr int kHeldLineInputCount = 6;
// The most texture storage the held line inputs of a frame may take together.
inline constexpr std::size_t kHeldLineInputBytes = std::size_t{32} << 20;

// Whether results are shared, and how often a held result was used instead of drawn.
struct ResultSharing {
    // On unless the environment sets QUILLORA_RESULT_SHARING=0 (read once per engine).
    bool on = enabledByEnvironment();
    // Results used instead of drawn since the engine was made (counted where they are used).
    mutable std::uint64_t reuses = 0;

    static bool enabledByEnvironment();
};

// The identity of the prepared picture of a style mode: the input picture's generation and
// placement, the size chain, the programs of the input copy, "CA Pre", sketch, noise reduction and
// level passes, and every setting those passes read.
std::uint64_t preparedPictureIdentity(const ParameterState& parameters, const Programs& programs,
                                      const InputSlot& input, const InputGeometry& chain,
                                      const FrameModes& modes, int styleMode, bool halfFloatStoresTowardZero);

}  // namespace engine
