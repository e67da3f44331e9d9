#pragma once

#include <array>
#include <cstdint>

// A media time value / timescale (the frame clock of inputs and recordings).
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 60;
    bool valid = true;
    bool operator==(const MediaTime&) const = default;
};

// The time a recording gives the frame two steps behind the newest entry (`newest`) of a ring of
// the last five frame times. Without smoothing, or when that frame opens the recording (its time
// is `start`), its own time; otherwise a five-tap Gaussian (variance 1.6) over it and its
// neighbours in the ring, which evens out the jitter of a live clock: the integer part of
// 0.329354 v(c) + 0.240961 (v(c-1) + v(c+1)) + 0.094362 (v(c-2) + v(c+2)) + 0.5, in the
// timescale of that frame.
MediaTime smoothedFrameTime(const std::array<MediaTime, 5>& times, int newest, const MediaTime& start,
                            bool smoothing);
