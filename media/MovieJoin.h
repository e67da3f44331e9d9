// One movie made of movies of consecutive frames: the H.264 of each part copied as it is coded
// (nothing is decoded or encoded again), each frame at the time it is given, with the sound and
// the timed metadata of a source movie copied beside it as they are stored, as the offline movie
// writer stores them. A movie whose frames were re-rendered in parts, each by a process of its
// own, so comes out as one, timed as the source.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/MediaTime.h"
#include "media/Geometry.h"
#include "media/Metadata.h"
#include "media/QuickTimeBoxes.h"

namespace media {

// One part: a movie of H.264 frames only, and the time each of its frames is to have in the
// whole movie, in order (as many as it has frames).
struct MovieJoinPart {
    std::filesystem::path movie;
    std::vector<MediaTime> frameTimes;
};

struct MovieJoin {
    std::vector<MovieJoinPart> parts;  // in the order of their frames
    // The movie whose sound track is copied (none: no sound).
    std::optional<std::filesystem::path> soundSource;
    // A timed-metadata track copied with its samples (a Live Photo movie's), or none.
    std::optional<qt::TimedMetadataTrack> metadataTrack;
    int frameRate = 15;
    std::optional<AffineTransform> transform;
    std::vector<MovieMetadataItem> items;
};

// Writes the joined movie to `destination` (whole or not at all); false with the reason in
// `error`: a part that cannot be read, has no video, holds another number of frames than it has
// times, or whose pictures are coded otherwise than the first part's (another size or coding
// settings), or a movie that cannot be written.
bool joinMovies(const MovieJoin& join, const std::filesystem::path& destination, std::string* error);

}  // namespace media
