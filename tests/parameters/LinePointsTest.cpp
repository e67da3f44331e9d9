// Line points and segments in their archive form.
#include <gtest/gtest.h>

#include <vector>

#include "parameters/KeyedArchive.h"
#include "parameters/LinePoints.h"

namespace {

using parameters::LinePoint;
using parameters::PointSegment;
namespace archive = parameters::archive;

TEST(LinePoints, PointArchiveForm) {
    LinePoint point;
    point.position = {1.5f, -2.0f};
    point.width = 0.1;
    const archive::Value encoded = point.encode();
    EXPECT_EQ(encoded.find("position")->data,
              (std::vector<std::uint8_t>{0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0}));
    EXPECT_EQ(encoded.find("width")->type, archive::Value::Type::Float);

    const LinePoint decoded = LinePoint::decode(encoded);
    EXPECT_EQ(decoded.position.x, 1.5f);
    EXPECT_EQ(decoded.position.y, -2.0f);
    EXPECT_EQ(decoded.width, 0.10000000149011612) << "the archive holds the width at 32-bit precision";
}

TEST(LinePoints, MissingAndShortFieldsDecodeToZeros) {
    const LinePoint empty = LinePoint::decode(archive::Value::ofObject("LinePoint", {}));
    EXPECT_EQ(empty.position.x, 0.0f);
    EXPECT_EQ(empty.position.y, 0.0f);
    EXPECT_EQ(empty.width, 0.0);

    // Four bytes: x only.
    const LinePoint shortBlock = LinePoint::decode(archive::Value::ofObject(
        "LinePoint", {{"position", archive::Value::ofData({0x00, 0x00, 0xC0, 0x3F})}}));
    EXPECT_EQ(shortBlock.position.x, 1.5f);
    EXPECT_EQ(shortBlock.position.y, 0.0f);

    const PointSegment noList = PointSegment::decode(archive::Value::ofObject("PointSegment", {}));
    EXPECT_EQ(noList.points, nullptr) << "no list, not an empty one";
    EXPECT_NE(PointSegment().points, nullptr);
    EXPECT_TRUE(PointSegment().points->empty());
}

TEST(LinePoints, SegmentRoundTripKeepsOrder) {
    PointSegment segment;
    for (int i = 0; i < 3; ++i) {
        LinePoint point;
        point.position = {float(i) * 2.5f, float(-i)};
        point.width = 0.5 * i;
        segment.points->push_back(point);
    }
    const std::vector<std::uint8_t> data = segment.data();
    const auto decoded = PointSegment::fromData(data);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_NE(decoded->points, nullptr);
    ASSERT_EQ(decoded->points->size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((*decoded->points)[i].position.x, float(i) * 2.5f);
        EXPECT_EQ((*decoded->points)[i].position.y, float(-i));
        EXPECT_EQ((*decoded->points)[i].width, 0.5 * i);
    }

    auto shared = std::make_shared<std::vector<LinePoint>>();
    PointSegment retained;
    retained.setPoints(shared);
    shared->push_back(LinePoint{});
    EXPECT_EQ(retained.points->size(), 1u) << "the list is shared, not copied";

    // Damaged archives decode to nothing.
    EXPECT_FALSE(PointSegment::fromData({}).has_value());
    for (std::size_t cut = 1; cut < data.size(); cut += 5) {
        EXPECT_FALSE(PointSegment::fromData(std::vector<std::uint8_t>(data.begin(), data.end() - long(cut)))
                         .has_value());
    }
    std::vector<std::uint8_t> trailing = data;
    trailing.push_back(0);
    EXPECT_FALSE(PointSegment::fromData(trailing).has_value());
}

TEST(KeyedArchive, DeepNestingIsRejectedNotRecursedForever) {
    archive::Value value = archive::Value::ofList({});
    for (int i = 0; i < 100; ++i) value = archive::Value::ofList({value});
    EXPECT_FALSE(archive::decode(archive::encode(value)).has_value());
    archive::Value shallow =
        archive::Value::ofList({archive::Value::ofText("a"), archive::Value::ofDouble(-0.5)});
    EXPECT_EQ(archive::decode(archive::encode(shallow)), shallow);
}

}  // namespace
