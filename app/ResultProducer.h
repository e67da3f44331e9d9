// Turning the boiling frames into what the user saves or shares: an animated GIF, a five-second
// movie, a Live Photo (a two-second movie with the still) or a still. Headless: the edit screen
// hands over the frames it shows and their rate; the producer keeps its own copies, so frames
// that change on screen meanwhile do not reach the result, and the frames and their count always
// travel together (the count is the number of frames held).
#pragma once

#include "media/Geometry.h"
#include "media/Image.h"
#include "media/Metadata.h"
#include "media/ShareController.h"

#include <QImage>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

// What is produced: 0 GIF, 1 movie of 5 s, 2 Live Photo, 3 still (the format chooser's kinds 0 to
// 2 are the first three).
enum class ShareType : int { Gif = 0, Movie = 1, LivePhoto = 2, Still = 3 };
// What a result of the type shares as.
media::SharedKind sharedKindOf(ShareType type);

// A copy of a line-boil sequence and its rate (frames per second).
class FrameSequence {
public:
    FrameSequence() = default;
    static FrameSequence copyOf(const std::vector<media::ImageRef>& frames, double frameRate);
    static FrameSequence copyOf(const QList<QImage>& frames, double frameRate);
    static FrameSequence copyOf(const std::vector<media::BitmapRef>& frames, double frameRate);

    const std::vector<media::ImageRef>& frames() const { return frames_; }
    std::size_t count() const { return frames_.size(); }
    double frameRate() const { return frameRate_; }
    // Two frames or more at a positive rate.
    bool animates() const;

private:
    std::vector<media::ImageRef> frames_;
    double frameRate_ = 0;
};

struct ProducerOptions {
    media::Size fullSize;                     // the full-size picture's size
    std::optional<media::Size> croppedSize;   // its cropped and rotated size, when cropped
    double saveSize = 1280;                   // GIF frames are resized unless this is 1280
    media::Metadata metadata;                 // the picture's metadata (a copy is filled and handed on)
};

struct ProducedResult {
    // The shared files themselves: the GIF's bytes, the movie's file, the Live Photo's pair, or the
    // still (with the first frame as the picture of a GIF or a movie). No picture on failure.
    media::SharedFiles files;
    std::shared_ptr<media::Metadata> metadata;
    std::string error;       // why nothing was made
    bool cancelled = false;  // stopped by the progress hook (then nothing is left on disk)
    bool ok() const { return files.picture != nullptr; }
};

class ResultProducer {
public:
    // Told the share done (0 to 1) as the result is made; answers false to stop.
    using Progress = std::function<bool(double)>;

    ResultProducer(FrameSequence frames, ProducerOptions options);

    // The picture's metadata filled with the dates, the software and the edit keyword.
    std::shared_ptr<media::Metadata> processedImageMetadata() const;

    // Produces the type on the calling thread (the writers block); safe on any thread, since the
    // producer reads only its own copies. The files written are the caller's to give back.
    ProducedResult produce(ShareType type, const Progress& progress = {}) const;

    ProducedResult gif(const Progress& progress = {}) const;
    // The size in pixels of the GIF `gif` writes: its first frame's, resized to the save size
    // unless that is 1280 (empty without frames).
    media::Size gifPixelSize() const;
    // The same for a first frame and a save size.
    static media::Size gifPixelSize(const media::Image& frame, double saveSize);
    // The movie carries our software entry and keywords, as every movie we keep does.
    ProducedResult movie(double seconds = 5, const Progress& progress = {}) const;
    ProducedResult livePhoto(const Progress& progress = {}) const;
    ProducedResult still() const;

    // The still of the first frame: brought up to the target (the cropped size when cropped, else
    // the full size) only when it is smaller on both sides, else as it is; no associated object.
    static media::ImageRef stillFromFrame(const media::Image& frame, media::Size target);

private:
    ProducedResult failure(std::string error) const;
    ProducedResult stopped() const;

    FrameSequence frames_;
    ProducerOptions options_;
};

}  // namespace app
