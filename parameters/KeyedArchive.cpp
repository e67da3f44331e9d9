#include "parameters/KeyedArchive.h"

#include <bit>
#include <cstring>
#include <utility>

namespace parameters::archive {

namespace {

constexpr std::uint8_t kMagic[4] = {'Q', 'K', 'A', '1'};
constexpr int kMaxDepth = 64;
// The most values one archive may hold. Every value takes at least five bytes, so an archive can
// never need more than this many of them unless it is hostile.
constexpr std::size_t kMaxValues = std::size_t(1) << 20;

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putBytes(std::vector<std::uint8_t>& out, const void* bytes, std::size_t n) {
    putU32(out, static_cast<std::uint32_t>(n));
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    out.insert(out.end(), p, p + n);
}

void put(std::vector<std::uint8_t>& out, const Value& value) {
    out.push_back(static_cast<std::uint8_t>(value.type));
    switch (value.type) {
        case Value::Type::Double:
            putU64(out, std::bit_cast<std::uint64_t>(value.number));
            break;
        case Value::Type::Float:
            putU32(out, std::bit_cast<std::uint32_t>(static_cast<float>(value.number)));
            break;
        case Value::Type::Data:
            putBytes(out, value.data.data(), value.data.size());
            break;
        case Value::Type::Text:
            putBytes(out, value.text.data(), value.text.size());
            break;
        case Value::Type::List:
            putU32(out, static_cast<std::uint32_t>(value.items.size()));
            for (const Value& item : value.items) put(out, item);
            break;
        case Value::Type::Object:
            putBytes(out, value.text.data(), value.text.size());
            [[fallthrough]];
        case Value::Type::Dictionary:
            putU32(out, static_cast<std::uint32_t>(value.entries.size()));
            for (const auto& [key, entry] : value.entries) {
                putBytes(out, key.data(), key.size());
                put(out, entry);
            }
            break;
    }
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool atEnd() const { return pos_ == bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - pos_; }

    bool take(void* out, std::size_t n) {
        if (n > remaining()) return false;
        if (n) std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    bool u32(std::uint32_t& v) {
        std::uint8_t b[4];
        if (!take(b, 4)) return false;
        v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
            std::uint32_t(b[3]) << 24;
        return true;
    }
    bool u64(std::uint64_t& v) {
        std::uint32_t lo, hi;
        if (!u32(lo) || !u32(hi)) return false;
        v = std::uint64_t(hi) << 32 | lo;
        return true;
    }
    template <class Container>
    bool block(Container& out) {
        std::uint32_t n;
        if (!u32(n) || n > remaining()) return false;
        out.resize(n);
        return take(out.data(), n);
    }

    bool value(Value& out, int depth) {
        if (depth > kMaxDepth || ++values_ > kMaxValues) return false;
        std::uint8_t tag;
        if (!take(&tag, 1)) return false;
        switch (tag) {
            case std::uint8_t(Value::Type::Double): {
                std::uint64_t bits;
                if (!u64(bits)) return false;
                out = Value::ofDouble(std::bit_cast<double>(bits));
                return true;
            }
            case std::uint8_t(Value::Type::Float): {
                std::uint32_t bits;
                if (!u32(bits)) return false;
                out = Value::ofFloat(std::bit_cast<float>(bits));
                return true;
            }
            case std::uint8_t(Value::Type::Data):
                out.type = Value::Type::Data;
                return block(out.data);
            case std::uint8_t(Value::Type::Text):
                out.type = Value::Type::Text;
                return block(out.text);
            case std::uint8_t(Value::Type::List): {
                out.type = Value::Type::List;
                std::uint32_t n;
                if (!u32(n) || n > remaining() / kSmallestValue) return false;
                // Items are added as they are read: a count alone never reserves memory that the
                // bytes present cannot fill.
                for (std::uint32_t i = 0; i < n; ++i) {
                    if (!value(out.items.emplace_back(), depth + 1)) return false;
                }
                return true;
            }
            case std::uint8_t(Value::Type::Object):
                out.type = Value::Type::Object;
                if (!block(out.text)) return false;
                return entries(out, depth);
            case std::uint8_t(Value::Type::Dictionary):
                out.type = Value::Type::Dictionary;
                return entries(out, depth);
            default:
                return false;
        }
    }

private:
    bool entries(Value& out, int depth) {
        std::uint32_t n;
        if (!u32(n) || n > remaining() / (kSmallestValue + 4)) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::string key;
            Value entry;
            if (!block(key) || !value(entry, depth + 1)) return false;
            out.entries.insert_or_assign(std::move(key), std::move(entry));
        }
        return true;
    }

    // A tag and a length or a 32-bit number: the fewest bytes any value is written in.
    static constexpr std::size_t kSmallestValue = 5;

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::size_t values_ = 0;
};

}  // namespace

Value Value::ofDouble(double v) {
    Value value;
    value.type = Type::Double;
    value.number = v;
    return value;
}
Value Value::ofFloat(float v) {
    Value value;
    value.type = Type::Float;
    value.number = v;
    return value;
}
Value Value::ofData(std::vector<std::uint8_t> bytes) {
    Value value;
    value.type = Type::Data;
    value.data = std::move(bytes);
    return value;
}
Value Value::ofText(std::string text) {
    Value value;
    value.type = Type::Text;
    value.text = std::move(text);
    return value;
}
Value Value::ofList(std::vector<Value> items) {
    Value value;
    value.type = Type::List;
    value.items = std::move(items);
    return value;
}
Value Value::ofDictionary(std::map<std::string, Value> entries) {
    Value value;
    value.type = Type::Dictionary;
    value.entries = std::move(entries);
    return value;
}
Value Value::ofObject(std::string className, std::map<std::string, Value> fields) {
    Value value;
    value.type = Type::Object;
    value.text = std::move(className);
    value.entries = std::move(fields);
    return value;
}

const Value* Value::find(const std::string& key) const {
    if (type != Type::Dictionary && type != Type::Object) return nullptr;
    auto found = entries.find(key);
    return found == entries.end() ? nullptr : &found->second;
}

std::vector<std::uint8_t> encode(const Value& root) {
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    put(out, root);
    return out;
}

std::optional<Value> decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    Reader reader(bytes.subspan(sizeof kMagic));
    Value root;
    if (!reader.value(root, 0) || !reader.atEnd()) return std::nullopt;
    return root;
}

}  // namespace parameters::archive
