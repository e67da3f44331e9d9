// The Live Photo pair reader: a still and a movie, each with its content identifier, belong
// together only when the two identifiers are the same. The input is the still's length (four
// bytes, most significant first), the still, then the movie.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/ScratchFolder.h"
#include "media/LivePhoto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFolder folder("live_photo");
    if (size < 4) return 0;
    const std::size_t claimed = (std::size_t(data[0]) << 24) | (std::size_t(data[1]) << 16) |
                                (std::size_t(data[2]) << 8) | std::size_t(data[3]);
    const std::size_t stillSize = std::min(claimed, size - 4);
    const std::filesystem::path still = folder.write("LivePhoto.jpg", data + 4, stillSize);
    const std::filesystem::path movie = folder.write("LivePhoto.mov", data + 4 + stillSize, size - 4 - stillSize);
    std::string error;
    const media::LivePhotoRef live = media::livePhotoWithPhotoUrl(still, movie, &error);
    if (live) {
        // A pair is made only of two files that carry the same identifier, and it names them.
        const std::optional<std::string> stillIdentifier = media::stillContentIdentifier(still);
        const std::optional<std::string> movieIdentifier = media::movieContentIdentifier(movie);
        if (!stillIdentifier || !movieIdentifier || *stillIdentifier != *movieIdentifier ||
            live->identifier() != *stillIdentifier || live->livePhotoResourcePhotoURL() != still ||
            live->livePhotoResourceVideoURL() != movie)
            std::abort();
    } else if (error.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}
