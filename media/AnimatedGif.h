// Animated GIF: writing a looping GIF from a frame callback (each frame quantised to at most 256
// colours, without dithering), and decoding GIF bytes into an animated picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/Image.h"

namespace media {

// Renders the frame for a media time in seconds; null ends the GIF. The callback keeps the
// bitmap it returns alive as long as it likes (the writer holds its own reference meanwhile).
using GifFrameCallback = std::function<BitmapRef(double seconds)>;
using GifCompletion = std::function<void(ImageRef)>;

// Writes frameCount frames, one per time step (times i x step at timescale 600), as a GIF that
// loops endlessly with every delay the step in hundredths of a second. The file goes to a
// temporary name in the private folder and is renamed into place only when complete; its bytes
// are then decoded into the animated picture handed to the completion, with the bytes attached
// (`associatedGifData`), and the file is given back. A null frame or a failed write ends with a
// null completion and no file. With synchronous false the work runs on a thread of its own;
// the completion runs on that thread.
void gifFromImageBlock(GifFrameCallback frames, float timeIncrement, double frameCount,
                       GifCompletion completion, bool synchronous);
// The same, telling the completion why no GIF was made (empty when one was): the system's words
// for a failed write ("No space left on device"), a missing frame, a frame that cannot be quantised.
using GifResultCompletion = std::function<void(ImageRef, const std::string& error)>;
void gifFromImageBlock(GifFrameCallback frames, float timeIncrement, double frameCount,
                       GifResultCompletion completion, bool synchronous);

// (width, size height x width / size width).
Size gifSizeForWidth(double width, Size size);

// One GIF frame as written: pixels (any readable layout) and its delay in hundredths of a
// second, or no delay record at all.
struct GifFrame {
    BitmapRef bitmap;
    std::optional<int> delayHundredths;
};

// Encodes the frames (loop count 0 = endless) to GIF bytes at the path, written to a temporary
// name and renamed into place. False, and nothing at the path, on failure, with the cause in error.
bool writeGifFile(const std::filesystem::path& path, const std::vector<GifFrame>& frames, int loopCount = 0,
                  std::string* error = nullptr);

// A decoded GIF: the composed frames, each frame's delay in hundredths as the decoder reads it
// (0 when the frame has no delay record) and the loop count (-1 without a loop record).
struct DecodedGif {
    int width = 0;
    int height = 0;
    int loopCount = -1;
    std::vector<BitmapRef> frames;
    std::vector<int> delays;
    std::vector<bool> hasDelay;
};
// Null, with the reason in error when given, for bytes that are no GIF, exceed maxSide, end or
// break before the trailer, or need more memory than gifFrameBudget allows. With `framesWanted`
// only that many frames are composed (and the rest of the file is not read); 0 composes all.
std::optional<DecodedGif> decodeGif(const std::uint8_t* bytes, std::size_t size, int maxSide,
                                    std::string* error = nullptr, std::size_t framesWanted = 0);

// The bytes all composed frames of one GIF may take (each frame is the whole screen), and the
// most frames of any GIF and of its timeline at one rate.
std::size_t gifFrameBudget(int maxSide);
inline constexpr std::size_t kMaxGifFrames = 5000;
inline constexpr long kMaxGifTimeline = 100000;

// The animated picture of GIF bytes: per frame delay in hundredths (a missing or zero delay
// counts as 1), unit = greatest common divisor of the delays, each frame repeated delay / unit
// times, duration = sum / 100 seconds. Null when the bytes are no GIF, exceed maxSide, are
// damaged or exceed the budgets above.
ImageRef imageFromGif(const std::uint8_t* bytes, std::size_t size, int maxSide, std::string* error = nullptr);
ImageRef imageFromGif(const std::vector<std::uint8_t>& bytes);
// The first frame of GIF bytes as a still picture, composed alone (a thumbnail's picture).
ImageRef firstGifFrame(const std::uint8_t* bytes, std::size_t size, int maxSide, std::string* error = nullptr);
ImageRef imageFromGifUrl(const std::filesystem::path& path);

}  // namespace media
