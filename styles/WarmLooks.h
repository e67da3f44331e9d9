// The markers of warm looks: which looks' programs have their code in Mesa's disk cache, for
// which shapes of picture (styles/WarmingPatterns.h), so that a look's first use and the
// background warm-up leave a warm look alone.
//
// A marker is a file per look in a folder of ours beside Mesa's cache (inside
// MESA_SHADER_CACHE_DIR), under a key made of this executable's build, the renderer's name and
// version, the CPUs the process may run on and the build-ids of the loaded GL driver and libLLVM:
// a new build (whose programs may differ), another Mesa or LLVM, or a run on another number of
// CPUs (whose code Mesa's cache keeps apart) finds no markers. A marker lists the key hashes of
// the programs warmed, each at the shape it was warmed on; it is written beside and moved into
// place, so a reader never sees half a list. Here too: the count of the cache's entries (a frame
// that made code adds some) and the cache made again when its entries stay damaged.
#pragma once

#include "styles/WarmingPatterns.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace styles {

// The key hashes of a look's programs (MoxelGraphicsController::programKeyHashes), sorted.
using ProgramKeyHashes = std::vector<std::uint64_t>;

// The markers of looks whose programs and code are in the disk cache.
class WarmLooks {
public:
    // The markers for this process: in the disk cache's folder, keyed by warmLooksKeyFieldsHere()
    // (the renderer read from the calling thread's current context, or from a context made for the
    // purpose). None when the disk cache is off or its folder is unknown.
    static std::optional<WarmLooks> forThisProcess();
    // Markers in `folder` (made on the first mark) under `key`.
    WarmLooks(std::filesystem::path folder, std::string key);

    // Whether the look's marker lists every one of `programs` as warmed on pictures of the shape
    // of each of `sizes` (warmingShape; none: the typical sizes). Never for an empty list.
    bool isWarm(std::string_view className, const ProgramKeyHashes& programs, const WarmingSizes& sizes = {}) const;
    // Leaves a marker for the look listing `programs` as warmed on pictures of those sizes' shapes,
    // with those listed before; markers of other keys (older builds, another Mesa) go.
    void markWarm(std::string_view className, const ProgramKeyHashes& programs, const WarmingSizes& sizes = {}) const;
    // Takes `programs` off the look's marker for the shapes of `sizes` (none: the typical sizes):
    // the look is warm for none of those shapes until marked again.
    void forget(std::string_view className, const ProgramKeyHashes& programs, const WarmingSizes& sizes = {}) const;
    // Whether the look's marker went before because its frame still made code (noted by
    // forgetIfItsFrameMadeCode, kept until the cache is made again), and noting it.
    bool wentBefore(std::string_view className) const;
    void noteWent(std::string_view className) const;
    const std::string& key() const { return key_; }

private:
    std::filesystem::path folder_;
    std::string key_;
};

// What the markers' key is made of: whatever, changed, leaves Mesa's disk cache without the code
// made before (its own key holds the driver's and LLVM's builds and the CPUs it counts).
struct WarmLooksKeyFields {
    std::string build;        // this executable's build
    std::string renderer;     // the renderer's name and version, and the settings that change its code
    int cpus = 0;             // the CPUs of this process's affinity mask
    std::string driverBuild;  // the build-ids of the GL driver loaded
    std::string llvmBuild;    // and of libLLVM
};
// The key for those fields: a short hexadecimal hash of them all.
std::string warmLooksKey(const WarmLooksKeyFields& fields);
// The fields of this process (its renderer read as WarmLooks::forThisProcess reads it); an empty
// renderer without a context.
WarmLooksKeyFields warmLooksKeyFieldsHere();

// The entries in Mesa's program cache folder (MESA_SHADER_CACHE_DIR: its files, the warm-up
// markers left out); 0 without that folder.
long long programCacheEntries();

// Makes the program cache again: empties the application's own cache folder of the driver's
// entries (the index's keys cleared, its length kept) and of every warm-up marker, and says so on
// standard error. Once in a process, and never for a folder the user named
// (GLContext::ownDiskProgramCacheFolder). Whether it did.
bool rebuildProgramCache();

}  // namespace styles
