// QuickTime boxes: sizes are patched by the writer and checked by the reader (a box running
// past its parent, a size below its header, a truncated 64-bit size are all refused); the
// metadata items and timed groups read back as written; an edit refuses a file whose movie box
// is not last.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <random>

#include "media/QuickTimeBoxes.h"
#include "tests/media/support/MovieProbe.h"
#include "tests/media/support/TestImages.h"

namespace media::qt {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(QuickTimeBoxes, WriterPatchesSizesAndReaderChecksThem) {
    BoxWriter w;
    w.begin(fourcc("moov"));
    w.begin(fourcc("trak"));
    w.text("abc");  // no box inside a container
    w.end();
    w.end();
    // moov (8) + trak (8 + 3): the track's payload is no box, so the strict reader refuses it.
    EXPECT_EQ(w.bytes().size(), 19u);
    EXPECT_FALSE(parseBoxes(w.bytes().data(), w.bytes().size()));

    BoxWriter good;
    good.begin(fourcc("moov"));
    good.beginFull(fourcc("mvhd"), 0, 0);
    good.zeros(96);
    good.end();
    good.begin(fourcc("trak"));
    good.begin(fourcc("mdia"));
    good.end();
    good.end();
    good.end();
    std::optional<std::vector<Box>> boxes = parseBoxes(good.bytes().data(), good.bytes().size());
    ASSERT_TRUE(boxes);
    ASSERT_EQ(boxes->size(), 1u);
    const Box& moov = boxes->front();
    EXPECT_EQ(moov.size, good.bytes().size());
    ASSERT_EQ(moov.children.size(), 2u);
    EXPECT_EQ(moov.children[0].size, 108u);
    ASSERT_NE(moov.child(fourcc("trak")), nullptr);
    EXPECT_NE(moov.child(fourcc("trak"))->child(fourcc("mdia")), nullptr);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool ok;
    };
    const Case cases[] = {
        {"one leaf", bytesOf({0, 0, 0, 9, 'f', 'r', 'e', 'e', 7}), true},
        {"size past the end", bytesOf({0, 0, 0, 10, 'f', 'r', 'e', 'e', 7}), false},
        {"size below the header", bytesOf({0, 0, 0, 4, 'f', 'r', 'e', 'e'}), false},
        {"truncated header", bytesOf({0, 0, 0}), false},
        {"64-bit size", bytesOf({0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 17, 9}), true},
        {"64-bit size cut short", bytesOf({0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0}), false},
        {"child past its parent", bytesOf({0, 0, 0, 16, 'm', 'o', 'o', 'v', 0, 0, 0, 12, 'f', 'r', 'e', 'e'}), false},
        {"user data that is no box", bytesOf({0, 0, 0, 11, 'u', 'd', 't', 'a', 1, 2, 3}), true},
        {"terminator after the last child",
         bytesOf({0, 0, 0, 20, 'u', 'd', 't', 'a', 0, 0, 0, 8, 'f', 'r', 'e', 'e', 0, 0, 0, 0}), true},
        {"size zero runs to the end", bytesOf({0, 0, 0, 0, 'm', 'd', 'a', 't', 1, 2, 3}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(parseBoxes(c.bytes.data(), c.bytes.size()).has_value(), c.ok) << c.name;
}

TEST(QuickTimeBoxes, TimedGroupsAndItemsReadBackAsWritten) {
    const std::vector<TimedMetadataItemValue> items = {{0, {0}}, {2, {1, 2, 3}}};
    const std::vector<std::uint8_t> group = encodeTimedMetadataGroup(items);
    EXPECT_EQ(group.size(), 9u + 11u);
    const auto back = decodeTimedMetadataGroup(group);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[1].keyIndex, 2u);
    EXPECT_EQ((*back)[1].value, (std::vector<std::uint8_t>{1, 2, 3}));
    std::vector<std::uint8_t> damaged = group;
    damaged[3] = 200;
    EXPECT_FALSE(decodeTimedMetadataGroup(damaged));

    // Items and a late-starting timed track added to a real movie.
    const fs::path dir = test::makeTestFolder("boxes");
    const fs::path movie = dir / "m.mov";
    ASSERT_TRUE(test::makeTestMovie(movie, 16, 16, 4, 15));
    MovieBoxEdits edits;
    edits.items = {{"mdta", kContentIdentifierKey, "ABC", kDataTypeNameUTF8},
                   {"comn", "software", "Quillora 1.0", kDataTypeNameUTF8}};
    TimedMetadataTrack track = stillImageTimeTrack();
    track.samples[0].time = 600;  // starts 0.2 s in: an empty edit comes first
    edits.metadataTracks.push_back(track);
    std::string error;
    ASSERT_TRUE(applyMovieBoxEdits(movie, edits, &error)) << error;
    const std::optional<MovieBoxInfo> info = readMovieBoxInfo(movie);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->items.size(), 2u);
    EXPECT_EQ(info->items[0].value, "ABC");
    EXPECT_EQ(info->items[1].key, "com.apple.quicktime.software");
    ASSERT_EQ(info->tracks.size(), 2u);
    ASSERT_EQ(info->tracks[1].samples.size(), 1u);
    EXPECT_EQ(info->tracks[1].samples[0].time, 600);
    EXPECT_EQ(info->tracks[1].samples[0].bytes, track.samples[0].bytes);
    // Still a movie that libavformat reads, with its frames.
    EXPECT_EQ(test::probeMovie(movie)->videoPackets, 4);

    // A file whose movie box is not last is left alone.
    std::ofstream(movie, std::ios::app | std::ios::binary).write("\0\0\0\x08" "free", 8);
    EXPECT_FALSE(applyMovieBoxEdits(movie, edits, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(applyMovieBoxEdits(dir / "missing.mov", edits, &error));
    fs::remove_all(dir);
}

// Damaged movies: every byte of the movie box overwritten in turn (and random runs of bytes)
// must give a reading or a refusal, never a read outside the file's boxes.
TEST(QuickTimeBoxes, DamagedMovieBoxesAreRefusedSafely) {
    const fs::path dir = test::makeTestFolder("boxes-damaged");
    const fs::path movie = dir / "m.mov";
    ASSERT_TRUE(test::makeTestMovie(movie, 16, 16, 3, 15));
    MovieBoxEdits edits;
    edits.items = {{"mdta", kContentIdentifierKey, "ABC", kDataTypeNameUTF8}};
    edits.metadataTracks.push_back(stillImageTimeTrack());
    ASSERT_TRUE(applyMovieBoxEdits(movie, edits, nullptr));
    std::ifstream in(movie, std::ios::binary);
    const std::vector<char> original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<std::vector<Box>> top = readTopLevelBoxes(movie);
    ASSERT_TRUE(top);
    const Box& moov = top->back();
    ASSERT_EQ(moov.type, fourcc("moov"));
    std::mt19937 random(17);
    const fs::path damaged = dir / "d.mov";
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<char> bytes = original;
        const std::size_t at = moov.offset + random() % moov.size;
        const int run = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < run && at + k < bytes.size(); ++k)
            bytes[at + k] = static_cast<char>(round % 3 == 0 ? 0xFF : random() & 0xFF);
        std::ofstream(damaged, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        refused += readMovieBoxInfo(damaged).has_value() ? 0 : 1;
    }
    EXPECT_GT(refused, 0);
    fs::remove_all(dir);
}

// A timed-metadata track's samples are found through its tables: runs of chunks with their
// numbers of samples (samples-to-chunk), the chunks' offsets and the samples' sizes. Each case is a
// sample table over a media-data box of bytes 0, 1, 2, ...; the samples read are the ranges
// expected, or the movie is refused.
TEST(QuickTimeBoxes, SampleTablesReadTheSamplesTheyDescribe) {
    struct Case {
        const char* name;
        std::vector<std::array<std::uint32_t, 2>> runs;  // samples-to-chunk: first chunk, samples a chunk
        std::vector<std::uint32_t> chunks;               // offsets in the file
        std::vector<std::uint32_t> sizes;
        std::vector<std::array<std::uint32_t, 2>> read;  // offset, size of each sample; empty: refused
    };
    const std::uint32_t d = 8;  // the first byte of the media data
    const Case cases[] = {
        {"one run", {{1, 2}}, {d, d + 10}, {1, 2, 3, 4}, {{d, 1}, {d + 1, 2}, {d + 10, 3}, {d + 13, 4}}},
        {"runs that change", {{1, 2}, {3, 1}}, {d, d + 10, d + 20, d + 30}, {1, 1, 1, 1, 2, 2},
         {{d, 1}, {d + 1, 1}, {d + 10, 1}, {d + 11, 1}, {d + 20, 2}, {d + 30, 2}}},
        {"a run of empty chunks between", {{1, 1}, {2, 0}, {4, 1}}, {d, d + 5, d + 6, d + 7}, {3, 3},
         {{d, 3}, {d + 7, 3}}},
        {"a later run for the same chunk wins", {{1, 5}, {1, 1}}, {d, d + 4}, {2, 2}, {{d, 2}, {d + 4, 2}}},
        {"runs out of order", {{2, 1}, {1, 1}}, {d, d + 4}, {2, 2}, {}},
        {"a sample past the end of the file", {{1, 1}}, {1000}, {8}, {}},
        {"fewer samples in the chunks than sizes", {{1, 1}}, {d}, {1, 1}, {}},
        // The file is about 300 bytes: the same bytes may be read twice, not beyond its size.
        {"the same bytes twice", {{1, 1}}, {0, 0}, {120, 120}, {{0, 120}, {0, 120}}},
        {"the same bytes beyond the file's size", {{1, 1}}, {0, 0, 0}, {120, 120, 120}, {}},
    };
    const fs::path dir = test::makeTestFolder("boxes-samples");
    for (const Case& c : cases) {
        BoxWriter w;
        w.begin(fourcc("mdat"));
        for (int i = 0; i < 64; ++i) w.u8(static_cast<std::uint8_t>(i));
        w.end();
        w.begin(fourcc("moov"));
        w.begin(fourcc("trak"));
        w.begin(fourcc("mdia"));
        w.beginFull(fourcc("hdlr"), 0, 0);
        w.u32(fourcc("mhlr"));
        w.u32(fourcc("meta"));
        w.zeros(13);
        w.end();
        w.begin(fourcc("minf"));
        w.begin(fourcc("stbl"));
        w.beginFull(fourcc("stts"), 0, 0);
        w.u32(1);
        w.u32(static_cast<std::uint32_t>(c.sizes.size()));
        w.u32(10);
        w.end();
        w.beginFull(fourcc("stsc"), 0, 0);
        w.u32(static_cast<std::uint32_t>(c.runs.size()));
        for (const auto& run : c.runs) {
            w.u32(run[0]);
            w.u32(run[1]);
            w.u32(1);
        }
        w.end();
        w.beginFull(fourcc("stsz"), 0, 0);
        w.u32(0);
        w.u32(static_cast<std::uint32_t>(c.sizes.size()));
        for (std::uint32_t size : c.sizes) w.u32(size);
        w.end();
        w.beginFull(fourcc("stco"), 0, 0);
        w.u32(static_cast<std::uint32_t>(c.chunks.size()));
        for (std::uint32_t offset : c.chunks) w.u32(offset);
        w.end();
        for (int i = 0; i < 5; ++i) w.end();
        const fs::path path = dir / "samples.mov";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(w.bytes().data()), static_cast<std::streamsize>(w.bytes().size()));
        const std::optional<MovieBoxInfo> info = readMovieBoxInfo(path);
        if (c.read.empty()) {
            EXPECT_FALSE(info) << c.name;
            continue;
        }
        ASSERT_TRUE(info) << c.name;
        ASSERT_EQ(info->tracks.size(), 1u) << c.name;
        const std::vector<TimedMetadataSample>& samples = info->tracks[0].samples;
        ASSERT_EQ(samples.size(), c.read.size()) << c.name;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto from = w.bytes().begin() + c.read[i][0];
            const std::vector<std::uint8_t> expected(from, from + c.read[i][1]);
            EXPECT_EQ(samples[i].bytes, expected) << c.name << " sample " << i;
            EXPECT_EQ(samples[i].time, static_cast<std::int64_t>(10 * i)) << c.name;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace media::qt
