// Reading back the files a share sheet prepared, for the app tests: the GIF's frames, the
// movies' lengths, the Live Photo pair's one identifier, the still's size.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace apptest {

struct SharedFilesExpected {
    std::size_t gifFrames = 0;
    std::optional<int> gifWidth;
    std::optional<double> gifDelay;  // each frame's, in hundredths of a second (within 0.5)
    double movieSeconds = 5.0;       // the movie's length (within 0.3 s)
    std::optional<double> pairMovieSeconds;  // the Live Photo movie's length, when checked
    int stillWidth = 0, stillHeight = 0;
};

// Checks the files of share type `type` (0 GIF, 1 movie, 2 Live Photo, 3 still); wrap in
// ASSERT_NO_FATAL_FAILURE to stop at a missing file.
void expectSharedFiles(int type, const std::vector<std::filesystem::path>& files, const SharedFilesExpected& expected);

}  // namespace apptest
