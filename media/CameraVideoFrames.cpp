#include "media/CameraVideoFrames.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "media/VideoAsset.h"

namespace media {

namespace {
// One reader for each size asked for (frames and stills differ), made on first use.
struct VideoFrames {
    std::filesystem::path path;
    std::mutex mutex;
    std::map<std::pair<int, int>, std::unique_ptr<VideoFrameReader>> readers;

    bool next(int width, int height, std::uint8_t* bgra) {
        std::lock_guard lock(mutex);
        auto& reader = readers[{width, height}];
        DecodedFrame frame;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!reader) reader = VideoFrameReader::open(path, width, height);
            if (!reader) return false;
            if (reader->next(frame)) break;
            reader.reset();  // at the end: the video starts over
            if (attempt == 1) return false;
        }
        if (frame.width != width || frame.height != height || frame.pixels.empty()) return false;
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < height; ++y)
            std::memcpy(bgra + row * y, frame.pixels.data() + frame.bytesPerRow * y, row);
        return true;
    }
};
}  // namespace

platform::capture::FrameGenerator videoFileFrameGenerator(const std::filesystem::path& path) {
    if (!VideoFrameReader::open(path)) return nullptr;
    auto frames = std::make_shared<VideoFrames>();
    frames->path = path;
    return [frames](std::int64_t, double, int width, int height, std::uint8_t* bgra) {
        return frames->next(width, height, bgra);
    };
}

}  // namespace media
