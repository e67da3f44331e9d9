#include "media/CameraVideoFrames.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "media/VideoSource.h"

namespace media {

namespace {
// One reader for each size asked for (frames and stills differ), made on first use.
struct VideoFrames {
    std::filesystem::path path;
    CameraVideoFailure failed;
    std::mutex mutex;
    std::map<std::pair<int, int>, std::unique_ptr<VideoSource>> readers;
    bool broken = false;  // the video could not be read through: no more frames

    // (A copy of the cause: it may be the error of a reader that goes here.)
    bool fail(std::string cause) {
        broken = true;
        readers.clear();
        if (failed) failed(cause);
        return false;
    }

    bool next(int width, int height, std::uint8_t* bgra) {
        std::lock_guard lock(mutex);
        if (broken) return false;
        auto& reader = readers[{width, height}];
        DecodedFrame frame;
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string error;
            if (!reader) reader = VideoSource::open(path, VideoSourceOptions{.width = width, .height = height}, &error);
            if (!reader) return fail(error);
            const VideoSource::Read read = reader->read(frame);
            if (read == VideoSource::Read::Frame) break;
            if (read == VideoSource::Read::Failed) return fail(reader->error());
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

platform::capture::FrameGenerator videoFileFrameGenerator(const std::filesystem::path& path, std::string* error,
                                                          CameraVideoFailure failed) {
    if (!VideoSource::open(path, error)) return nullptr;
    auto frames = std::make_shared<VideoFrames>();
    frames->path = path;
    frames->failed = std::move(failed);
    return [frames](std::int64_t, double, int width, int height, std::uint8_t* bgra) {
        return frames->next(width, height, bgra);
    };
}

}  // namespace media
