// The engine's programs, found by their keys. A rebuild asks the store for the program of every key
// the frame draws with: a key seen before gets the same program back, a new key gets an empty slot
// that its builder fills (the text written now, compiled at the first draw). Nothing is released by
// hand when a setting changes: a changed setting is a changed key, so a new program. Programs no
// rebuild asked for are kept for a few rebuilds (a look changed back, a slider moved back, finds
// them) and then deleted, and never more than a bounded number of them are kept idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/ProgramKey.h"

namespace HM::Graphics {
class IShaderProgram;
}

namespace engine {

class ProgramStore {
public:
    // Rebuilds an idle program survives, and the idle programs kept at most.
    static constexpr std::uint64_t kKeptRebuilds = 16;
    static constexpr std::size_t kMostIdle = 192;

    struct Entry {
        HM::Graphics::IShaderProgram* program = nullptr;
        std::uint64_t usedAt = 0;  // the last rebuild that asked for it
        std::uint64_t hash = 0;
        std::uint64_t contentHash = 0;  // ProgramKey::contentHash
    };

    ProgramStore() = default;
    // Deletes every program (the device must be current).
    ~ProgramStore();
    ProgramStore(const ProgramStore&) = delete;
    ProgramStore& operator=(const ProgramStore&) = delete;

    // Starts a rebuild: what it asks for counts as in use from now on.
    void beginRebuild() { ++rebuild_; }
    // The entry of `key`, made empty when the key is new, marked in use by this rebuild. The
    // entry's address stays valid until the entry is deleted.
    Entry& entryFor(const ProgramKey& key);
    // Ends a rebuild: deletes the programs no rebuild asked for in kKeptRebuilds rebuilds, then the
    // longest idle beyond kMostIdle. Programs this rebuild asked for are never deleted.
    void releaseIdle();
    // Deletes the program of `entry` and forgets its key.
    void erase(const Entry& entry);

    std::size_t size() const { return entries_.size(); }
    std::size_t idleCount() const;

    // The key hash of a program a store on this thread holds (what WarmUpDrawSplit shares programs by).
    static std::optional<std::uint64_t> keyHashOf(const HM::Graphics::IShaderProgram* program);

private:
    void forget(std::unordered_map<ProgramKey, Entry, ProgramKeyHash>::iterator it);

    std::unordered_map<ProgramKey, Entry, ProgramKeyHash> entries_;
    std::uint64_t rebuild_ = 0;
};

// Deletes a program through the current device's shader manager (or, without a current device,
// the object alone) and empties the slot.
void deleteProgram(HM::Graphics::IShaderProgram*& slot);

}  // namespace engine
