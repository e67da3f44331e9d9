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

// Where the check remembers the entries it found whole, in the driver's cache folder (beside its
// index; the driver only looks in the folders of two digits).
inline constexpr const char* kCheckedProgramsRecordName = "quillora-checked-programs";

struct ProgramCacheCheck {
    int entries = 0;  // what stood in the entries' places
    int damaged = 0;  // of those, removed
    int read = 0;     // of the regular files among them, read and checked (the others were remembered)
};

// Checks Mesa's cache folder `folder` (its "mesa_shader_cache": two hexadecimal digits a folder, an
// entry a file named by the rest of its key) and removes every damaged entry: no regular file, or
// a file whose header, compressed program or checksum does not hold together, or whose driver's
// keys no other entry shares where the others share theirs. A ".tmp" that is no regular file goes
// too, and so does a probe of the folder's room an older build left ("probe-" and six letters or
// digits); the index and other files are left. `folder` may be a link to a folder of the user's
// (that folder is checked; one of another owner's is left as it is); a sub-folder that is a link
// is no part of the cache and is never walked.
//
// With `record` (a file of the check's own), the entries found whole are remembered there by name,
// size and times (of the last write and of the inode's last change), and at the next check an
// entry whose file is the one remembered is taken as whole without being read: only new or changed
// entries are read. An entry is remembered only once its times are before the check began by the
// file system's clock, so a change made in the same tick as its last write is never missed; a
// record that is not whole (cut short, garbled, another program's) is taken as none, and every
// entry is read again.
ProgramCacheCheck removeDamagedProgramCacheEntries(const std::filesystem::path& folder,
                                                   const std::filesystem::path& record = {});

// Whether an entry's bytes hold together as the driver writes them: its header, and the checksum
// of the compressed program that follows it to its end. `driverKeys`, when given, takes the
// driver's keys it begins with.
bool programCacheEntryHolds(const unsigned char* bytes, std::size_t size, std::string* driverKeys = nullptr);

}  // namespace platform
