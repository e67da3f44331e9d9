// The QuickTime box reader: the box tree over bytes, the top-level boxes of a file, the movie's
// items and tracks with their timed samples (and the timed groups in them), the content
// identifier of a movie, and an edit of the movie box in place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/ScratchFolder.h"
#include "media/LivePhoto.h"
#include "media/QuickTimeBoxes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFolder folder("quicktime");
    namespace qt = media::qt;
    if (std::optional<std::vector<qt::Box>> boxes = qt::parseBoxes(data, size)) {
        // Every box lies inside the bytes parsed, and every child inside its parent.
        for (const qt::Box& box : *boxes)
            if (box.offset + box.size > size || box.size < box.headerSize) std::abort();
    }
    const std::filesystem::path movie = folder.write("movie.mov", data, size);
    (void)qt::readTopLevelBoxes(movie);
    if (std::optional<qt::MovieBoxInfo> info = qt::readMovieBoxInfo(movie)) {
        std::size_t sampleBytes = 0;
        for (const qt::MovieTrackBoxes& track : info->tracks)
            for (const qt::TimedMetadataSample& sample : track.samples) {
                sampleBytes += sample.bytes.size();
                (void)qt::decodeTimedMetadataGroup(sample.bytes);
            }
        // The samples read never hold more bytes than the file.
        if (sampleBytes > size) std::abort();
        (void)media::livePhotoIdentifier(info->items);
    }
    (void)media::movieContentIdentifier(movie);
    // An edit as the movie writer makes it: the video track's matrix, an item, a timed track.
    qt::MovieBoxEdits edits;
    edits.videoTransform = media::AffineTransform{0, 1, -1, 0, 16, 0};
    edits.items = {{"mdta", media::kContentIdentifierKey, "ABC", qt::kDataTypeNameUTF8}};
    edits.metadataTracks.push_back(qt::stillImageTimeTrack());
    (void)qt::applyMovieBoxEdits(movie, edits, nullptr);
    return 0;
}
