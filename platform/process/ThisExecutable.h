// This executable started again as a child: the warm-ups' and the video segments' processes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Starts this executable on `arguments` (after its name), its standard output the writing end
// `output`, nothing to read, no other file of this process's open and no signal blocked, with the
// variables `environment` ("NAME=value"; none: this process's own). None when it could not be
// started.
std::optional<pid_t> startThisExecutable(const std::vector<std::string>& arguments, int output,
                                         const std::optional<std::vector<std::string>>& environment = std::nullopt);

}  // namespace platform
