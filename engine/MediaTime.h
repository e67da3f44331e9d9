#pragma once

#include <cstdint>

// A media time value / timescale (the frame clock of inputs and recordings).
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 60;
    bool valid = true;
    bool operator==(const MediaTime&) const = default;
};
