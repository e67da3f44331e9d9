// What a process that was killed leaves behind: its private temporary folders and the hidden
// partial files beside the files it was writing. Each carries the writer's process tag in its
// name ("<pid>-<start time>"), so that a later process can tell whether the writer still runs and
// remove what an ended one left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// Name prefixes of the leftovers (each followed by the tag, a '-' and the rest of the name).
inline constexpr std::string_view kTemporaryFolderPrefix = "quillora-";       // in the temporary directory
inline constexpr std::string_view kMappedFolderPrefix = "mapped-";            // in <cache>/quillora
inline constexpr std::string_view kPartialFilePrefix = ".quillora-partial-";  // beside a copy's target
inline constexpr std::string_view kPairFilePrefix = ".quillora-pair-";        // a Live Photo half staged

// This process's tag: its id and its start time in clock ticks after boot (0 where /proc does not
// say), "<pid>-<start>".
std::string processTag();

struct ProcessTag {
    long pid = 0;
    std::uint64_t start = 0;
};
// The tag at the start of `text` (digits, '-', digits, then a '-'); none when it has no tag.
std::optional<ProcessTag> leadingProcessTag(std::string_view text);
// Whether the tagged process still runs: the id is in use by a process that started at the same
// time (where the start time is unknown, any process with the id counts).
bool processRuns(const ProcessTag& tag);

enum class LeftoverKind { Folder, File };
// Removes from `folder` the entries named `prefix` + tag + '-' + anything whose process no longer
// runs: of the kind asked for, owned by this user, never following a symbolic link (a folder's
// contents are removed without leaving it or its file system). The names removed.
std::vector<std::string> removeLeftovers(const std::filesystem::path& folder, std::string_view prefix,
                                         LeftoverKind kind);

// At start: the private temporary folders of ended processes (in the temporary directory and in
// <cacheRoot>/quillora) and the partial files they left in `written` folders.
void removeLeftoversOfEndedProcesses(const std::filesystem::path& cacheRoot,
                                     const std::vector<std::filesystem::path>& written);

}  // namespace foundation
