/*
 * Joins the coded video of several movies into one by copying compressed samples, with sound and
 * timed metadata laid between the frames. The inputs are checked first: each part must open, match
 * the first part's coding and bring times that strictly increase across part borders. One list of
 * times then covers the whole movie, and a running index into it gives each copied frame its time
 * and duration. Sound and metadata are each read one sample ahead, which settles the session start
 * and lets them be written in step with the video. Once the writer exists, a failure before finish
 * cancels it.
 */
#include "media/MovieJoin.h"

#include <algorithm>
#include <cstring>

#include "media/MediaInput.h"
#include "media/MovieFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace media {

namespace fs = std::filesystem;

namespace {

// Whether two parts' pictures can stand in one track: the same codec, size and coding settings
// (the parameter sets every frame refers to).
bool sameCoding(const AVCodecParameters& a, const AVCodecParameters& b) {
    // Sizes are compared before the bytes, so memcmp stays within both buffers; with no extradata
    // it is skipped, as the pointers may be null.
    return a.codec_id == b.codec_id && a.width == b.width && a.height == b.height && a.format == b.format &&
           a.extradata_size == b.extradata_size &&
           (a.extradata_size == 0 || std::memcmp(a.extradata, b.extradata, static_cast<std::size_t>(a.extradata_size)) == 0);
}

// The frames of one part, with the time and duration each has in the whole movie.
struct PartFrames {
    SoundStream stream;  // the part's video stream, as stored
    std::vector<MediaTime> times;
};

}  // namespace

bool joinMovies(const MovieJoin& join, const fs::path& destination, std::string* error) {
    auto refuse = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (join.parts.empty()) return refuse("no parts to join");
    std::vector<PartFrames> parts(join.parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i].stream.open(join.parts[i].movie, AVMEDIA_TYPE_VIDEO))
            return refuse("a part of the movie cannot be read: " + join.parts[i].movie.string());
        // Part 0 is opened in the first pass and compared with itself, so later passes can rely on
        // its format.
        if (!sameCoding(*parts[i].stream.format->parameters, *parts[0].stream.format->parameters))
            return refuse("the parts of the movie are coded differently: " + join.parts[i].movie.string());
        parts[i].times = join.parts[i].frameTimes;
    }
    // Every frame's time, in order, and from them each frame's duration: until the next frame,
    // the last as long as the one before it (one frame at the frame rate when alone), as the
    // writer that encodes frames gives them.
    std::vector<MediaTime> times;
    for (const PartFrames& part : parts) times.insert(times.end(), part.times.begin(), part.times.end());
    if (times.empty()) return refuse("no frames to join");
    // Equal times are refused too: the writer drops a frame that does not advance yet returns
    // true, so a duplicate would vanish unnoticed.
    for (std::size_t i = 1; i < times.size(); ++i)
        if (compareMediaTimes(times[i - 1], times[i]) >= 0) return refuse("the parts' frames are not in time order");
    const std::int32_t timescale = 600;
    auto ticks = [&](MediaTime t) {
        return av_rescale_q(t.value, AVRational{1, std::max(t.timescale, 1)}, AVRational{1, timescale});
    };
    auto durationAt = [&](std::size_t i) {
        // Frames at ticks 0, 40 and 100 last 40, 60 and 60; a lone frame at 15 per second lasts
        // 600 / 15 = 40. Subtracting rounded times, not rounding differences, keeps rounding
        // errors from adding up.
        const std::size_t n = times.size();
        if (n == 1) return MediaTime{timescale / std::max(join.frameRate, 1), timescale, true};
        const std::size_t a = i + 1 < n ? i : i - 1;
        return MediaTime{ticks(times[a + 1]) - ticks(times[a]), timescale, true};
    };

    SoundStream sound;
    // A sound source that does not open is no error here: the movie is then written without sound.
    const bool hasSound = join.soundSource && sound.open(*join.soundSource);
    MovieWriterSettings settings;
    const AVCodecParameters& coded = *parts[0].stream.format->parameters;
    settings = MovieWriterSettings::sized(std::max(coded.width, 1), std::max(coded.height, 1));
    settings.videoPassThrough = parts[0].stream.format;
    settings.frameRate = join.frameRate;
    settings.videoTimescale = timescale;
    settings.transform = join.transform;
    settings.items = join.items;
    if (hasSound) settings.audioPassThrough = sound.format;
    std::optional<qt::TimedMetadataTrack> metadata = join.metadataTrack;
    std::size_t nextMetadata = 0;
    // Only the timescale and keys are declared here; the samples are appended one by one during
    // the copy.
    if (metadata) settings.metadataTrack = qt::TimedMetadataTrack{metadata->timescale, metadata->keys, {}};
    std::string failure;
    std::unique_ptr<MovieFileWriter> writer = MovieFileWriter::create(destination, settings, &failure);
    if (!writer) return refuse(failure);

    auto nextMetadataSample = [&](CompressedSample& sample) {
        if (!metadata || nextMetadata >= metadata->samples.size()) return false;
        const qt::TimedMetadataSample& stored = metadata->samples[nextMetadata++];
        const std::int32_t scale = std::max(metadata->timescale, 1);
        sample.time = MediaTime{stored.time, scale, true};
        sample.duration = MediaTime{stored.duration, scale, true};
        sample.data = stored.bytes;
        sample.keyFrame = true;
        return true;
    };
    // Both first samples are needed before the session starts, since either may be earlier than
    // the first frame.
    std::optional<CompressedSample> pendingSound, pendingMetadata;
    CompressedSample first;
    if (hasSound && sound.next(first)) pendingSound = first;
    if (nextMetadataSample(first)) pendingMetadata = first;
    writer->startSession(movieSessionStart(times.front(), pendingSound, pendingMetadata));
    // The sound and metadata samples up to a frame's time follow it (none: all that are left).
    auto drain = [&](const MediaTime* until) {
        bool ok = true;
        // After a frame at 40/600 s, sound samples at 1024/44100 and 2048/44100 s are written,
        // while one at 3072/44100 s (about 0.0697) waits for a later frame.
        while (pendingSound && (until == nullptr || compareMediaTimes(pendingSound->time, *until) <= 0)) {
            // The append stands left of the && so that it still runs after an earlier failure,
            // which ok remembers.
            ok = writer->appendAudioSample(*pendingSound) && ok;
            CompressedSample next;
            if (sound.next(next)) pendingSound = std::move(next);
            else pendingSound.reset();
        }
        while (pendingMetadata && (until == nullptr || compareMediaTimes(pendingMetadata->time, *until) <= 0)) {
            ok = writer->appendMetadataSample(*pendingMetadata) && ok;
            CompressedSample next;
            if (nextMetadataSample(next)) pendingMetadata = std::move(next);
            else pendingMetadata.reset();
        }
        return ok;
    };
    std::size_t index = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        std::size_t read = 0;
        CompressedSample frame;
        while (parts[p].stream.next(frame)) {
            // Checked before times is indexed: a surplus frame would take the next part's time or,
            // in the last part, run past the end.
            if (read == parts[p].times.size()) {
                writer->cancel();
                return refuse("a part of the movie has more frames than it rendered: " + join.parts[p].movie.string());
            }
            frame.time = times[index];
            frame.duration = durationAt(index);
            if (!writer->appendVideoSample(frame) || !drain(&frame.time)) {
                // The reason is copied before cancel, so it does not depend on what cancel does to
                // the writer's state.
                const std::string why = writer->lastError();
                writer->cancel();
                return refuse(why.empty() ? "the movie could not be written" : why);
            }
            ++read;
            ++index;
        }
        // Exact counts keep index aligned: after parts of 3 and 2 frames, the third part starts at
        // times[5].
        if (read != parts[p].times.size()) {
            writer->cancel();
            return refuse("a part of the movie has fewer frames than it rendered: " + join.parts[p].movie.string());
        }
    }
    // Sound and metadata later than the last frame are still pending here and would otherwise be
    // lost.
    if (!drain(nullptr)) {
        const std::string why = writer->lastError();
        writer->cancel();
        return refuse(why.empty() ? "the movie could not be written" : why);
    }
    if (!writer->finish(&failure)) return refuse(failure);
    return true;
}

}  // namespace media
