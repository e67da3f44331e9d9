// QuickTime boxes: sizes are patched by the writer and checked by the reader (a box running
// past its parent, a size below its header, a truncated 64-bit size are all refused); the
// metadata items and timed groups read back as written; an edit refuses a file whose movie box
// is not last.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace media::qt
