// A video re-rendered in parts, each by a process of its own: the frames the re-render draws are
// cut into consecutive segments, the executable is started again once per segment with its own
// arguments and hidden ones that name the segment (it sets its render view up as for the whole
// video, then renderVideoSegment draws the segment into a movie of its own on its own context),
// and the segments' H.264 is joined into one movie with the source's sound, timed as the source.
// Every frame is the one the whole re-render in one process draws: a frame's picture comes from
// its own source frame alone (VideoSegment), so a segment draws nothing before its first frame.
//
// The processes run side by side: one context draws one frame at a time, and a look's frame is
// more than a thousand passes, most too small to keep every core busy, so several frames drawn at
// once fill the cores one frame leaves idle. Each process's software rasteriser takes its share of
// the cores (LP_NUM_THREADS, unless set already), which spends less time on each frame.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/VideoAsset.h"
#include "render_view/VideoAssetOutputController.h"

namespace render_view {

class GraphicsView;

// `frames` frames cut into `parts` consecutive segments (no more than the frames, at least one
// when there are frames) whose counts differ by one at most, the longer ones first.
std::vector<VideoSegment> splitIntoSegments(std::int64_t frames, int parts);

// What a segment's process is asked to do: draw `segment` into the movie at `movie` for the process
// `parent` (it dies with it).
struct VideoSegmentJob {
    int parent = 0;
    VideoSegment segment;
    std::filesystem::path movie;
    bool operator==(const VideoSegmentJob&) const = default;
};
// The hidden arguments that ask for a segment, put after the executable's own.
inline constexpr std::string_view kVideoSegmentArgument = "--quillora-video-segment";
std::vector<std::string> videoSegmentArguments(const VideoSegmentJob& job);
// When the arguments end in the hidden ones: the job, and `argc` shortened to leave them out;
// none (and `argc` as it was) otherwise or for a job no parent asks for (an empty segment, a
// frame number below 0, no movie path).
std::optional<VideoSegmentJob> takeVideoSegmentArguments(int& argc, char** argv);

// In a segment's process, the view set up as for the whole video: draws the job's segment of the
// asset into the job's movie, saying on standard output each frame handed to the writer
// ("frame <time value> <timescale> <hash of its pixels>"), the progress ("progress <0..1>") and at
// the end "done", or "error <why>". Returns the status the process ends with: 0, or 1 on failure.
int renderVideoSegment(GraphicsView& view, const media::VideoAssetRef& asset, const VideoSegmentJob& job);

// A hash of a frame's pixels (B, G, R, A rows), as segments tell them.
std::uint64_t framePixelsHash(const void* pixels, std::size_t bytesPerRow, int width, int height);

struct SegmentedVideoRender {
    std::filesystem::path source;
    int processes = 0;  // how many segments at most
    // This executable's arguments after its name, that set a view up as for the whole video.
    std::vector<std::string> arguments;
    // Where the joined movie goes (none: a temporary name, as the re-render in one process gives).
    std::optional<std::filesystem::path> destination;
};
struct SegmentedVideoResult {
    // Whether it ran in segments; false: the caller renders the video in one process, because
    // of `oneProcess`.
    bool segmented = false;
    std::string oneProcess;
    int processes = 0;  // the segments' processes started
    VideoRenderResult result;  // the joined movie, or why there is none
    // Each frame handed to the segments' writers, in order: its time and the hash of its pixels.
    std::vector<MediaTime> frameTimes;
    std::vector<std::uint64_t> frameHashes;
};
// Renders the video in segments over `processes` processes when it has more than one frame to
// draw and more than one process is given; else says why it stays in one. Blocks until every
// process has ended. A segment that fails (its process ends otherwise than by success, or hands
// out other frames than its share) fails the whole render with its cause, and the other
// segments' processes are ended. `progress` (0..1, over all the frames) is told on the calling
// thread.
SegmentedVideoResult renderVideoInSegments(const SegmentedVideoRender& render,
                                           const std::function<void(double)>& progress = {});

}  // namespace render_view
