// Reads a movie back with libavformat for the movie tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "media/Geometry.h"

namespace media::test {

struct MovieProbe {
    std::string videoCodec;
    int width = 0;
    int height = 0;
    std::int64_t videoPackets = 0;
    std::int64_t keyFrames = 0;
    std::int64_t longestKeyFrameGap = 0;  // frames from one key frame to the next (or the end)
    double frameRate = 0;       // average, frames per second
    double duration = 0;        // of the video stream, seconds
    int videoTimescale = 0;     // of the video stream
    std::int64_t bitRate = 0;   // declared by the stream
    bool hasAudio = false;
    std::string audioCodec;
    int sampleRate = 0;
    int channels = 0;
    AffineTransform matrix;     // the video track's display matrix
};
std::optional<MovieProbe> probeMovie(const std::filesystem::path& path);
// The sound samples (per channel) a decoder gives back from the movie's first sound track, with
// the start the track's edit skips left out; none without sound or when it cannot be decoded.
std::optional<std::int64_t> decodedSoundSamples(const std::filesystem::path& path);

}  // namespace media::test

#include <vector>

#include "media/MovieFile.h"

namespace media::test {

// A frame of w x h B, G, R, A pixels whose colour moves with the index (so frames differ).
std::vector<std::uint8_t> movingFrame(int w, int h, int index);
// Writes a short movie straight through the writer: `frames` frames at `fps`, optionally a
// transform and a second of AAC tone; false on failure.
bool makeTestMovie(const std::filesystem::path& path, int w, int h, int frames, int fps,
                   std::optional<AffineTransform> transform = std::nullopt, bool sound = false);
// The names in a folder (hidden ones too).
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

}  // namespace media::test
