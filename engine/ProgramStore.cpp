#include "engine/ProgramStore.h"

#include <algorithm>

#include "graphics/Graphics.h"

namespace engine {

namespace {

// The programs of this thread's stores by their key hashes. A store lives on the thread its engine
// draws on, so one table per thread needs no lock.
thread_local std::unordered_map<const HM::Graphics::IShaderProgram*, std::uint64_t> tKeyHashes;

}  // namespace

namespace {

// FNV-1a: `size` bytes at `data` mixed into `h`.
void mix(std::uint64_t& h, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
}

constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;

}  // namespace

std::uint64_t ProgramKey::contentHash() const {
    std::uint64_t h = kFnvOffset;
    mix(h, &builder_, sizeof builder_);
    mix(h, fields_.data(), fields_.size());
    return h;
}

std::uint64_t ProgramKey::hashOf(const ProgramKey& key) {
    // FNV-1a over the label where it is part of the key, the builder's distance from this function
    // (the same in every run of one executable, where its address is not) and the fields.
    std::uint64_t h = kFnvOffset;
    if (key.labelled_) {
        const int label[4] = {static_cast<int>(key.label_.entry), static_cast<int>(key.label_.kind),
                              key.label_.layer, key.label_.subLayer};
        mix(h, label, sizeof label);
    }
    const std::uintptr_t builder = reinterpret_cast<std::uintptr_t>(key.builder_) -
                                   reinterpret_cast<std::uintptr_t>(&ProgramKey::hashOf);
    mix(h, &builder, sizeof builder);
    mix(h, key.fields_.data(), key.fields_.size());
    return h;
}

void deleteProgram(HM::Graphics::IShaderProgram*& slot) {
    if (slot == nullptr) return;
    tKeyHashes.erase(slot);
    if (HM::Graphics::IDevice* device = HM::Graphics::currentDevice()) {
        device->shader()->deleteProgram(slot);
    } else {
        // Without a current context the GL names cannot be deleted; the object still goes.
        delete slot;
    }
    slot = nullptr;
}

ProgramStore::~ProgramStore() {
    for (auto& [key, entry] : entries_) deleteProgram(entry.program);
}

ProgramStore::Entry& ProgramStore::entryFor(const ProgramKey& key) {
    Entry& entry = entries_.try_emplace(key).first->second;
    entry.usedAt = rebuild_;
    entry.hash = key.hash();
    entry.contentHash = key.contentHash();
    return entry;
}

void ProgramStore::forget(std::unordered_map<ProgramKey, Entry, ProgramKeyHash>::iterator it) {
    deleteProgram(it->second.program);
    entries_.erase(it);
}

void ProgramStore::erase(const Entry& entry) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (&it->second == &entry) {
            forget(it);
            return;
        }
    }
}

std::size_t ProgramStore::idleCount() const {
    return static_cast<std::size_t>(std::count_if(
        entries_.begin(), entries_.end(), [this](const auto& e) { return e.second.usedAt != rebuild_; }));
}

void ProgramStore::releaseIdle() {
    std::vector<std::uint64_t> idleSince;
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& entry = it->second;
        if (entry.program != nullptr) tKeyHashes[entry.program] = entry.hash;
        const bool idle = entry.usedAt != rebuild_;
        if (idle && (entry.program == nullptr || rebuild_ - entry.usedAt > kKeptRebuilds)) {
            auto gone = it++;
            forget(gone);
            continue;
        }
        if (idle) idleSince.push_back(entry.usedAt);
        ++it;
    }
    if (idleSince.size() <= kMostIdle) return;
    // The idle programs beyond the bound go, those idle longest first.
    std::size_t excess = idleSince.size() - kMostIdle;
    std::nth_element(idleSince.begin(), idleSince.begin() + static_cast<std::ptrdiff_t>(excess - 1),
                     idleSince.end());
    const std::uint64_t newestGone = idleSince[excess - 1];
    for (auto it = entries_.begin(); it != entries_.end() && excess > 0;) {
        if (it->second.usedAt != rebuild_ && it->second.usedAt < newestGone) {
            auto gone = it++;
            forget(gone);
            --excess;
            continue;
        }
        ++it;
    }
    for (auto it = entries_.begin(); it != entries_.end() && excess > 0;) {
        if (it->second.usedAt != rebuild_ && it->second.usedAt == newestGone) {
            auto gone = it++;
            forget(gone);
            --excess;
            continue;
        }
        ++it;
    }
}

std::optional<std::uint64_t> ProgramStore::keyHashOf(const HM::Graphics::IShaderProgram* program) {
    const auto it = tKeyHashes.find(program);
    if (it == tKeyHashes.end()) return std::nullopt;
    return it->second;
}

}  // namespace engine
