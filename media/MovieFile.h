// The movie format both movie writers produce and the writer underneath them: H.264 video in a
// QuickTime file, AAC or passed-through sound, QuickTime metadata items, timed-metadata tracks
// and the video track's matrix (the last three added by our box code after the muxer).
//
// A movie is written to a hidden temporary name beside its destination and renamed into place
// only when it is complete: a failed or cancelled movie leaves no file at all.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/MediaTime.h"
#include "media/Geometry.h"
#include "media/Metadata.h"
#include "media/QuickTimeBoxes.h"

struct AVCodecParameters;

namespace media {

// Average bit rate: trunc(w x fps x h x multiplier x 0.61728395061728 + 0.5), the pixel-rate
// product taken as a 32-bit integer.
std::int64_t movieAverageBitRate(int width, int height, int frameRate, double multiplier);
// The preferred output size turned to the source's orientation (kept when both are landscape
// or both portrait, exchanged otherwise, squares included); the source size when the
// preference is zero. Sides are truncated to integers.
std::pair<int, int> orientedOutputSize(int sourceWidth, int sourceHeight, double preferredWidth,
                                       double preferredHeight);
// A side rounded to a multiple of 16 (side / 16 in single precision, halves away from zero).
int roundedToMultipleOf16(double side);

// The codec parameters of a compressed stream copied from a source movie, so its samples can be
// stored unchanged.
struct PassThroughFormat {
    AVCodecParameters* parameters = nullptr;
    explicit PassThroughFormat(const AVCodecParameters* source);
    ~PassThroughFormat();
    PassThroughFormat(const PassThroughFormat&) = delete;
    PassThroughFormat& operator=(const PassThroughFormat&) = delete;
};

// One compressed sample of a source movie (sound), or one timed-metadata sample.
struct CompressedSample {
    MediaTime time;
    MediaTime duration{0, 600, true};
    std::vector<std::uint8_t> data;
    bool keyFrame = true;
};

// Sound as the microphone delivers it: interleaved 32-bit float samples.
struct AudioSampleBuffer {
    MediaTime time;
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples;
};

struct MovieWriterSettings {
    // Settings for a movie of the size made from frames of the source size.
    static MovieWriterSettings sized(int width, int height, int sourceWidth, int sourceHeight) {
        MovieWriterSettings s;
        s.width = width;
        s.height = height;
        s.sourceWidth = sourceWidth;
        s.sourceHeight = sourceHeight;
        return s;
    }
    static MovieWriterSettings sized(int width, int height) { return sized(width, height, width, height); }
    int width = 0;  // the movie's size (an odd side is encoded one pixel larger)
    int height = 0;
    int sourceWidth = 0;  // the frames' size (B, G, R, A rows)
    int sourceHeight = 0;
    // Compression properties (bit rate and key-frame interval) only for a frame rate other than
    // -1 and a multiplier above 0; the encoder's defaults otherwise.
    int frameRate = -1;
    double bitRateMultiplier = 0;
    bool realTime = false;
    std::int32_t videoTimescale = 600;
    bool exactTrackTimescale = false;  // the video track keeps exactly videoTimescale
    std::optional<AffineTransform> transform;
    // The video copied as it is coded (appendVideoSample) instead of encoded from frames: the
    // H.264 of movies made with these settings, joined into one.
    std::shared_ptr<const PassThroughFormat> videoPassThrough;
    bool aacAudio = false;  // AAC mono 44,100 Hz 128 kbit/s from AudioSampleBuffers
    std::shared_ptr<const PassThroughFormat> audioPassThrough;
    // A timed-metadata track (its keys and timescale; samples are appended).
    std::optional<qt::TimedMetadataTrack> metadataTrack;
    std::vector<MovieMetadataItem> items;
    // When the movie was made (its movie, track and media headers' creation and modification
    // times); the moment the writer is made when not given.
    std::optional<std::chrono::system_clock::time_point> creationTime;
};

class MovieFileWriter {
public:
    // Opens the encoders and the temporary file beside the destination; null with an error text
    // when a part is missing or the folder cannot be written.
    static std::unique_ptr<MovieFileWriter> create(const std::filesystem::path& destination,
                                                   const MovieWriterSettings& settings, std::string* error);
    ~MovieFileWriter();
    MovieFileWriter(const MovieFileWriter&) = delete;
    MovieFileWriter& operator=(const MovieFileWriter&) = delete;

    // The movie's time zero; without it the first appended sample's time is.
    void startSession(MediaTime time);
    bool sessionStarted() const;
    // Appends one frame of source-size B, G, R, A rows at the time; a frame whose time does not
    // advance is dropped (true). False on an encoder or write error.
    bool appendVideoFrame(const std::uint8_t* bgra, std::size_t bytesPerRow, MediaTime time);
    // Appends one coded frame of a movie written with these settings (videoPassThrough): at the
    // time, lasting its duration; a frame whose time does not advance is dropped (true).
    bool appendVideoSample(const CompressedSample& sample);
    bool appendAudio(const AudioSampleBuffer& buffer);
    bool appendAudioSample(const CompressedSample& sample);
    bool appendMetadataSample(const CompressedSample& sample);
    // Completes the file and moves it to the destination; false (and no file) on any failure,
    // including a movie without frames.
    bool finish(std::string* error);
    // Throws the unfinished movie away.
    void cancel();

    int videoFramesWritten() const;
    // Why an append failed (empty while none did).
    const std::string& lastError() const;
    const std::filesystem::path& destination() const;

private:
    struct State;
    explicit MovieFileWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The encoders the movie code needs ("libx264", "aac") that the installed libavcodec lacks.
std::vector<std::string> missingMovieEncoders();

// The media libraries report through our results, not on the console (called before their use).
void quietMediaLibraries();

// The time as the muxer's creation-time text (UTC, "2026-05-01T09:30:00.000000Z").
std::string movieCreationTimeText(std::chrono::system_clock::time_point time);

// Where a movie starts: at its first frame, or at the first sound or metadata sample when that
// comes earlier (a track that is absent or gave nothing does not pull the start back to zero).
MediaTime movieSessionStart(MediaTime firstFrame, const std::optional<CompressedSample>& firstSound,
                            const std::optional<CompressedSample>& firstMetadata);

// Compares two media times (value / timescale) exactly.
int compareMediaTimes(MediaTime a, MediaTime b);
double mediaTimeSeconds(MediaTime t);

}  // namespace media
