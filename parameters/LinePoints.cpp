#include "parameters/LinePoints.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace parameters {

namespace {

void putFloat(std::vector<std::uint8_t>& out, float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

float getFloat(const std::uint8_t* bytes) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= std::uint32_t(bytes[i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

}  // namespace

archive::Value LinePoint::encode() const {
    std::vector<std::uint8_t> bytes;
    putFloat(bytes, position.x);
    putFloat(bytes, position.y);
    return archive::Value::ofObject("LinePoint",
                                    {{"position", archive::Value::ofData(std::move(bytes))},
                                     {"width", archive::Value::ofFloat(static_cast<float>(width))}});
}

LinePoint LinePoint::decode(const archive::Value& value) {
    LinePoint point;
    if (const archive::Value* block = value.find("position");
        block && block->type == archive::Value::Type::Data) {
        std::uint8_t bytes[8] = {};
        std::memcpy(bytes, block->data.data(), std::min<std::size_t>(8, block->data.size()));
        point.position = {getFloat(bytes), getFloat(bytes + 4)};
    }
    if (const archive::Value* width = value.find("width"); width && width->isNumber()) {
        point.width = static_cast<double>(static_cast<float>(width->number));
    }
    return point;
}

archive::Value PointSegment::encode() const {
    std::map<std::string, archive::Value> fields;
    if (points) {
        std::vector<archive::Value> items;
        items.reserve(points->size());
        for (const LinePoint& point : *points) items.push_back(point.encode());
        fields.emplace("points", archive::Value::ofList(std::move(items)));
    }
    return archive::Value::ofObject("PointSegment", std::move(fields));
}

PointSegment PointSegment::decode(const archive::Value& value) {
    PointSegment segment;
    segment.points = nullptr;
    if (const archive::Value* list = value.find("points"); list && list->type == archive::Value::Type::List) {
        segment.points = std::make_shared<std::vector<LinePoint>>();
        for (const archive::Value& item : list->items) {
            if (item.type == archive::Value::Type::Object && item.text == "LinePoint") {
                segment.points->push_back(LinePoint::decode(item));
            }
        }
    }
    return segment;
}

std::vector<std::uint8_t> PointSegment::data() const {
    return archive::encode(encode());
}

std::optional<PointSegment> PointSegment::fromData(const std::vector<std::uint8_t>& data) {
    const std::optional<archive::Value> root = archive::decode(data);
    if (!root || root->type != archive::Value::Type::Object || root->text != "PointSegment")
        return std::nullopt;
    return decode(*root);
}

}  // namespace parameters
