/*
 * Collects a movie's stream facts once, when it is opened, and answers later size and orientation
 * questions from that stored copy. Metadata calls go back to the file by its path each time, and
 * the image metadata and live photo calls all build on the one list that metadata() returns. Only
 * the media subtypes change after opening, so the mutex guards them alone. The sound reader
 * forwards to a stream of its own, independent of any asset. The last two functions work purely on
 * decoded frames, wrapping one as a bitmap or turning it upright.
 */
#include "media/VideoAsset.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "media/MediaInput.h"
#include "media/Orientation.h"
#include "media/QuickTimeBoxes.h"

namespace media {

namespace fs = std::filesystem;

namespace {

// The common key-space items come back under the QuickTime keys they are stored as.
struct StoredCommonKey {
    const char* quickTime;
    const char* common;
};
constexpr StoredCommonKey kStoredCommonKeys[] = {
    {"com.apple.quicktime.software", "software"},
    {"com.apple.quicktime.keywords", "subject"},
};

}  // namespace

VideoAssetRef VideoAsset::open(const fs::path& path) {
    MediaInput input = openMediaInput(path);
    if (!input) return nullptr;
    auto asset = std::shared_ptr<VideoAsset>(new VideoAsset());
    asset->path_ = path;
    VideoAssetFacts& facts = asset->facts_;
    if (input->duration > 0) facts.duration = static_cast<double>(input->duration) / AV_TIME_BASE;
    const int v = firstMediaStream(input.get(), AVMEDIA_TYPE_VIDEO);
    const int a = firstMediaStream(input.get(), AVMEDIA_TYPE_AUDIO);
    facts.hasAudio = a >= 0;
    if (v >= 0) {
        const AVStream* s = input->streams[v];
        facts.hasVideo = true;
        facts.pixelWidth = s->codecpar->width;
        facts.pixelHeight = s->codecpar->height;
        facts.preferredTransform = streamTransform(s);
        // The average rate is preferred; the stream's base rate stands in when no average is
        // known. 30000/1001 gives about 29.97.
        const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) facts.frameRate = av_q2d(rate);
        facts.frameCount = s->nb_frames;
        // The longer of the container's and the track's duration wins: 10 s against 900900 ticks
        // of 1/90000 s gives 10.01 s.
        if (s->duration > 0) facts.duration = std::max(facts.duration, static_cast<double>(s->duration) * av_q2d(s->time_base));
    }
    return asset;
}

Size VideoAsset::pixelVideoDimensions() const {
    return {static_cast<double>(facts_.pixelWidth), static_cast<double>(facts_.pixelHeight)};
}

Size VideoAsset::normalizedVideoDimensions() const {
    if (!facts_.hasVideo) return {};
    const AffineTransform& t = facts_.preferredTransform;
    const double w = facts_.pixelWidth, h = facts_.pixelHeight;
    // The absolute values drop the sign a rotation brings: 1920x1080 under (0, 1, -1, 0) gives
    // |-1080| x |1920|, so 1080x1920.
    return {std::fabs(t.a * w + t.c * h), std::fabs(t.b * w + t.d * h)};
}

bool VideoAsset::isPortrait() const {
    if (!facts_.hasVideo) return false;
    const AffineTransform& t = facts_.preferredTransform;
    // The comparison is exact and takes just the two pure rotations; a mirrored quarter turn (b
    // and c of the same sign) is not portrait.
    return (t.a == 0 && t.b == 1 && t.c == -1 && t.d == 0) || (t.a == 0 && t.b == -1 && t.c == 1 && t.d == 0);
}

std::uint64_t VideoAsset::mediaSubtypes() const {
    std::lock_guard lock(mutex_);
    return subtypes_.value_or(0);
}
void VideoAsset::setMediaSubtypes(std::uint64_t bits) {
    std::lock_guard lock(mutex_);
    subtypes_ = bits;
}
AudioTimePitchAlgorithm VideoAsset::preferredAudioTimePitchAlgorithm() const {
    std::lock_guard lock(mutex_);
    // Subtypes never set and subtypes set to 0 differ here, though mediaSubtypes() returns 0 for
    // both: the first gives Varispeed, the second Spectral.
    if (!subtypes_ || (*subtypes_ & kMediaSubtypeHighFrameRate)) return AudioTimePitchAlgorithm::Varispeed;
    return AudioTimePitchAlgorithm::Spectral;
}

std::vector<MovieMetadataItem> VideoAsset::metadata() const {
    std::optional<qt::MovieBoxInfo> info = qt::readMovieBoxInfo(path_);
    if (!info) return {};
    std::vector<MovieMetadataItem> items = info->items;
    for (MovieMetadataItem& item : items)
        for (const StoredCommonKey& k : kStoredCommonKeys)
            if (item.key == k.quickTime) {
                item.keySpace = "comn";
                item.key = k.common;
            }
    return items;
}

std::shared_ptr<Metadata> VideoAsset::imageMetadata() const { return imageMetadataFromMovieItems(metadata()); }
// The media:: qualifier is needed: unqualified, the name would find this member instead of the
// free function.
std::optional<std::string> VideoAsset::livePhotoIdentifier() const { return media::livePhotoIdentifier(metadata()); }
std::vector<MovieMetadataItem> VideoAsset::metadataWithLivePhotoIdentifier(const std::string& identifier) const {
    return media::metadataWithLivePhotoIdentifier(metadata(), identifier);
}

// ---- Sound sample reader ----

struct SoundSampleReader::State : SoundStream {};

SoundSampleReader::SoundSampleReader(std::unique_ptr<State> s) : state_(std::move(s)) {}
// Defined here, where State is complete, because unique_ptr cannot delete an incomplete type.
SoundSampleReader::~SoundSampleReader() = default;
std::shared_ptr<const PassThroughFormat> SoundSampleReader::format() const { return state_->format; }

std::unique_ptr<SoundSampleReader> SoundSampleReader::open(const fs::path& path) {
    auto s = std::make_unique<State>();
    if (!s->open(path)) return nullptr;
    return std::unique_ptr<SoundSampleReader>(new SoundSampleReader(std::move(s)));
}

bool SoundSampleReader::next(CompressedSample& sample) { return state_->next(sample); }

BitmapRef bitmapFromFrame(const DecodedFrame& frame) {
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = frame.width;
    bitmap->height = frame.height;
    bitmap->bytesPerRow = frame.bytesPerRow;
    // Read as a little-endian 32-bit word, B, G, R, A bytes put the fourth byte on top, which is
    // the one skipped as alpha.
    bitmap->format = {8, 32, AlphaInfo::NoneSkipFirst, ByteOrder::Little32, false};
    bitmap->data = frame.pixels;
    return bitmap;
}

DecodedFrame applyQuarterTurn(const DecodedFrame& frame, const AffineTransform& transform) {
    std::int64_t code = 0;
    if (!HMImageOrientation::fromTransform(&transform, &code) || code == 0) return frame;
    // The translation is dropped, since the bounds' origin below places the picture. A 4x2 frame
    // under (0, 1, -1, 0) covers x from -2 to 0 and y from 0 to 4, giving a 2x4 result.
    const AffineTransform turn{transform.a, transform.b, transform.c, transform.d, 0, 0};
    const Rect bounds = turn.applyToRect({0, 0, static_cast<double>(frame.width), static_cast<double>(frame.height)});
    const AffineTransform inverse = turn.inverted();
    DecodedFrame out;
    out.time = frame.time;
    out.width = static_cast<int>(std::lround(bounds.width));
    out.height = static_cast<int>(std::lround(bounds.height));
    out.bytesPerRow = static_cast<std::size_t>(out.width) * 4;
    out.pixels.assign(out.bytesPerRow * static_cast<std::size_t>(out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Each output pixel looks up its source through the inverse, so no gaps appear.
            // Sampling at centres keeps floor off pixel edges: in the 4x2 example, output (0, 0)
            // is the point (-1.5, 0.5), which maps back to (0.5, 1.5), source pixel (0, 1).
            const Point p = inverse.apply({bounds.x + x + 0.5, bounds.y + y + 0.5});
            const int sx = std::clamp(static_cast<int>(std::floor(p.x)), 0, frame.width - 1);
            const int sy = std::clamp(static_cast<int>(std::floor(p.y)), 0, frame.height - 1);
            std::copy_n(frame.pixels.data() + static_cast<std::size_t>(sy) * frame.bytesPerRow + std::size_t(sx) * 4, 4,
                        out.pixels.data() + static_cast<std::size_t>(y) * out.bytesPerRow + std::size_t(x) * 4);
        }
    }
    return out;
}

}  // namespace media
