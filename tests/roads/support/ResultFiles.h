// What a road made, read back as another program would read it: the GIF decoded, the movie
// opened by FFmpeg, the Live Photo pair's identifiers, the still's size and metadata.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace roads {

struct GifFacts {
    int width = 0, height = 0;
    int frames = 0;
    int repeatedFrames = 0;  // frames whose pixels are those of the frame before them
    int loopCount = -1;      // 0: endless; -1: no loop record
};
std::optional<GifFacts> readGif(const std::filesystem::path& file);

struct MovieFacts {
    int width = 0, height = 0;
    double seconds = 0;
    bool hasVideo = false;
};
std::optional<MovieFacts> readMovie(const std::filesystem::path& file);

// The content identifiers of a Live Photo's still and movie (empty where a file has none).
struct PairIdentifiers {
    std::string still, movie;
};
PairIdentifiers readPairIdentifiers(const std::filesystem::path& still, const std::filesystem::path& movie);

struct StillFacts {
    int width = 0, height = 0;
    std::string software;               // the TIFF dictionary's
    std::vector<std::string> keywords;  // the IPTC keywords
};
std::optional<StillFacts> readStill(const std::filesystem::path& file);

}  // namespace roads
