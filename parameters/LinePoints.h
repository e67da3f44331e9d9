// A drawn line as points with widths: LinePoint (one point and its width) and PointSegment (the
// points in drawing order), with their keyed-archive form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "graphics/Vector.h"
#include "parameters/KeyedArchive.h"

namespace parameters {

struct LinePoint {
    CVector2<float> position{0, 0};
    double width = 0;

    // "position": 8 bytes, x then y as little-endian 32-bit floats; "width": a 32-bit float.
    archive::Value encode() const;
    // Missing keys leave the position at (0, 0) and the width at 0; a short position block fills
    // only the bytes it has.
    static LinePoint decode(const archive::Value& value);
};

struct PointSegment {
    // The list is shared, not copied, by setPoints; a segment decoded from an archive without
    // "points" has no list (null), not an empty one.
    std::shared_ptr<std::vector<LinePoint>> points = std::make_shared<std::vector<LinePoint>>();

    void setPoints(std::shared_ptr<std::vector<LinePoint>> list) { points = std::move(list); }

    archive::Value encode() const;
    static PointSegment decode(const archive::Value& value);

    // The whole archive form and back (empty when the data is no segment archive).
    std::vector<std::uint8_t> data() const;
    static std::optional<PointSegment> fromData(const std::vector<std::uint8_t>& data);
};

}  // namespace parameters
