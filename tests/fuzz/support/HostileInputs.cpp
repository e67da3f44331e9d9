#include "tests/fuzz/support/HostileInputs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/QuickTimeBoxes.h"
#include "tests/media/support/TestImages.h"

namespace media::test {

namespace {

void put16le(Bytes& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put32be(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

Bytes encodeJpeg(bool progressive) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::uint8_t row[16 * 3];
    for (int i = 0; i < 16 * 3; ++i) row[i] = static_cast<std::uint8_t>(i * 5);
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row;
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The frames as our GIF writer writes them.
Bytes writtenGif(int frames) {
    std::vector<GifFrame> list;
    for (int i = 0; i < frames; ++i) list.push_back({patternBitmap(6, 4), 10});
    const auto dir = makeTestFolder("hostile-gif");
    const auto path = dir / "a.gif";
    Bytes out;
    if (writeGifFile(path, list)) out = readFile(path).value_or(Bytes());
    std::filesystem::remove_all(dir);
    return out;
}

void gifHeader(Bytes& out, int width, int height) {
    const char* magic = "GIF89a";
    out.insert(out.end(), magic, magic + 6);
    put16le(out, width);
    put16le(out, height);
    out.push_back(0x80);  // a global table of two colours
    out.push_back(0);
    out.push_back(0);
    const std::uint8_t colours[6] = {0, 0, 0, 255, 255, 255};
    out.insert(out.end(), colours, colours + 6);
}

void gifPixelFrame(Bytes& out, int delay) {
    if (delay >= 0) {
        const std::uint8_t gce[] = {0x21, 0xF9, 4, 0, static_cast<std::uint8_t>(delay & 0xFF),
                                    static_cast<std::uint8_t>(delay >> 8), 0, 0};
        out.insert(out.end(), gce, gce + sizeof gce);
    }
    // One pixel at (0, 0): clear, index 0, end of information.
    const std::uint8_t frame[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
    out.insert(out.end(), frame, frame + sizeof frame);
}

}  // namespace

Bytes jpegClaimingSize(bool progressive, int width, int height) {
    Bytes bytes = encodeJpeg(progressive);
    // The frame header: FF C0 (baseline) or FF C2 (progressive), length, precision, height, width.
    for (std::size_t i = 0; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = static_cast<std::uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
            bytes[i + 7] = static_cast<std::uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
            break;
        }
    }
    return bytes;
}

Bytes truncatedJpeg(double share) {
    ImageRef image = Image::create(patternBitmap(64, 48));
    Bytes bytes = jpegRepresentation(*image, 0.9, nullptr);
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * share));
    return bytes;
}

Bytes gifOfTinyFrames(int width, int height, int frames) {
    Bytes out;
    gifHeader(out, width, height);
    for (int i = 0; i < frames; ++i) gifPixelFrame(out, -1);
    out.push_back(0x3B);
    return out;
}

Bytes gifWithDelays(int frames, int a, int b) {
    Bytes out;
    gifHeader(out, 2, 2);
    for (int i = 0; i < frames; ++i) gifPixelFrame(out, i % 2 == 0 ? a : b);
    out.push_back(0x3B);
    return out;
}

Bytes gifWithoutTrailer(int frames, bool cutFrame) {
    Bytes bytes = writtenGif(frames);
    if (bytes.empty()) return bytes;
    bytes.pop_back();  // the trailer
    if (cutFrame) bytes.resize(bytes.size() - 8);
    return bytes;
}

Bytes pngWithHugeTextChunk(std::uint32_t length) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // IHDR of a 1 x 1 grey picture (its CRC computed by zlib's rules would need zlib here; the
    // decoder reads the huge chunk's length before any CRC matters).
    ImageRef image = Image::create(patternBitmap(1, 1));
    Bytes real = pngRepresentationWithMetadata(*image, nullptr);
    // Keep the signature and the real IHDR chunk (8 + 4 + 4 + 13 + 4 bytes), then the huge chunk.
    out.assign(real.begin(), real.begin() + 33);
    put32be(out, length);
    const char* text = "zTXtComment";
    out.insert(out.end(), text, text + std::strlen(text));
    out.push_back(0);
    const char* more = "a few bytes of the promised text";
    out.insert(out.end(), more, more + std::strlen(more));
    return out;
}

Bytes truncatedPng(double share) {
    ImageRef image = Image::create(patternBitmap(64, 48));
    Bytes bytes = pngRepresentationWithMetadata(*image, nullptr);
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * share));
    return bytes;
}

Bytes tiffWithMissingStrip() {
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    struct Tag {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const Tag tags[] = {
        {256, 3, 1, 4},     // width
        {257, 3, 1, 4},     // height
        {258, 3, 1, 8},     // bits per sample
        {259, 3, 1, 1},     // no compression
        {262, 3, 1, 1},     // black is zero
        {273, 4, 1, 4000},  // the strip's offset: far beyond the end
        {277, 3, 1, 1},     // samples per pixel
        {278, 3, 1, 4},     // rows per strip
        {279, 4, 1, 16},    // the strip's byte count
    };
    put16le(out, static_cast<int>(std::size(tags)));
    for (const Tag& t : tags) {
        put16le(out, t.tag);
        put16le(out, t.type);
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(t.count >> shift));
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(t.value >> shift));
    }
    for (int i = 0; i < 4; ++i) out.push_back(0);  // no next directory
    return out;
}

namespace {

using media::qt::BoxWriter;
using media::qt::fourcc;

// A movie box with one timed-metadata track whose sample table the caller writes.
template <typename SampleTable>
Bytes movieWithMetadataTrack(const Bytes& before, SampleTable&& table) {
    BoxWriter w;
    w.raw(before);
    w.begin(fourcc("moov"));
    w.beginFull(fourcc("mvhd"), 0, 0);
    w.zeros(96);
    w.end();
    w.begin(fourcc("trak"));
    w.beginFull(fourcc("tkhd"), 0, 0);
    w.zeros(80);
    w.end();
    w.begin(fourcc("mdia"));
    w.beginFull(fourcc("mdhd"), 0, 0);
    w.zeros(20);
    w.end();
    w.beginFull(fourcc("hdlr"), 0, 0);
    w.u32(fourcc("mhlr"));
    w.u32(fourcc("meta"));
    w.zeros(13);
    w.end();
    w.begin(fourcc("minf"));
    w.begin(fourcc("stbl"));
    table(w);
    w.end();
    w.end();
    w.end();
    w.end();
    w.end();
    return w.take();
}

}  // namespace

Bytes movieWithOverlappingSamples(std::uint32_t samples) {
    // A media-data box of 1 MiB, then the movie box.
    BoxWriter data;
    data.u32(8 + (1u << 20));
    data.u32(fourcc("mdat"));
    data.zeros(1u << 20);
    return movieWithMetadataTrack(data.take(), [&](BoxWriter& w) {
        w.beginFull(fourcc("stts"), 0, 0);
        w.u32(1);
        w.u32(samples);
        w.u32(1);
        w.end();
        w.beginFull(fourcc("stsc"), 0, 0);
        w.u32(1);
        w.u32(1);  // from chunk 1: one sample a chunk
        w.u32(1);
        w.u32(1);
        w.end();
        w.beginFull(fourcc("stsz"), 0, 0);
        w.u32(1u << 20);  // every sample 1 MiB
        w.u32(samples);
        w.end();
        w.beginFull(fourcc("stco"), 0, 0);
        w.u32(samples);
        for (std::uint32_t i = 0; i < samples; ++i) w.u32(0);
        w.end();
    });
}

Bytes movieWithLongSampleToChunkTable(std::uint32_t chunks) {
    return movieWithMetadataTrack({}, [&](BoxWriter& w) {
        w.beginFull(fourcc("stts"), 0, 0);
        w.u32(1);
        w.u32(1);
        w.u32(1);
        w.end();
        w.beginFull(fourcc("stsc"), 0, 0);
        w.u32(chunks);
        for (std::uint32_t i = 0; i < chunks; ++i) {
            w.u32(i + 1);  // from chunk i + 1: no sample in a chunk
            w.u32(0);
            w.u32(1);
        }
        w.end();
        w.beginFull(fourcc("stsz"), 0, 0);
        w.u32(1);
        w.u32(1);
        w.end();
        w.beginFull(fourcc("stco"), 0, 0);
        w.u32(chunks);
        w.zeros(std::size_t(chunks) * 4);
        w.end();
    });
}

Bytes movieOfEmptyBoxes(std::uint64_t bytes) {
    // The movie box's header, then empty boxes: the filled part doubled until it is full.
    const std::size_t size = std::size_t(bytes) & ~std::size_t(7);
    Bytes out(size);
    const std::uint8_t header[8] = {std::uint8_t(size >> 24), std::uint8_t(size >> 16), std::uint8_t(size >> 8),
                                    std::uint8_t(size), 'm', 'o', 'o', 'v'};
    const std::uint8_t empty[8] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
    std::memcpy(out.data(), header, 8);
    std::memcpy(out.data() + 8, empty, 8);
    for (std::size_t filled = 8; filled < size - 8;) {
        const std::size_t n = std::min(filled, size - 8 - filled);
        std::memcpy(out.data() + 8 + filled, out.data() + 8, n);
        filled += n;
    }
    return out;
}

Bytes movieWithEmptyTrackHeader() {
    BoxWriter w;
    w.begin(fourcc("moov"));
    w.beginFull(fourcc("mvhd"), 0, 0);
    w.zeros(96);
    w.end();
    w.begin(fourcc("trak"));
    w.begin(fourcc("tkhd"));  // not even its version
    w.end();
    w.end();
    w.end();
    return w.take();
}

}  // namespace media::test
