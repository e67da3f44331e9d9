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
#include <string>
#include <type_traits>
#include <vector>

#include "engine/ProgramEntries.h"
#include "engine/RecordFields.h"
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
struct FaceRecords;

// FNV-1a over the values fed in; equal inputs in equal order give equal identities.
class ResultIdentity {
public:
    ResultIdentity& bytes(const void* data, std::size_t size);
    template <class T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T> ResultIdentity& operator<<(T value) {
        return bytes(&value, sizeof value);
    }
    ResultIdentity& operator<<(const CMatrix4& matrix) { return bytes(matrix.data(), sizeof(float) * 16); }
    // Every field of a record (nested records and lists included), none named: a field added to
    // the record joins the identity by itself.
    // With `Apart`, the records of that type within it are left out whole.
    template <class Apart = void, class Record>
    ResultIdentity& record(const Record& value) {
        std::string fields;
        record_fields::put<Apart>(fields, value);
        return bytes(fields.data(), fields.size());
    }
    // The key of the program `label` draws with (0 when it has none).
    ResultIdentity& program(const ProgramCache& cache, const ProgramLabel& label);
    // The keys of the programs of `labels`, in order.
    ResultIdentity& programs(const ProgramCache& cache, const std::vector<ProgramLabel>& labels);
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 1469598103934665603ull;
};

// The line input of an Edge or Mask sub-layer's first iteration (the picture its xDoG reads and
// that picture's flow field) when several sub-layers of a frame compute it alike: the first draws it
// and keeps a copy here, the others read the copy instead of drawing the chain again. Held only for
// the frame, and released after its last reader.
//
// `identity` is that of the values the chain reads (lineInputIdentity), by which the frame plans
// which sub-layers share; the programs are those the first sub-layer's chain drew with, noted
// while it drew: a later sub-layer reads the copy only where the same programs, taken as its own,
// have the same identity (chainProgramsIdentity).
struct HeldLineInput {
    std::uint64_t identity = 0;
    int usesLeft = 0;  // the sub-layers still to read it this frame
    bool held = false;
    std::vector<ProgramLabel> drawnWith;  // the programs the chain was drawn with
    int layer = 0, subLayer = 0;          // of the sub-layer that drew it
    std::uint64_t programs = 0;           // chainProgramsIdentity of drawnWith for that sub-layer
    int writeIndex = 0;                  // the chain's next write index
    HM::Graphics::OwnedTexture picture;  // at the output level, the format of the work pairs
    HM::Graphics::OwnedTexture flow;     // at the flow level, the format of the flow fields
};
inline constexpr int kHeldLineInputCount = 6;
// The most texture storage the held line inputs of a frame may take together.
inline constexpr std::size_t kHeldLineInputBytes = std::size_t{32} << 20;

// The identity of the programs `drawnWith` that the chain of sub-layer (fromLayer, fromSubLayer)
// drew with, as sub-layer (layer, subLayer) draws them: the programs of the sub-layer that drew
// become the same kinds of this one's, by what their texts are written from (their labels name the
// layer); the others are taken by their keys.
std::uint64_t chainProgramsIdentity(const ProgramCache& cache, const std::vector<ProgramLabel>& drawnWith,
                                    int fromLayer, int fromSubLayer, int layer, int subLayer);

// Whether results are shared, and how often a held result was used instead of drawn.
struct ResultSharing {
    // On unless the environment sets QUILLORA_RESULT_SHARING=0 (read once per engine).
    bool on = enabledByEnvironment();
    // Results used instead of drawn since the engine was made (counted where they are used).
    mutable std::uint64_t reuses = 0;

    static bool enabledByEnvironment();
};

}  // namespace engine
