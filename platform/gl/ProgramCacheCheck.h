// The check of the program cache's entries made before the driver reads any: Mesa never replaces
// an entry it has, so one cut short, emptied, garbled or with no file in its place (a folder, a
// pipe, whose open would hold the drawing thread for ever) is refused and compiled anew at each
// start, for good. Such entries are removed, so the driver writes them anew once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

// Where the markers of the looks warm in the cache are kept, beside the driver's folder in the
// cache folder (styles/WarmLooks.h): they go with damaged entries, whose looks are warmed again.
inline constexpr const char* kWarmLooksFolderName = "quillora-warm-looks";

struct ProgramCacheCheck {
    int entries = 0;  // what stood in the entries' places
    int damaged = 0;  // of those, removed
};

// Checks Mesa's cache folder `folder` (its "mesa_shader_cache": two hexadecimal digits a folder, an
// entry a file named by the rest of its key) and removes every damaged entry: no regular file, or
// a file whose header, compressed program or checksum does not hold together, or whose driver's
// keys no other entry shares where the others share theirs. A ".tmp" that is no regular file goes
// too; the index and other files are left.
ProgramCacheCheck removeDamagedProgramCacheEntries(const std::filesystem::path& folder);

// Whether an entry's bytes hold together as the driver writes them: its header, and the checksum
// of the compressed program that follows it to its end. `driverKeys`, when given, takes the
// driver's keys it begins with.
bool programCacheEntryHolds(const unsigned char* bytes, std::size_t size, std::string* driverKeys = nullptr);

}  // namespace platform
