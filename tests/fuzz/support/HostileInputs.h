// Hostile and damaged files, made in code: each reproduces a way small input once took gigabytes,
// crashed, hung or passed as a good picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace media::test {

using Bytes = std::vector<std::uint8_t>;

// A small JPEG of ours (progressive or baseline) whose header is then made to claim width x height.
Bytes jpegClaimingSize(bool progressive, int width, int height);
// A JPEG of ours cut to the given share of its length.
Bytes truncatedJpeg(double share);
// A GIF with a width x height screen and `frames` one-pixel frames.
Bytes gifOfTinyFrames(int width, int height, int frames);
// A small GIF whose frames alternate the delays a and b (hundredths of a second).
Bytes gifWithDelays(int frames, int a, int b);
// A GIF of ours with `frames` frames whose trailer (and, with cutFrame, the last frame's data) is
// missing.
Bytes gifWithoutTrailer(int frames, bool cutFrame);
// A 1 x 1 PNG followed by a compressed text chunk that claims `length` bytes and holds a few.
Bytes pngWithHugeTextChunk(std::uint32_t length);
// A PNG of ours cut to the given share of its length.
Bytes truncatedPng(double share);
// A 4 x 4 grey TIFF whose one strip lies beyond the end of the file.
Bytes tiffWithMissingStrip();

// Hand-made QuickTime files (no picture track needed: the box reader is what they aim at).
// A movie of about 1 MiB whose timed-metadata track has `samples` samples of 1 MiB, every one at
// offset 0 (the same bytes read again and again).
Bytes movieWithOverlappingSamples(std::uint32_t samples);
// A movie whose metadata track has `chunks` chunks and as many samples-to-chunk entries, each
// chunk holding no sample (about 16 bytes per chunk).
Bytes movieWithLongSampleToChunkTable(std::uint32_t chunks);
// A movie box of `bytes` bytes holding nothing but empty 8-byte boxes.
Bytes movieOfEmptyBoxes(std::uint64_t bytes);
// A movie whose track header, the last box of the movie box, has no payload.
Bytes movieWithEmptyTrackHeader();

}  // namespace media::test
