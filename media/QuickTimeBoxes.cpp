#include "media/QuickTimeBoxes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>

#include "platform/files/RegularFile.h"

namespace media::qt {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxMovieBox = 64ull << 20;     // a movie box larger than this is refused
constexpr std::uint64_t kMaxSampleBytes = 1ull << 20;   // one timed-metadata sample
constexpr std::size_t kMaxSamples = 1u << 20;
// A box tree holds at most this many boxes, plus one for every kBytesPerBox bytes parsed: a
// parsed box costs several times the bytes of an empty one, so a file of nothing but empty boxes
// would otherwise cost many times its size.
constexpr std::size_t kBoxesAlways = 1024;
constexpr std::size_t kBytesPerBox = 64;
// The same for the top-level boxes of a file, whose headers are read one by one from the file.
constexpr std::size_t kTopLevelBytesPerBox = 4096;
constexpr int kMaxDepth = 16;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t(be32(p)) << 32) | be32(p + 4); }
void put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// Containers: the boxes whose payload (after `skip` bytes) is a sequence of boxes.
struct ContainerRule {
    std::uint32_t type;
    int skip;  // -1: decided by the payload (the metadata box comes with and without version)
};
constexpr ContainerRule kContainers[] = {
    {fourcc("moov"), 0}, {fourcc("trak"), 0}, {fourcc("mdia"), 0}, {fourcc("minf"), 0},
    {fourcc("stbl"), 0}, {fourcc("dinf"), 0}, {fourcc("edts"), 0}, {fourcc("udta"), 0},
    {fourcc("ilst"), 0}, {fourcc("meta"), -1}, {fourcc("tref"), 0},
};

// The number of payload bytes before the children, or -1 for a box that is no container.
int containerSkip(std::uint32_t type, std::uint32_t parent, const std::uint8_t* payload, std::uint64_t size) {
    // Every item of an item list holds data boxes.
    if (parent == fourcc("ilst")) return 0;
    for (const ContainerRule& rule : kContainers) {
        if (rule.type != type) continue;
        if (rule.skip >= 0) return rule.skip;
        // A QuickTime metadata box starts with its handler; the ISO form has version and flags first.
        if (size >= 8 && be32(payload + 4) == fourcc("hdlr")) return 0;
        return 4;
    }
    return -1;
}

std::size_t boxBudget(std::uint64_t bytes) { return kBoxesAlways + std::size_t(bytes / kBytesPerBox); }

bool parseInto(const std::uint8_t* bytes, std::size_t size, std::uint64_t base, std::uint32_t parent, int depth,
               std::size_t& budget, std::vector<Box>& out) {
    if (depth > kMaxDepth) return false;
    std::size_t pos = 0;
    while (pos < size) {
        if (size - pos < 8) {
            // QuickTime allows a 32-bit zero after a container's last box.
            if (size - pos == 4 && depth > 0 && be32(bytes + pos) == 0) return true;
            return false;
        }
        if (budget == 0) return false;  // more boxes than the bytes can sensibly hold
        --budget;
        Box box;
        box.type = be32(bytes + pos + 4);
        box.offset = base + pos;
        std::uint64_t boxSize = be32(bytes + pos);
        box.headerSize = 8;
        if (boxSize == 1) {
            if (size - pos < 16) return false;
            boxSize = be64(bytes + pos + 8);
            box.headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = size - pos;
        }
        if (boxSize < box.headerSize || boxSize > size - pos) return false;
        box.size = boxSize;
        const std::uint8_t* payload = bytes + pos + box.headerSize;
        const std::uint64_t payloadSize = boxSize - box.headerSize;
        const int skip = containerSkip(box.type, parent, payload, payloadSize);
        if (skip >= 0) {
            if (std::uint64_t(skip) > payloadSize) return false;
            const std::size_t before = budget;
            if (!parseInto(payload + skip, std::size_t(payloadSize - std::uint64_t(skip)),
                           box.payloadOffset() + std::uint64_t(skip), box.type, depth + 1, budget, box.children)) {
                // User data of other writers may hold entries that are no boxes: kept whole.
                if (box.type != fourcc("udta")) return false;
                box.children = {};
                budget = before;
            }
        }
        out.push_back(std::move(box));
        pos += std::size_t(boxSize);
    }
    return true;
}

// A bounds-checked cursor over one box's payload.
class Cursor {
public:
    Cursor(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool skip(std::size_t k) {
        if (k > n_ - pos_) return fail();
        pos_ += k;
        return true;
    }
    bool u8(std::uint8_t& v) {
        if (n_ - pos_ < 1) return fail();
        v = p_[pos_++];
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (n_ - pos_ < 4) return fail();
        v = be32(p_ + pos_);
        pos_ += 4;
        return true;
    }
    bool u64(std::uint64_t& v) {
        if (n_ - pos_ < 8) return fail();
        v = be64(p_ + pos_);
        pos_ += 8;
        return true;
    }
    bool bytes(std::size_t k, std::vector<std::uint8_t>& v) {
        if (k > n_ - pos_) return fail();
        v.assign(p_ + pos_, p_ + pos_ + k);
        pos_ += k;
        return true;
    }
    std::size_t remaining() const { return n_ - pos_; }
    // Whether `count` records of `each` bytes can still follow (a count never sizes memory
    // beyond what the box holds).
    bool holds(std::uint64_t count, std::size_t each) const { return count <= remaining() / each; }
    const std::uint8_t* here() const { return p_ + pos_; }
    bool ok() const { return ok_; }

private:
    bool fail() {
        ok_ = false;
        return false;
    }
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The bytes of a box inside a buffer that starts at file offset `base`.
const std::uint8_t* boxBytes(const std::vector<std::uint8_t>& buffer, std::uint64_t base, const Box& box) {
    return buffer.data() + (box.offset - base);
}
Cursor payloadCursor(const std::vector<std::uint8_t>& buffer, std::uint64_t base, const Box& box) {
    return Cursor(boxBytes(buffer, base, box) + box.headerSize, std::size_t(box.payloadSize()));
}

// Offsets inside the payload of version 0 / version 1 headers.
std::size_t tkhdMatrixOffset(std::uint8_t version) { return version == 1 ? 52 : 40; }
std::size_t mvhdTimescaleOffset(std::uint8_t version) { return version == 1 ? 20 : 12; }
std::size_t mvhdNextTrackOffset(std::uint8_t version) { return version == 1 ? 108 : 96; }
std::size_t tkhdTrackIdOffset(std::uint8_t version) { return version == 1 ? 20 : 12; }

std::uint32_t fixed16(double v) { return std::uint32_t(std::int32_t(std::lround(v * 65536.0))); }
std::uint32_t fixed2_30(double v) { return std::uint32_t(std::int32_t(std::lround(v * 1073741824.0))); }

AffineTransform readMatrix(const std::uint8_t* p) {
    auto f16 = [&](int i) { return double(std::int32_t(be32(p + 4 * i))) / 65536.0; };
    return {f16(0), f16(1), f16(3), f16(4), f16(6), f16(7)};
}

std::uint32_t trackHandler(const std::vector<std::uint8_t>& buffer, std::uint64_t base, const Box& trak) {
    const Box* mdia = trak.child(fourcc("mdia"));
    const Box* hdlr = mdia ? mdia->child(fourcc("hdlr")) : nullptr;
    if (hdlr == nullptr || hdlr->payloadSize() < 12) return 0;
    return be32(boxBytes(buffer, base, *hdlr) + hdlr->headerSize + 8);
}

void writeHandler(BoxWriter& w, std::uint32_t componentType, std::uint32_t handler) {
    w.beginFull(fourcc("hdlr"), 0, 0);
    w.u32(componentType);
    w.u32(handler);
    w.zeros(12);
    w.u8(0);  // empty name
    w.end();
}

// moov/meta: handler 'mdta', the key table and the item list (values as UTF-8 text).
void writeMetadataBox(BoxWriter& w, const std::vector<MovieMetadataItem>& items) {
    w.begin(fourcc("meta"));
    writeHandler(w, 0, fourcc("mdta"));
    w.beginFull(fourcc("keys"), 0, 0);
    w.u32(std::uint32_t(items.size()));
    for (const MovieMetadataItem& item : items) {
        w.u32(std::uint32_t(8 + item.key.size()));
        w.u32(fourcc("mdta"));
        w.text(item.key);
    }
    w.end();
    w.begin(fourcc("ilst"));
    for (std::size_t i = 0; i < items.size(); ++i) {
        w.begin(std::uint32_t(i + 1));
        w.begin(fourcc("data"));
        const std::uint32_t type = wellKnownDataType(items[i].dataType);
        w.u32(type == 0 ? kDataTypeUTF8 : type);
        w.u32(0);  // locale
        w.text(items[i].value);
        w.end();
        w.end();
    }
    w.end();
    w.end();
}

// The common-key-space items live in the QuickTime key space under these keys.
struct CommonKey {
    const char* common;
    const char* quickTime;
};
constexpr CommonKey kCommonKeys[] = {
    {"software", "com.apple.quicktime.software"},
    {"subject", "com.apple.quicktime.keywords"},
};

MovieMetadataItem toStoredItem(MovieMetadataItem item) {
    if (item.keySpace == "comn")
        for (const CommonKey& k : kCommonKeys)
            if (item.key == k.common) return {"mdta", k.quickTime, item.value, item.dataType};
    item.keySpace = "mdta";
    return item;
}

// The sample durations of a timed metadata track, each reaching to the next sample's time (the last
// one its own duration), in the track's timescale.
std::vector<std::uint32_t> sampleDeltas(const TimedMetadataTrack& track) {
    const std::size_t n = track.samples.size();
    std::vector<std::uint32_t> deltas(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t next = i + 1 < n ? track.samples[i + 1].time : track.samples[i].time + track.samples[i].duration;
        deltas[i] = std::uint32_t(std::max<std::int64_t>(next - track.samples[i].time, 0));
    }
    return deltas;
}

// The creation and modification times of a version 0 header (seconds since 1904), as the movie's.
struct HeaderTimes {
    std::uint32_t created = 0;
    std::uint32_t modified = 0;
};

void writeMetadataTrackHeader(BoxWriter& w, std::uint32_t trackId, std::uint32_t duration, HeaderTimes times) {
    w.beginFull(fourcc("tkhd"), 0, 1);
    w.u32(times.created);
    w.u32(times.modified);
    w.u32(trackId);
    w.u32(0);
    w.u32(duration);
    w.zeros(8);
    w.u16(0);
    w.u16(0);
    w.u16(0);
    w.u16(0);
    w.matrix(AffineTransform::identity());
    w.u32(0);
    w.u32(0);
    w.end();
}

// An empty edit up to the first sample, then the media.
void writeDelayingEditList(BoxWriter& w, std::uint32_t delay, std::uint32_t mediaDuration) {
    w.begin(fourcc("edts"));
    w.beginFull(fourcc("elst"), 0, 0);
    w.u32(2);
    w.u32(delay);
    w.u32(0xFFFFFFFFu);  // an empty edit: nothing until the first sample
    w.u32(0x00010000u);
    w.u32(mediaDuration);
    w.u32(0);
    w.u32(0x00010000u);
    w.end();
    w.end();
}

void writeMetadataMediaHeader(BoxWriter& w, std::uint32_t timescale, std::uint32_t duration, HeaderTimes times) {
    w.beginFull(fourcc("mdhd"), 0, 0);
    w.u32(times.created);
    w.u32(times.modified);
    w.u32(timescale);
    w.u32(duration);
    w.u16(0x55c4);  // undetermined language
    w.u16(0);
    w.end();
}

// The null media header and a data reference to this file.
void writeMetadataMediaInformationHeaders(BoxWriter& w) {
    w.beginFull(fourcc("nmhd"), 0, 0);
    w.end();
    w.begin(fourcc("dinf"));
    w.beginFull(fourcc("dref"), 0, 0);
    w.u32(1);
    w.beginFull(fourcc("url "), 0, 1);  // the data is in this file
    w.end();
    w.end();
    w.end();
}

// One "mebx" sample description naming the track's keys, numbered from 1.
void writeMetadataSampleDescription(BoxWriter& w, const std::vector<TimedMetadataKey>& keys) {
    w.beginFull(fourcc("stsd"), 0, 0);
    w.u32(1);
    w.begin(fourcc("mebx"));
    w.zeros(6);
    w.u16(1);
    w.begin(fourcc("keys"));
    for (std::size_t k = 0; k < keys.size(); ++k) {
        w.begin(std::uint32_t(k + 1));
        w.begin(fourcc("keyd"));
        w.text(keys[k].keySpace.size() == 4 ? keys[k].keySpace : std::string("mdta"));
        w.text(keys[k].key);
        w.end();
        w.begin(fourcc("dtyp"));
        w.u32(0);  // well-known types
        w.u32(wellKnownDataType(keys[k].dataType));
        w.end();
        w.end();
    }
    w.end();
    w.end();
    w.end();
}

// Time to sample, one chunk holding every sample, the sample sizes and the chunk's offset.
void writeMetadataSampleTables(BoxWriter& w, const TimedMetadataTrack& track, const std::vector<std::uint32_t>& deltas,
                               std::uint64_t chunkOffset) {
    const std::size_t n = track.samples.size();
    w.beginFull(fourcc("stts"), 0, 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    for (std::uint32_t d : deltas) {
        if (!runs.empty() && runs.back().second == d) {
            ++runs.back().first;
        } else {
            runs.push_back({1, d});
        }
    }
    w.u32(std::uint32_t(runs.size()));
    for (auto [count, delta] : runs) {
        w.u32(count);
        w.u32(delta);
    }
    w.end();
    w.beginFull(fourcc("stsc"), 0, 0);
    w.u32(n ? 1 : 0);
    if (n) {
        w.u32(1);
        w.u32(std::uint32_t(n));
        w.u32(1);
    }
    w.end();
    w.beginFull(fourcc("stsz"), 0, 0);
    w.u32(0);
    w.u32(std::uint32_t(n));
    for (const TimedMetadataSample& s : track.samples) w.u32(std::uint32_t(s.bytes.size()));
    w.end();
    const bool wide = chunkOffset > 0xFFFFFFFFull;
    w.beginFull(wide ? fourcc("co64") : fourcc("stco"), 0, 0);
    w.u32(n ? 1 : 0);
    if (n) {
        if (wide) {
            w.u64(chunkOffset);
        } else {
            w.u32(std::uint32_t(chunkOffset));
        }
    }
    w.end();
}

void writeTimedMetadataTrack(BoxWriter& w, const TimedMetadataTrack& track, std::uint32_t trackId,
                             std::uint32_t movieTimescale, HeaderTimes times, std::uint64_t chunkOffset) {
    const std::int64_t first = track.samples.empty() ? 0 : track.samples.front().time;
    const std::vector<std::uint32_t> deltas = sampleDeltas(track);
    std::int64_t mediaDuration = 0;
    for (std::uint32_t d : deltas) mediaDuration += d;
    const std::int32_t ts = std::max(track.timescale, 1);
    auto toMovie = [&](std::int64_t v) {
        return std::uint32_t((static_cast<long double>(v) * movieTimescale) / ts + 0.5L);
    };
    w.begin(fourcc("trak"));
    writeMetadataTrackHeader(w, trackId, toMovie(first + mediaDuration), times);
    if (first > 0) writeDelayingEditList(w, toMovie(first), toMovie(mediaDuration));
    w.begin(fourcc("mdia"));
    writeMetadataMediaHeader(w, std::uint32_t(ts), std::uint32_t(mediaDuration), times);
    writeHandler(w, fourcc("mhlr"), fourcc("meta"));
    w.begin(fourcc("minf"));
    writeMetadataMediaInformationHeaders(w);
    w.begin(fourcc("stbl"));
    writeMetadataSampleDescription(w, track.keys);
    writeMetadataSampleTables(w, track, deltas, chunkOffset);
    w.end();  // stbl
    w.end();  // minf
    w.end();  // mdia
    w.end();  // trak
}

bool readAll(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, off_t(offset));
        if (got <= 0) return false;
        out += got;
        n -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return true;
}
bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, p, n);
        if (put <= 0) return false;
        p += put;
        n -= std::size_t(put);
    }
    return true;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads the top-level boxes and the movie box's bytes; false with the reason in `error` (when
// given) for a file our reader refuses. With `cutTailAllowed` a last box that runs past the end
// of the file after the movie box (a copy cut short in its samples) ends the list instead.
bool loadMovie(int fd, std::vector<Box>& top, std::vector<std::uint8_t>& moovBytes, const Box*& moov,
               std::string* error, bool cutTailAllowed = false) {
    auto refuse = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse("the movie cannot be read");
    const std::uint64_t length = std::uint64_t(st.st_size);
    std::size_t budget = kBoxesAlways + std::size_t(length / kTopLevelBytesPerBox);
    std::uint64_t pos = 0;
    bool movieSeen = false;
    while (pos < length) {
        if (budget-- == 0) return refuse("the file holds more boxes than its size allows");
        std::uint8_t header[16];
        if (length - pos < 8) return refuse("the file ends inside a box header");
        if (!readAll(fd, pos, header, 8)) return refuse("the movie cannot be read");
        Box box;
        box.offset = pos;
        box.type = be32(header + 4);
        std::uint64_t size = be32(header);
        if (size == 1) {
            if (length - pos < 16) return refuse("the file ends inside a box header");
            if (!readAll(fd, pos + 8, header + 8, 8)) return refuse("the movie cannot be read");
            size = be64(header + 8);
            box.headerSize = 16;
        } else if (size == 0) {
            size = length - pos;
        }
        if (cutTailAllowed && movieSeen && size >= box.headerSize && size > length - pos && box.type != fourcc("moov"))
            break;
        if (size < box.headerSize || size > length - pos)
            return refuse("the box '" + fourccText(box.type) + "' runs past the end of the file (truncated or damaged)");
        box.size = size;
        movieSeen = movieSeen || box.type == fourcc("moov");
        top.push_back(box);
        pos += size;
    }
    moov = nullptr;
    for (const Box& b : top)
        if (b.type == fourcc("moov")) moov = &b;
    if (moov == nullptr) return refuse("no movie box");
    if (moov->size > kMaxMovieBox)
        return refuse("the movie box is larger than " + std::to_string(kMaxMovieBox >> 20) + " MB");
    moovBytes.resize(std::size_t(moov->size));
    if (!readAll(fd, moov->offset, moovBytes.data(), moovBytes.size())) return refuse("the movie cannot be read");
    std::vector<Box> parsed;
    std::size_t boxes = boxBudget(moovBytes.size());
    if (!parseInto(moovBytes.data(), moovBytes.size(), moov->offset, 0, 0, boxes, parsed) || parsed.size() != 1) {
        if (boxes == 0)
            return refuse("the movie's index holds more boxes than its " + std::to_string(moovBytes.size()) +
                          " bytes allow");
        return refuse("damaged movie box");
    }
    // Keep the parsed tree in the top-level list.
    for (Box& b : top)
        if (b.offset == moov->offset) {
            b = std::move(parsed.front());
            moov = &b;
        }
    return true;
}

// Opens a movie file and loads its top-level boxes and movie box.
bool openMovie(const fs::path& path, int flags, Fd& f, std::vector<Box>& top, std::vector<std::uint8_t>& bytes,
               const Box*& moov, std::string* error, bool cutTailAllowed = false) {
    // A pipe or a device in the movie's place is refused before it could hold the open.
    platform::RegularFile file = platform::RegularFile::open(path, flags);
    f.fd = file.release();
    if (f.fd < 0) {
        if (error) *error = file.notRegular() ? "not a regular file (" + file.problem() + ")" : "cannot open the movie";
        return false;
    }
    return loadMovie(f.fd, top, bytes, moov, error, cutTailAllowed);
}

}  // namespace

std::string fourccText(std::uint32_t type) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char((type >> (24 - 8 * i)) & 0xFF);
    return s;
}

struct DataTypeName {
    std::uint32_t type;
    const char* name;
};
constexpr DataTypeName kDataTypes[] = {
    {kDataTypeUTF8, kDataTypeNameUTF8},
    {kDataTypeSignedInt8, kDataTypeNameInt8},
};

std::uint32_t wellKnownDataType(const std::string& name) {
    for (const DataTypeName& t : kDataTypes)
        if (name == t.name) return t.type;
    return 0;
}
std::string dataTypeName(std::uint32_t wellKnown) {
    for (const DataTypeName& t : kDataTypes)
        if (t.type == wellKnown) return t.name;
    return {};
}

const Box* Box::child(std::uint32_t t) const {
    for (const Box& c : children)
        if (c.type == t) return &c;
    return nullptr;
}
std::vector<const Box*> Box::childrenOf(std::uint32_t t) const {
    std::vector<const Box*> out;
    for (const Box& c : children)
        if (c.type == t) out.push_back(&c);
    return out;
}

std::optional<std::vector<Box>> parseBoxes(const std::uint8_t* bytes, std::size_t size, std::uint64_t base) {
    std::vector<Box> out;
    std::size_t budget = boxBudget(size);
    try {
        if (!parseInto(bytes, size, base, 0, 0, budget, out)) return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<Box>> readTopLevelBoxes(const fs::path& path) {
    Fd f;
    std::vector<Box> top;
    std::vector<std::uint8_t> moovBytes;
    const Box* moov = nullptr;
    try {
        if (!openMovie(path, O_RDONLY, f, top, moovBytes, moov, nullptr)) return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return top;
}

void BoxWriter::u16(std::uint16_t v) {
    u8(std::uint8_t(v >> 8));
    u8(std::uint8_t(v));
}
void BoxWriter::u32(std::uint32_t v) {
    u16(std::uint16_t(v >> 16));
    u16(std::uint16_t(v));
}
void BoxWriter::u64(std::uint64_t v) {
    u32(std::uint32_t(v >> 32));
    u32(std::uint32_t(v));
}
void BoxWriter::begin(std::uint32_t type) {
    open_.push_back(bytes_.size());
    u32(0);
    u32(type);
}
void BoxWriter::beginFull(std::uint32_t type, std::uint8_t version, std::uint32_t flags) {
    begin(type);
    u32((std::uint32_t(version) << 24) | (flags & 0xFFFFFFu));
}
void BoxWriter::end() {
    if (open_.empty()) return;
    const std::size_t start = open_.back();
    open_.pop_back();
    put32(bytes_.data() + start, std::uint32_t(bytes_.size() - start));
}
void BoxWriter::matrix(const AffineTransform& t) {
    u32(fixed16(t.a));
    u32(fixed16(t.b));
    u32(0);
    u32(fixed16(t.c));
    u32(fixed16(t.d));
    u32(0);
    u32(fixed16(t.tx));
    u32(fixed16(t.ty));
    u32(fixed2_30(1.0));
}

std::vector<std::uint8_t> encodeTimedMetadataGroup(const std::vector<TimedMetadataItemValue>& items) {
    BoxWriter w;
    for (const TimedMetadataItemValue& item : items) {
        w.begin(std::uint32_t(item.keyIndex + 1));
        w.raw(item.value);
        w.end();
    }
    return w.take();
}

std::optional<std::vector<TimedMetadataItemValue>> decodeTimedMetadataGroup(const std::vector<std::uint8_t>& bytes) {
    std::optional<std::vector<Box>> boxes = parseBoxes(bytes.data(), bytes.size());
    if (!boxes) return std::nullopt;
    std::vector<TimedMetadataItemValue> out;
    for (const Box& b : *boxes) {
        if (b.type == 0) return std::nullopt;
        TimedMetadataItemValue item;
        item.keyIndex = b.type - 1;
        item.value.assign(bytes.begin() + std::ptrdiff_t(b.payloadOffset()), bytes.begin() + std::ptrdiff_t(b.offset + b.size));
        out.push_back(std::move(item));
    }
    return out;
}

TimedMetadataTrack stillImageTimeTrack() {
    TimedMetadataTrack track;
    track.timescale = 3000;
    track.keys.push_back({"mdta", kStillImageTimeKey, kDataTypeNameInt8});
    TimedMetadataSample sample;
    sample.time = 0;
    sample.duration = 200;
    sample.bytes = encodeTimedMetadataGroup({{0, {0}}});
    track.samples.push_back(std::move(sample));
    return track;
}

namespace {

bool applyMovieBoxEditsOrThrow(const fs::path& path, const MovieBoxEdits& edits, std::string* error) {
    auto fail = [&](const char* text) {
        if (error) *error = text;
        return false;
    };
    Fd f;
    std::vector<Box> top;
    std::vector<std::uint8_t> bytes;
    const Box* moov = nullptr;
    if (!openMovie(path, O_RDWR, f, top, bytes, moov, error))
        return error && !error->empty() ? false : fail("damaged movie");
    if (moov->offset + moov->size != top.back().offset + top.back().size) return fail("the movie box is not last");
    const std::uint64_t base = moov->offset;

    std::uint32_t movieTimescale = 600;
    HeaderTimes movieTimes;
    std::uint32_t nextTrackId = 1;
    BoxWriter w;
    w.begin(fourcc("moov"));
    bool videoDone = false;
    for (const Box& child : moov->children) {
        std::vector<std::uint8_t> copy(boxBytes(bytes, base, child), boxBytes(bytes, base, child) + child.size);
        if (child.type == fourcc("mvhd")) {
            Cursor c = payloadCursor(bytes, base, child);
            std::uint8_t version = 0;
            c.u8(version);
            const std::size_t ts = child.headerSize + mvhdTimescaleOffset(version);
            const std::size_t next = child.headerSize + mvhdNextTrackOffset(version);
            if (next + 4 > copy.size()) return fail("short movie header");
            movieTimescale = std::max<std::uint32_t>(be32(copy.data() + ts), 1);
            // The added tracks were made with the movie. A version 1 header's 64-bit times fit
            // the 32-bit fields until 2040.
            const std::uint8_t* times = copy.data() + child.headerSize + 4;
            auto fitted = [](std::uint64_t t) { return t <= 0xFFFFFFFFull ? std::uint32_t(t) : 0u; };
            if (version == 1)
                movieTimes = {fitted((std::uint64_t(be32(times)) << 32) | be32(times + 4)),
                              fitted((std::uint64_t(be32(times + 8)) << 32) | be32(times + 12))};
            else
                movieTimes = {be32(times), be32(times + 4)};
            nextTrackId = std::max<std::uint32_t>(be32(copy.data() + next), 1);
        } else if (child.type == fourcc("trak")) {
            const Box* tkhd = child.child(fourcc("tkhd"));
            if (tkhd == nullptr) return fail("track without header");
            const std::size_t at = std::size_t(tkhd->offset - child.offset);
            if (tkhd->payloadSize() < 1) return fail("short track header");
            const std::uint8_t version = copy[at + tkhd->headerSize];
            if (tkhd->payloadSize() < tkhdMatrixOffset(version) + 36) return fail("short track header");
            nextTrackId = std::max(nextTrackId, be32(copy.data() + at + tkhd->headerSize + tkhdTrackIdOffset(version)) + 1);
            if (!videoDone && edits.videoTransform && trackHandler(bytes, base, child) == fourcc("vide")) {
                BoxWriter m;
                m.matrix(*edits.videoTransform);
                std::memcpy(copy.data() + at + tkhd->headerSize + tkhdMatrixOffset(version), m.bytes().data(), 36);
                videoDone = true;
            }
        } else if (child.type == fourcc("meta") && !edits.items.empty()) {
            continue;  // replaced by ours below
        }
        w.raw(copy);
    }
    if (!edits.items.empty()) {
        std::vector<MovieMetadataItem> stored;
        for (const MovieMetadataItem& item : edits.items) stored.push_back(toStoredItem(item));
        writeMetadataBox(w, stored);
    }
    // Timed-metadata samples go into one media-data box placed where the movie box was.
    std::vector<std::uint8_t> mediaData;
    std::uint64_t sampleBytes = 0;
    for (const TimedMetadataTrack& t : edits.metadataTracks)
        for (const TimedMetadataSample& s : t.samples) sampleBytes += s.bytes.size();
    const std::uint64_t dataStart = moov->offset + (sampleBytes ? 8 : 0);
    std::uint64_t chunk = dataStart;
    for (const TimedMetadataTrack& t : edits.metadataTracks) {
        writeTimedMetadataTrack(w, t, nextTrackId++, movieTimescale, movieTimes, chunk);
        for (const TimedMetadataSample& s : t.samples) {
            mediaData.insert(mediaData.end(), s.bytes.begin(), s.bytes.end());
            chunk += s.bytes.size();
        }
    }
    w.end();
    std::vector<std::uint8_t> newMoov = w.take();
    // The next track id in the movie header.
    for (const Box& child : moov->children) {
        if (child.type != fourcc("mvhd")) continue;
        const std::size_t at = std::size_t(child.offset - moov->offset);
        const std::uint8_t version = newMoov[at + child.headerSize];
        put32(newMoov.data() + at + child.headerSize + mvhdNextTrackOffset(version), nextTrackId);
    }
    if (::ftruncate(f.fd, off_t(moov->offset)) != 0 || ::lseek(f.fd, off_t(moov->offset), SEEK_SET) < 0)
        return fail("cannot rewrite the movie");
    if (sampleBytes) {
        if (sampleBytes > 0xFFFFFFF0ull) return fail("timed metadata too large");
        BoxWriter header;
        header.u32(std::uint32_t(8 + sampleBytes));
        header.u32(fourcc("mdat"));
        if (!writeAll(f.fd, header.bytes().data(), 8) || !writeAll(f.fd, mediaData.data(), mediaData.size()))
            return fail("cannot write timed metadata");
    }
    if (!writeAll(f.fd, newMoov.data(), newMoov.size()) || ::fsync(f.fd) != 0) return fail("cannot write the movie box");
    return true;
}

}  // namespace

bool applyMovieBoxEdits(const fs::path& path, const MovieBoxEdits& edits, std::string* error) {
    try {
        return applyMovieBoxEditsOrThrow(path, edits, error);
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory";
        return false;
    }
}

namespace {

// The metadata items of the movie box. Items may name the same key many times: the text the
// items copy out is held to the size of the movie box (false beyond it).
bool readItems(const std::vector<std::uint8_t>& bytes, std::uint64_t base, const Box& meta,
               std::vector<MovieMetadataItem>& out) {
    const Box* keys = meta.child(fourcc("keys"));
    const Box* ilst = meta.child(fourcc("ilst"));
    if (keys == nullptr || ilst == nullptr) return true;
    Cursor c = payloadCursor(bytes, base, *keys);
    std::uint32_t flags = 0, count = 0;
    if (!c.u32(flags) || !c.u32(count)) return true;
    struct Key {
        std::uint32_t space;
        const std::uint8_t* text;
        std::size_t size;
    };
    std::vector<Key> table;
    // The key table is held to the budget of a box tree of its size.
    if (count > boxBudget(keys->payloadSize())) return false;
    for (std::uint32_t i = 0; i < count && c.ok(); ++i) {
        std::uint32_t size = 0, space = 0;
        if (!c.u32(size) || size < 8 || !c.u32(space) || size - 8 > c.remaining()) return true;
        table.push_back({space, c.here(), size - 8});
        c.skip(size - 8);
    }
    std::size_t budget = bytes.size();
    for (const Box& item : ilst->children) {
        if (item.type == 0 || item.type > table.size()) continue;
        const Box* data = item.child(fourcc("data"));
        if (data == nullptr) continue;
        Cursor d = payloadCursor(bytes, base, *data);
        std::uint32_t type = 0, locale = 0;
        if (!d.u32(type) || !d.u32(locale)) continue;
        const Key& key = table[item.type - 1];
        if (key.size + d.remaining() > budget) return false;
        budget -= key.size + d.remaining();
        out.push_back({fourccText(key.space), std::string(reinterpret_cast<const char*>(key.text), key.size),
                       std::string(reinterpret_cast<const char*>(d.here()), d.remaining()),
                       dataTypeName(type & 0xFFFFFF)});
    }
    return true;
}

void readMebxKeys(const std::uint8_t* entry, std::size_t size, std::vector<TimedMetadataKey>& out) {
    // Sample entry: 6 reserved bytes, data reference index, then boxes.
    if (size < 8) return;
    std::optional<std::vector<Box>> boxes = parseBoxes(entry + 8, size - 8);
    if (!boxes) return;
    for (const Box& b : *boxes) {
        if (b.type != fourcc("keys")) continue;
        const std::uint8_t* kp = entry + 8 + b.payloadOffset();
        std::optional<std::vector<Box>> ks = parseBoxes(kp, std::size_t(b.payloadSize()));
        if (!ks) return;
        for (const Box& k : *ks) {
            std::optional<std::vector<Box>> parts = parseBoxes(kp + k.payloadOffset(), std::size_t(k.payloadSize()));
            if (!parts) return;
            TimedMetadataKey key;
            for (const Box& part : *parts) {
                const std::uint8_t* pp = kp + k.payloadOffset() + part.payloadOffset();
                const std::size_t ps = std::size_t(part.payloadSize());
                if (part.type == fourcc("keyd") && ps >= 4) {
                    key.keySpace = fourccText(be32(pp));
                    key.key.assign(reinterpret_cast<const char*>(pp + 4), ps - 4);
                } else if (part.type == fourcc("dtyp") && ps >= 8 && be32(pp) == 0) {
                    key.dataType = dataTypeName(be32(pp + 4));
                }
            }
            // Local key ids number the keys from 1; an id beyond the table's keys is damage.
            if (k.type < 1 || k.type > ks->size()) return;
            if (out.size() < k.type) out.resize(k.type);
            out[k.type - 1] = key;
        }
    }
}

// The samples of a track with their bytes read from the file. Every sample lies inside the file
// (`length` bytes), and all the samples read together hold no more than `budget` bytes (the
// file's length for a whole movie): chunk offsets may point many samples at the same bytes, and
// no count in the tables may make the reader allocate beyond what the file holds.
bool readSamples(int fd, std::uint64_t length, const std::vector<std::uint8_t>& bytes, std::uint64_t base,
                 const Box& stbl, std::vector<TimedMetadataSample>& out, std::int64_t startOffset,
                 std::uint64_t& budget) {
    const Box* stts = stbl.child(fourcc("stts"));
    const Box* stsc = stbl.child(fourcc("stsc"));
    const Box* stsz = stbl.child(fourcc("stsz"));
    const Box* stco = stbl.child(fourcc("stco"));
    const Box* co64 = stbl.child(fourcc("co64"));
    if (!stts || !stsc || !stsz || (!stco && !co64)) return false;
    std::uint32_t flags = 0, count = 0;
    // Sizes.
    Cursor z = payloadCursor(bytes, base, *stsz);
    std::uint32_t fixedSize = 0;
    if (!z.u32(flags) || !z.u32(fixedSize) || !z.u32(count) || count > kMaxSamples) return false;
    if (fixedSize == 0 && !z.holds(count, 4)) return false;
    if (fixedSize > kMaxSampleBytes || std::uint64_t(fixedSize) * count > budget) return false;
    std::vector<std::uint32_t> sizes(count, fixedSize);
    if (fixedSize == 0)
        for (auto& s : sizes)
            if (!z.u32(s)) return false;
    // Times.
    Cursor t = payloadCursor(bytes, base, *stts);
    std::uint32_t runs = 0;
    if (!t.u32(flags) || !t.u32(runs) || !t.holds(runs, 8)) return false;
    std::vector<std::int64_t> times, durations;
    std::int64_t now = startOffset;
    for (std::uint32_t r = 0; r < runs; ++r) {
        std::uint32_t n = 0, delta = 0;
        if (!t.u32(n) || !t.u32(delta) || n > count - times.size()) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            times.push_back(now);
            durations.push_back(delta);
            now += delta;
        }
    }
    if (times.size() != count) return false;
    // Chunks.
    Cursor o = payloadCursor(bytes, base, co64 ? *co64 : *stco);
    std::uint32_t chunks = 0;
    if (!o.u32(flags) || !o.u32(chunks) || chunks > kMaxSamples || !o.holds(chunks, co64 ? 8 : 4)) return false;
    // Samples to chunks: runs of chunks with the same number of samples, by first chunk (from 1),
    // walked in step with the chunks.
    Cursor s = payloadCursor(bytes, base, *stsc);
    std::uint32_t entries = 0;
    if (!s.u32(flags) || !s.u32(entries) || !s.holds(entries, 12)) return false;
    std::uint32_t entry = 0;          // entries read so far
    std::uint32_t nextFirst = 0;      // first chunk of the next entry not yet in force (0: none)
    std::uint32_t nextPerChunk = 0;
    std::uint32_t perChunk = 0;
    auto readEntry = [&]() -> bool {
        std::uint32_t first = 0, samples = 0, description = 0;
        if (!s.u32(first) || !s.u32(samples) || !s.u32(description)) return false;
        // First chunks never go back (a table out of order is damage).
        if (first < 1 || (entry > 0 && first < nextFirst)) return false;
        ++entry;
        nextFirst = first;
        nextPerChunk = samples;
        return true;
    };
    if (entries > 0 && !readEntry()) return false;
    std::size_t sample = 0;
    out.reserve(out.size() + count);
    for (std::uint32_t chunk = 1; chunk <= chunks && sample < count; ++chunk) {
        // Every entry whose first chunk has come is taken; the last of them is in force.
        while (nextFirst != 0 && nextFirst <= chunk) {
            perChunk = nextPerChunk;
            if (entry < entries) {
                if (!readEntry()) return false;
            } else {
                nextFirst = 0;
            }
        }
        std::uint64_t at = 0;
        if (co64) {
            if (!o.u64(at)) return false;
        } else {
            std::uint32_t v = 0;
            if (!o.u32(v)) return false;
            at = v;
        }
        for (std::uint32_t i = 0; i < perChunk && sample < count; ++i, ++sample) {
            const std::uint32_t size = sizes[sample];
            if (size > kMaxSampleBytes || size > budget || at > length || size > length - at) return false;
            budget -= size;
            TimedMetadataSample ts;
            ts.time = times[sample];
            ts.duration = durations[sample];
            ts.bytes.resize(size);
            if (!readAll(fd, at, ts.bytes.data(), ts.bytes.size())) return false;
            at += size;
            out.push_back(std::move(ts));
        }
    }
    return sample == count;
}

}  // namespace

namespace {

// The timing of a track's samples: how many there are and how many of them last a usable time
// (neither 0 nor the largest count, which no writer means as a duration).
void readSampleTiming(const std::vector<std::uint8_t>& bytes, std::uint64_t base, const Box& stts,
                      MovieTrackBoxes& track) {
    Cursor t = payloadCursor(bytes, base, stts);
    std::uint32_t flags = 0, runs = 0;
    if (!t.u32(flags) || !t.u32(runs) || !t.holds(runs, 8)) return;
    for (std::uint32_t r = 0; r < runs; ++r) {
        std::uint32_t n = 0, delta = 0;
        if (!t.u32(n) || !t.u32(delta)) return;
        track.sampleCount += n;
        if (delta != 0 && delta != 0xFFFFFFFFu) track.timedSampleCount += n;
    }
}

std::optional<MovieBoxInfo> readMovieBoxInfoOrThrow(const fs::path& path, std::string* error, bool cutTailAllowed) {
    auto refuse = [error](const char* why) -> std::optional<MovieBoxInfo> {
        if (error) *error = why;
        return std::nullopt;
    };
    Fd f;
    std::vector<Box> top;
    std::vector<std::uint8_t> bytes;
    const Box* moov = nullptr;
    if (!openMovie(path, O_RDONLY, f, top, bytes, moov, error, cutTailAllowed)) return std::nullopt;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return refuse("the movie cannot be read");
    const std::uint64_t length = std::uint64_t(st.st_size);
    // All the timed samples of all tracks together hold no more bytes than the file.
    std::uint64_t sampleBudget = length;
    const std::uint64_t base = moov->offset;
    MovieBoxInfo info;
    if (const Box* meta = moov->child(fourcc("meta")); meta && !readItems(bytes, base, *meta, info.items))
        return refuse("damaged metadata items");
    if (const Box* udta = moov->child(fourcc("udta")))
        for (const Box& entry : udta->children) info.userData.push_back(entry.type);
    std::uint32_t movieTimescale = 600;
    if (const Box* mvhd = moov->child(fourcc("mvhd"))) {
        Cursor c = payloadCursor(bytes, base, *mvhd);
        std::uint8_t version = 0;
        c.u8(version);
        if (mvhd->payloadSize() >= mvhdTimescaleOffset(version) + 4)
            movieTimescale = std::max<std::uint32_t>(1, be32(boxBytes(bytes, base, *mvhd) + mvhd->headerSize + mvhdTimescaleOffset(version)));
    }
    for (const Box* trak : moov->childrenOf(fourcc("trak"))) {
        MovieTrackBoxes track;
        track.handler = trackHandler(bytes, base, *trak);
        if (const Box* tkhd = trak->child(fourcc("tkhd")); tkhd && tkhd->payloadSize() >= 1) {
            const std::uint8_t* p = boxBytes(bytes, base, *tkhd) + tkhd->headerSize;
            if (tkhd->payloadSize() >= tkhdMatrixOffset(p[0]) + 36) track.matrix = readMatrix(p + tkhdMatrixOffset(p[0]));
        }
        const Box* mdia = trak->child(fourcc("mdia"));
        const Box* mdhd = mdia ? mdia->child(fourcc("mdhd")) : nullptr;
        if (mdhd && mdhd->payloadSize() >= 24) {
            const std::uint8_t* p = boxBytes(bytes, base, *mdhd) + mdhd->headerSize;
            track.timescale = std::int32_t(be32(p + (p[0] == 1 ? 20 : 12)));
            track.mediaHeader = true;
        }
        const Box* minf = mdia ? mdia->child(fourcc("minf")) : nullptr;
        const Box* stbl = minf ? minf->child(fourcc("stbl")) : nullptr;
        const Box* stsd = stbl ? stbl->child(fourcc("stsd")) : nullptr;
        if (stsd && stsd->payloadSize() >= 16) {
            const std::uint8_t* p = boxBytes(bytes, base, *stsd) + stsd->headerSize;
            const std::uint32_t entrySize = be32(p + 8);
            track.sampleEntry = be32(p + 12);
            if (entrySize < 8 || entrySize > stsd->payloadSize() - 8) return refuse("damaged sample description");
            if (track.sampleEntry == fourcc("mebx")) readMebxKeys(p + 16, entrySize - 8, track.keys);
        }
        if (const Box* stts = stbl ? stbl->child(fourcc("stts")) : nullptr) readSampleTiming(bytes, base, *stts, track);
        if (track.handler == fourcc("meta") && stbl) {
            std::int64_t start = 0;
            const Box* edts = trak->child(fourcc("edts"));
            const Box* elst = edts ? edts->child(fourcc("elst")) : nullptr;
            if (elst) {
                Cursor c = payloadCursor(bytes, base, *elst);
                std::uint32_t flags = 0, n = 0, duration = 0, mediaTime = 0;
                if (c.u32(flags) && (flags >> 24) == 0 && c.u32(n) && n > 0 && c.u32(duration) && c.u32(mediaTime) &&
                    mediaTime == 0xFFFFFFFFu)
                    start = std::int64_t((static_cast<long double>(duration) * std::max(track.timescale, 1)) /
                                             movieTimescale + 0.5L);
            }
            if (!readSamples(f.fd, length, bytes, base, *stbl, track.samples, start, sampleBudget))
                return refuse("damaged timed-metadata samples");
        }
        info.tracks.push_back(std::move(track));
    }
    return info;
}

}  // namespace

namespace {

std::optional<MovieBoxInfo> readMovieBoxInfo(const fs::path& path, std::string* error, bool cutTailAllowed) {
    // Whatever a file claims, a failed allocation is a refusal of the file, never the end of the
    // process.
    try {
        return readMovieBoxInfoOrThrow(path, error, cutTailAllowed);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (error) *error = "the movie's index is too large to read";
    return std::nullopt;
}

}  // namespace

std::optional<MovieBoxInfo> readMovieBoxInfo(const fs::path& path, std::string* error) {
    return readMovieBoxInfo(path, error, false);
}

namespace {

// Whether a file begins as a QuickTime or ISO movie does: with one of the boxes such a file
// starts with. Files of other kinds are left to the decoder.
bool startsLikeAMovie(const fs::path& path) {
    Fd f;
    f.fd = platform::RegularFile::open(path).release();
    std::uint8_t header[8];
    if (f.fd < 0 || !readAll(f.fd, 0, header, sizeof header)) return false;
    static constexpr std::uint32_t kFirstBoxes[] = {fourcc("ftyp"), fourcc("moov"), fourcc("mdat"), fourcc("free"),
                                                    fourcc("skip"), fourcc("wide"), fourcc("pnot"), fourcc("uuid")};
    const std::uint32_t type = be32(header + 4);
    return std::find(std::begin(kFirstBoxes), std::end(kFirstBoxes), type) != std::end(kFirstBoxes);
}

}  // namespace

std::string movieIndexProblem(const fs::path& path) {
    if (!startsLikeAMovie(path)) return {};
    // A copy cut short in its samples keeps a readable index: the decoder reads what is there and
    // says where it ends.
    std::string error;
    const std::optional<MovieBoxInfo> info = readMovieBoxInfo(path, &error, true);
    if (!info) return error.empty() ? "damaged movie index" : error;
    for (const MovieTrackBoxes& track : info->tracks) {
        if (track.handler != fourcc("vide")) continue;
        if (track.mediaHeader && track.timescale <= 0)
            return "the video track's time scale is " + std::to_string(track.timescale) +
                   ", so its frames have no times";
        if (track.sampleCount > 1 && track.timedSampleCount == 0)
            return "every frame of the video track lasts 0 ticks or the largest count (0xFFFFFFFF): its frame "
                   "timing is damaged";
    }
    return {};
}

}  // namespace media::qt
