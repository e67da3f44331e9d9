/*
 * Hashes values byte by byte into a running 64-bit state, and adds programs to it through hashes
 * asked of the program cache. Each byte is mixed into the state left by the one before, so order
 * counts.
 */
#include "engine/ResultCache.h"

#include <cstdlib>
#include <cstring>

#include "engine/ProgramCache.h"

namespace engine {

ResultIdentity& ResultIdentity::bytes(const void* data, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash_ ^= b[i];
        hash_ *= 1099511628211ull;
    }
    return *this;
}

ResultIdentity& ResultIdentity::program(const ProgramCache& cache, const ProgramLabel& label) {
    return *this << cache.keyHash(label);
}

ResultIdentity& ResultIdentity::programs(const ProgramCache& cache, const std::vector<ProgramLabel>& labels) {
    *this << labels.size();
    for (const ProgramLabel& label : labels) program(cache, label);
    return *this;
}

std::uint64_t chainProgramsIdentity(const ProgramCache& cache, const std::vector<ProgramLabel>& drawnWith,
                                    int fromLayer, int fromSubLayer, int layer, int subLayer) {
    ResultIdentity id;
    id << drawnWith.size();
    for (const ProgramLabel& label : drawnWith) {
        // With drawer (0, 1) and reader (2, 0), a label of (0, 1) is hashed as the same kind at
        // (2, 0). Its layer numbers are left out, since they would keep equal texts from matching.
        if (label.entry == ProgramEntry::SubLayer && label.layer == fromLayer && label.subLayer == fromSubLayer)
            id << label.kind << cache.contentHash(subLayerEntry(label.kind, layer, subLayer));
        else
            id << label.entry << label.kind << label.layer << label.subLayer << cache.keyHash(label);
    }
    return id.value();
}

bool ResultSharing::enabledByEnvironment() {
    const char* value = std::getenv("QUILLORA_RESULT_SHARING");
    // Only the exact text "0" turns sharing off; "false" leaves it on.
    return value == nullptr || std::strcmp(value, "0") != 0;
}

}  // namespace engine
