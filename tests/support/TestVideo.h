// Makes tiny test videos with libavformat/libavcodec: H.264 frames (libx264) and, when asked, an
// AAC tone, in a QuickTime or MP4 file; optionally a rotation in the track's display matrix.
// Each frame's left half is one grey level that tells its index (testVideoFrameIndex reads it
// back); its right half carries a moving bar, so the frames also look like a video.
#pragma once

#include <filesystem>
#include <string>

namespace quillora::test {

struct TestVideoOptions {
    int width = 64;
    int height = 48;
    int frameRate = 30;
    double seconds = 1.0;
    bool sound = true;
    // The display rotation in degrees clockwise (0, 90, 180, 270), stored as the track's matrix.
    int rotation = 0;
    // The movie's index before its samples (as streamed files are), so that a copy cut short
    // still opens and fails only when reading reaches the missing part.
    bool indexFirst = false;
};

// Writes the video; false with the reason in `error` on failure.
bool makeTestVideo(const std::filesystem::path& path, const TestVideoOptions& options = {},
                   std::string* error = nullptr);

// The grey level of frame `index` and the index a grey level stands for (nearest; -1 when none).
int testVideoGreyLevel(int index);
int testVideoFrameIndex(int greyLevel);
// The index shown by B, G, R, A pixels of a decoded frame (its left half averaged).
int testVideoFrameIndex(const unsigned char* bgra, int width, int height, std::size_t bytesPerRow);

}  // namespace quillora::test
