/*
 * Encodes bitmaps into GIF files and decodes GIF bytes into composed pictures and animated images.
 * When writing, a frame is cut to the screen size, reduced to a palette of its own and passed
 * through giflib into a hidden temporary file that takes the target's name at commit. When
 * reading, giflib pulls from a byte range in memory, frames are drawn in turn on one canvas, and a
 * copy of that canvas is kept for each. The callback-driven path joins both halves: it encodes to
 * a temporary file, reads it back and decodes the result. Failures are passed on as text, and the
 * decoder checks the screen size and frame budget before it takes picture memory.
 */
#include "media/AnimatedGif.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <thread>

#include <gif_lib.h>
#include <libimagequant.h>

#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "platform/process/Starts.h"
#include "platform/process/ThreadBudget.h"

namespace media {

namespace {

// ---- writing ----

struct QuantisedFrame {
    int width = 0;
    int height = 0;
    std::vector<GifColorType> palette;
    std::vector<GifByteType> indices;
    // NO_TRANSPARENT_COLOR means the frame is opaque; addFrame picks the disposal mode by this and
    // may then leave out the control block.
    int transparentIndex = NO_TRANSPARENT_COLOR;
};

// Crops rather than scales: a bitmap larger than the limits keeps its top left part, a smaller one
// keeps its own size. Source rows are stepped by the bitmap's full width and packed at the cropped
// width w, so the indices come out without gaps between rows. On false, `out` may be partly
// filled.
bool quantise(const Bitmap& bitmap, int maxWidth, int maxHeight, QuantisedFrame& out) {
    std::vector<std::uint8_t> bgra = convertedPixels(bitmap);
    if (bgra.empty()) return false;
    int w = std::min(bitmap.width, maxWidth);
    int h = std::min(bitmap.height, maxHeight);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        unpremultiplyBGRAToRGBA(bgra.data() + static_cast<std::size_t>(y) * bitmap.width * 4,
                                rgba.data() + static_cast<std::size_t>(y) * w * 4,
                                static_cast<std::size_t>(w));
    // The quantiser's threads (OpenMP's) are sized before it starts them: its runtime ends the
    // process where a start fails.
    platform::process::boundOpenMPTeam();
    liq_attr* attr = liq_attr_create();
    if (!attr) return false;
    // 256 is the most a GIF colour table can hold, and it keeps the indices within one byte.
    liq_set_max_colors(attr, 256);
    // The image refers to the rgba buffer without copying it, so that buffer has to outlive
    // liq_image_destroy below.
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), w, h, 0);
    liq_result* result = nullptr;
    bool ok = image && liq_image_quantize(image, attr, &result) == LIQ_OK && result;
    if (ok) {
        liq_set_dithering_level(result, 0.0f);
        out.indices.resize(static_cast<std::size_t>(w) * h);
        ok = liq_write_remapped_image(result, image, out.indices.data(), out.indices.size()) == LIQ_OK;
    }
    if (ok) {
        // The palette belongs to the result, so its entries are copied out before the result is
        // destroyed.
        const liq_palette* palette = liq_get_palette(result);
        out.width = w;
        out.height = h;
        out.palette.clear();
        std::vector<bool> clear(palette->count, false);
        for (unsigned i = 0; i < palette->count; ++i) {
            const liq_color& c = palette->entries[i];
            out.palette.push_back({c.r, c.g, c.b});
            // GIF pixels are either opaque or see-through, so alpha is split at the middle: 127
            // becomes transparent, 128 stays opaque. Several palette entries can fall below the
            // split; the first becomes the frame's transparent index and the others are folded
            // into it.
            if (c.a < 128) {
                clear[i] = true;
                if (out.transparentIndex == NO_TRANSPARENT_COLOR) out.transparentIndex = static_cast<int>(i);
            }
        }
        // A GIF frame has one transparent entry: every see-through pixel uses it.
        if (out.transparentIndex != NO_TRANSPARENT_COLOR) {
            for (auto& index : out.indices)
                if (clear[index]) index = static_cast<GifByteType>(out.transparentIndex);
        }
    }
    if (result) liq_result_destroy(result);
    if (image) liq_image_destroy(image);
    liq_attr_destroy(attr);
    return ok;
}

// giflib's text for an error code; it has none for some codes.
std::string gifErrorText(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "unreadable data";
}

// Streams frames into a GIF file under a temporary name; `commit` renames it into place. The
// bytes go through our own output function, so a failed write keeps its cause.
class GifFileWriter {
public:
    // After a successful commit there is nothing left to undo, since commit resets gif_, fd_ and
    // temp_; on other ways out this removes the temporary file.
    ~GifFileWriter() { abandon(); }

    bool open(const std::filesystem::path& path, int width, int height, int loopCount) {
        target_ = path;
        // The temporary file sits beside the target so that the rename stays within one file
        // system. For "cat.gif" the pattern is ".cat.gif.XXXXXX", whose last six characters
        // mkstemp replaces in the buffer.
        std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        fd_ = mkstemp(buffer.data());
        if (fd_ < 0) return failed(std::strerror(errno));
        temp_ = buffer.data();
        // mkstemp makes the file 0600; a GIF we write gets the mode of every file we write.
        if (::fchmod(fd_, static_cast<mode_t>(newFileMode())) != 0) {
            failed(std::strerror(errno));
            abandon();
            return false;
        }
        int error = 0;
        // giflib keeps `this` as its UserData and output() casts it back, so the writer has to
        // stay at one address while the GIF is open.
        gif_ = EGifOpen(this, &GifFileWriter::output, &error);
        if (!gif_) {
            failedGif(error);
            abandon();
            return false;
        }
        width_ = width;
        height_ = height;
        // Control and application extensions belong to GIF89a, so the version is set before the
        // header goes out with the screen descriptor.
        EGifSetGifVersion(gif_, true);
        // There is no global colour table (the null argument): addFrame gives each frame a local
        // one.
        if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) != GIF_OK) return failedGif(gif_->Error);
        // A negative count leaves the loop extension out, and 0 means repeat without end. The
        // count is stored low byte first after the sub-block number 1: 300 becomes 0x2C, 0x01.
        // Bits above the lowest 16 are dropped.
        if (loopCount >= 0) {
            GifByteType loop[3] = {1, static_cast<GifByteType>(loopCount & 0xFF),
                                   static_cast<GifByteType>((loopCount >> 8) & 0xFF)};
            if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
                EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
                EGifPutExtensionBlock(gif_, 3, loop) != GIF_OK || EGifPutExtensionTrailer(gif_) != GIF_OK)
                return failedGif(gif_->Error);
        }
        return true;
    }

    // Call between open and commit. A frame smaller than the screen is placed at the top left
    // corner. After a false return the file is incomplete and should be abandoned.
    bool addFrame(const Bitmap& bitmap, std::optional<int> delayHundredths) {
        if (!gif_) return failed("the GIF is not open");
        QuantisedFrame frame;
        if (!quantise(bitmap, width_, height_, frame))
            return failed("a frame could not be reduced to 256 colours");
        // An opaque frame without a delay needs no control block, and the decoder then reports it
        // as having no delay.
        if (delayHundredths || frame.transparentIndex != NO_TRANSPARENT_COLOR) {
            GraphicsControlBlock gcb;
            // A frame with see-through pixels is cleared after it is shown; otherwise the next
            // frame's transparent parts would let it show through.
            gcb.DisposalMode =
                frame.transparentIndex != NO_TRANSPARENT_COLOR ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
            gcb.UserInputFlag = false;
            gcb.DelayTime = std::clamp(delayHundredths.value_or(0), 0, 65535);
            gcb.TransparentColor = frame.transparentIndex;
            GifByteType extension[4];
            EGifGCBToExtension(&gcb, extension);
            if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK)
                return failedGif(gif_->Error);
        }
        // GIF colour tables have a power of two of entries, at least 2: a palette of 5 colours
        // grows to 8, the extra ones black. No index points at the padding, as indices come from
        // the palette before it was enlarged.
        int entries = 2;
        while (entries < static_cast<int>(frame.palette.size())) entries *= 2;
        frame.palette.resize(static_cast<std::size_t>(entries), GifColorType{0, 0, 0});
        ColorMapObject* map = GifMakeMapObject(entries, frame.palette.data());
        if (!map) return failed("not enough memory for a frame's colours");
        // The whole frame goes out as a single line, which works because the indices are packed.
        // giflib copies the colour map in EGifPutImageDesc, so ours can be freed right after.
        bool ok = EGifPutImageDesc(gif_, 0, 0, frame.width, frame.height, false, map) == GIF_OK &&
                  EGifPutLine(gif_, frame.indices.data(), frame.width * frame.height) == GIF_OK;
        GifFreeMapObject(map);
        return ok || failedGif(gif_->Error);
    }

    // The order matters: closing the GIF emits the last bytes into pending_, flush writes them
    // while fd_ is still open, then the descriptor is closed, and only a file that passed all this
    // is moved to the target. On failure the temporary file is removed and error() holds the
    // cause.
    bool commit() {
        if (!gif_) return failed("the GIF is not open");
        int error = 0;
        bool ok = EGifCloseFile(gif_, &error) == GIF_OK || failedGif(error);
        // Dropped whatever the close returned, so that abandon does not close the same GIF a
        // second time.
        gif_ = nullptr;
        // giflib does not check the write of the trailer: a write that failed at any time fails the file.
        if (ok && (!flush() || writeError_ != 0)) ok = failedGif(E_GIF_ERR_WRITE_FAILED);
        // close can report a write error the system had held back, so its result counts as well.
        if (::close(fd_) != 0 && ok) ok = failed(std::strerror(errno));
        fd_ = -1;
        std::string reason;
        if (ok && !commitFile(temp_, target_, &reason)) ok = failed(reason);
        if (!ok) abandon();
        // After the rename the temporary name is no longer ours; clearing it keeps the destructor
        // from unlinking that path.
        temp_.clear();
        return ok;
    }

    // Closes and removes the unfinished file.
    void abandon() {
        if (gif_) {
            int error = 0;
            // Closing may still push bytes through output(), which can call flush(), so the
            // descriptor is closed and the pending bytes are dropped after this step, not before.
            EGifCloseFile(gif_, &error);
            gif_ = nullptr;
        }
        pending_.clear();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
    }

    // Why the last step failed (the first cause met).
    const std::string& error() const { return error_; }

private:
    // giflib hands its bytes over in blocks of 256 or less: they are gathered and written in 64 KiB.
    static int output(GifFileType* gif, const GifByteType* bytes, int length) {
        // giflib takes a return value other than `length` as a failed write. Since blocks are at
        // most 256 bytes, the buffer reaches at most 65,535 + 256 = 65,791 bytes before it is
        // flushed.
        auto* self = static_cast<GifFileWriter*>(gif->UserData);
        if (length <= 0) return 0;
        self->pending_.insert(self->pending_.end(), bytes, bytes + length);
        if (self->pending_.size() >= kWriteChunk && !self->flush()) return 0;
        return length;
    }
    // Writes out all pending bytes, continuing after short writes and interrupted calls. The
    // buffer is emptied on failure too, so a later flush finds nothing to do and returns true;
    // this is why commit also looks at writeError_.
    bool flush() {
        std::size_t done = 0;
        while (done < pending_.size()) {
            const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write of zero bytes sets no errno; it is treated as an I/O error so that the
                // loop cannot spin.
                writeError_ = n < 0 ? errno : EIO;
                pending_.clear();
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        pending_.clear();
        return true;
    }
    bool failed(const std::string& reason) {
        // Later failures are often consequences of the first, so the first text is kept. The
        // constant false lets callers return the call directly.
        if (error_.empty()) error_ = reason;
        return false;
    }
    // A giflib failure: the write's own cause when a write failed, else giflib's words.
    bool failedGif(int code) {
        return failed(writeError_ != 0 ? std::strerror(writeError_) : gifErrorText(code));
    }

    static constexpr std::size_t kWriteChunk = std::size_t(64) << 10;
    GifFileType* gif_ = nullptr;
    int fd_ = -1;
    std::vector<GifByteType> pending_;
    // The errno of a failed write. It is not reset once set, so a failure in mid-file still fails
    // the commit.
    int writeError_ = 0;
    std::string error_;
    std::filesystem::path target_;
    std::string temp_;
    int width_ = 0;
    int height_ = 0;
};

// ---- reading ----

struct MemoryReader {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t position;
};

// Returns fewer bytes than asked near the end of the data and 0 at the end, which giflib turns
// into a read error. position does not pass size, so the subtraction cannot wrap.
int readFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    if (length <= 0) return 0;
    std::size_t n = std::min(static_cast<std::size_t>(length), r->size - r->position);
    std::memcpy(buffer, r->bytes + r->position, n);
    r->position += n;
    return static_cast<int>(n);
}

// Draws one frame's indices over the canvas. Pixels outside the canvas are skipped, so a frame may
// reach over the screen's edges; transparent indices and those beyond the colour table leave what
// was there. Pass NO_TRANSPARENT_COLOR for an opaque frame: it is -1, which no byte index equals.
void writeFrame(std::shared_ptr<Bitmap>& canvas, const GifFileType* gif,
                const std::vector<GifByteType>& indices, int left, int top, int width, int height,
                int transparent) {
    // The frame's own colour table goes before the screen's; with neither, the canvas stays
    // unchanged.
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    if (!map) return;
    for (int y = 0; y < height; ++y) {
        int cy = top + y;
        if (cy < 0 || cy >= canvas->height) continue;
        std::uint8_t* row = canvas->row(cy);
        for (int x = 0; x < width; ++x) {
            int cx = left + x;
            if (cx < 0 || cx >= canvas->width) continue;
            int index = indices[static_cast<std::size_t>(y) * width + x];
            if (index == transparent || index >= map->ColorCount) continue;
            const GifColorType& c = map->Colors[index];
            row[cx * 4 + 0] = c.Blue;
            row[cx * 4 + 1] = c.Green;
            row[cx * 4 + 2] = c.Red;
            row[cx * 4 + 3] = 255;
        }
    }
}

// A GIF opened for reading over bytes in memory (null `gif`, with giflib's code, when it cannot
// be), closed when this goes.
struct OpenedGif {
    // giflib holds the address of this member, which is why copying is deleted. It is filled
    // before DGifOpen runs, because opening already reads the header.
    MemoryReader reader;
    GifFileType* gif = nullptr;
    int openError = 0;
    OpenedGif(const std::uint8_t* bytes, std::size_t size) : reader{bytes, size, 0} {
        gif = DGifOpen(&reader, readFromMemory, &openError);
    }
    ~OpenedGif() {
        int e = 0;
        if (gif) DGifCloseFile(gif, &e);
    }
    OpenedGif(const OpenedGif&) = delete;
    OpenedGif& operator=(const OpenedGif&) = delete;
};

// The number of frames of a GIF, read without decoding any (their compressed data is skipped),
// counting no further than `most`; where the bytes break off, the frames before the break.
std::size_t countGifFrames(const std::uint8_t* bytes, std::size_t size, std::size_t most) {
    const OpenedGif opened(bytes, size);
    GifFileType* gif = opened.gif;
    if (!gif) return 0;
    std::size_t frames = 0;
    while (frames < most) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK || type == TERMINATE_RECORD_TYPE) break;
        GifByteType* block = nullptr;
        if (type == EXTENSION_RECORD_TYPE) {
            int function = 0;
            if (DGifGetExtension(gif, &function, &block) != GIF_OK) break;
            // An extension's sub-blocks have to be read up to the null one, or the next record
            // type would be taken from the middle of its data.
            while (block)
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return frames;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
        // Counted once its descriptor is read, so a frame whose compressed data breaks off is
        // still included.
        ++frames;
        int codeSize = 0;
        // Fetches the compressed data as raw blocks, which moves past the frame without unpacking
        // its pixels.
        if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) break;
        while (block)
            if (DGifGetCodeNext(gif, &block) != GIF_OK) return frames;
    }
    return frames;
}

}  // namespace

// The first frame sets the screen size; larger later frames are cropped to it. On an early return
// the writer's destructor removes the temporary file, so the target path receives only a fully
// written GIF. `error` may be null and is set on failure only.
bool writeGifFile(const std::filesystem::path& path, const std::vector<GifFrame>& frames, int loopCount,
                  std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    if (frames.empty() || !frames.front().bitmap) return fail("there is no frame");
    GifFileWriter writer;
    if (!writer.open(path, frames.front().bitmap->width, frames.front().bitmap->height, loopCount))
        return fail(writer.error());
    for (const GifFrame& f : frames) {
        if (!f.bitmap) return fail("a frame is missing");
        if (!writer.addFrame(*f.bitmap, f.delayHundredths)) return fail(writer.error());
    }
    return writer.commit() || fail(writer.error());
}

// Adapts a completion that takes no error text: failures reach it as a null image.
void gifFromImageBlock(GifFrameCallback frames, float timeIncrement, double frameCount,
                       GifCompletion completion, bool synchronous) {
    gifFromImageBlock(
        std::move(frames), timeIncrement, frameCount,
        GifResultCompletion([completion = std::move(completion)](ImageRef image, const std::string&) {
            if (completion) completion(std::move(image));
        }),
        synchronous);
}

// Asks `frames` for a bitmap per time step and hands the finished image, or null with a reason, to
// `completion`. Both callbacks run on the thread doing the work: the caller's when synchronous or
// when no thread starts, otherwise a detached one. What they capture therefore has to stay valid
// until completion has run.
void gifFromImageBlock(GifFrameCallback frames, float timeIncrement, double frameCount,
                       GifResultCompletion completion, bool synchronous) {
    auto work = [frames = std::move(frames), timeIncrement, frameCount,
                 completion = std::move(completion)]() {
        auto finish = [&](ImageRef image, const std::string& error) {
            if (completion) completion(std::move(image), error);
        };
        std::string path = HMFileUtility::temporaryFilename("temp.gif");
        if (path.empty()) return finish(nullptr, "the temporary folder cannot be made");
        if (!frames) return finish(nullptr, "there is no frame");
        // Seconds become hundredths, clamped to the 16 bits a GIF delay has: 0.1 gives 10.
        // Clamping comes first so that lround gets a value it can represent.
        int delay = static_cast<int>(
            std::lround(std::clamp(static_cast<double>(timeIncrement) * 100.0, 0.0, 65535.0)));
        GifFileWriter writer;
        bool opened = false;
        // A fractional count is rounded up in effect: 2.5 asks for frames 0, 1 and 2. Zero or less
        // asks for none and ends in "there is no frame".
        for (double i = 0; i < frameCount; i += 1) {
            // Times are snapped to 1/600 second: with an increment of 0.033 the second frame's
            // 19.8 units become 20, so the callback gets 0.0333 rather than 0.033.
            double seconds = std::round(i * static_cast<double>(timeIncrement) * 600.0) / 600.0;
            BitmapRef bitmap = frames(seconds);
            if (!bitmap) {
                writer.abandon();
                HMFileUtility::markUniqueFilenameForDelete(path);
                return finish(nullptr, "a frame is missing");
            }
            // Opening waits for the first bitmap because its size becomes the screen's; loop count
            // 0 makes the GIF repeat without end.
            if (!opened) {
                opened = writer.open(path, bitmap->width, bitmap->height, 0);
                if (!opened) break;
            }
            if (!writer.addFrame(*bitmap, delay)) {
                // Sends a failed frame down the same path as a failed open, so that the commit
                // below is not tried.
                opened = false;
                break;
            }
        }
        // An empty writer error here means the loop body did not run, as failures in the writer
        // leave a text.
        if (!opened || !writer.commit()) {
            const std::string error =
                writer.error().empty() ? std::string("there is no frame") : writer.error();
            writer.abandon();
            HMFileUtility::markUniqueFilenameForDelete(path);
            return finish(nullptr, error);
        }
        std::string readError;
        // The image is built from the file just written, so it shows the reduced colours and
        // hundredth-second delays the GIF really has. The size limit given is 2 GiB.
        auto bytes = readFileChecked(
            path, 0, [](std::span<const std::uint8_t>) { return std::size_t(1) << 31; }, &readError);
        HMFileUtility::markUniqueFilenameForDelete(path);
        if (!bytes) return finish(nullptr, readError);
        auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
        std::string decodeError;
        ImageRef image =
            imageFromGif(shared->data(), shared->size(), maximumHighResolutionImageSize(), &decodeError);
        if (!image) return finish(nullptr, decodeError);
        // The image shares ownership of the encoded bytes, so they remain available with it
        // without a second encoding.
        image->setAssociatedGifData(shared);
        finish(image, {});
    };
    if (synchronous) {
        work();
        return;
    }
    // Where no thread starts the caller's thread decodes it, as a synchronous call would.
    auto task = std::make_shared<decltype(work)>(std::move(work));
    // The task is shared rather than moved into the thread, so it is still here to run if no
    // thread starts; a detached thread keeps it alive through its own copy of the pointer.
    if (std::thread thread = platform::startThread("a GIF decoder's thread", [task] { (*task)(); }); thread.joinable())
        thread.detach();
    else
        (*task)();
}

// Keeps the proportions: 640 by 480 at width 320 gives 320 by 240. A size of zero width has no
// proportions, so the height becomes 0 instead of dividing by zero.
Size gifSizeForWidth(double width, Size size) {
    if (size.width == 0) return {width, 0};
    return {width, size.height * width / size.width};
}

// Decodes to full-screen pictures with the frame delays and loop count. framesWanted 0 means all
// frames; otherwise decoding stops after that many, or at the trailer if there are fewer. Damage
// met on the way fails the whole call, and frames already decoded are not returned. Allocation may
// throw std::bad_alloc, which the callers here catch.
std::optional<DecodedGif> decodeGif(const std::uint8_t* bytes, std::size_t size, int maxSide,
                                    std::string* error, std::size_t framesWanted) {
    auto fail = [&](std::string message) -> std::optional<DecodedGif> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    // 6 bytes is the length of the signature, such as "GIF89a".
    if (!bytes || size < 6) return fail("too short to be a GIF");
    const OpenedGif opened(bytes, size);
    GifFileType* gif = opened.gif;
    if (!gif) return fail("damaged GIF: " + gifErrorText(opened.openError));
    auto damaged = [&]() { return fail("damaged GIF: " + gifErrorText(gif->Error)); };
    // The logical screen is checked before any pixel memory is taken.
    if (gif->SWidth <= 0 || gif->SHeight <= 0) return fail("damaged GIF: the screen has no pixel size");
    if (gif->SWidth > maxSide || gif->SHeight > maxSide) return fail(tooLargeToOpen(gif->SWidth, gif->SHeight));
    DecodedGif out;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    // Every composed frame is a picture of the whole screen: their number is held to the budget
    // before each one is taken (the canvas and a saved copy for "restore previous" count too).
    const std::size_t frameBytes = static_cast<std::size_t>(out.width) * out.height * 4;
    const std::size_t budget = gifFrameBudget(maxSide);
    // The limit includes two extra pictures, the canvas and the saved copy, so the usable number
    // is frameLimit - 2. Wanting 1 frame gives a limit of 3, if the budget holds that many; below
    // 3 not even one frame fits.
    const std::size_t frameLimit =
        std::min<std::size_t>(framesWanted > 0 ? framesWanted + 2 : kMaxGifFrames, budget / frameBytes);
    if (frameLimit < 3) return fail("the GIF's screen leaves no room for its frames within the memory limit");
    auto tooManyFrames = [&] {
        return fail("the GIF has more frames than the memory limit allows (" +
                    std::to_string(frameLimit - 2) + " at its size)");
    };
    // The frames are counted before the canvas is taken: a GIF whose frames cannot all be kept at
    // the size of its screen is refused before any picture memory is.
    if (framesWanted == 0 && countGifFrames(bytes, size, frameLimit - 1) > frameLimit - 2) return tooManyFrames();
    auto canvas = Bitmap::create(out.width, out.height);
    if (!canvas) return fail("not enough memory for the GIF");
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    // A control block applies to the next image alone, so this and gcb are reset after each frame.
    bool haveGcb = false;
    std::vector<GifByteType> indices;
    for (;;) {
        GifRecordType type;
        // A read error before the trailer is a file cut short or damaged, not its end.
        if (DGifGetRecordType(gif, &type) != GIF_OK) return damaged();
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &function, &block) != GIF_OK) return damaged();
            bool netscape = false;
            bool first = true;
            while (block) {
                // block[0] is the sub-block's length and its data starts at block[1], hence the
                // length checks before the bytes are read.
                if (function == GRAPHICS_EXT_FUNC_CODE && first && block[0] >= 4) {
                    haveGcb = DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK;
                } else if (function == APPLICATION_EXT_FUNC_CODE && first && block[0] == 11 &&
                           (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
                            std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0)) {
                    netscape = true;
                } else if (netscape && !first && block[0] >= 3 && block[1] == 1) {
                    // Low byte first: 0x2C, 0x01 gives 300.
                    out.loopCount = block[2] | (block[3] << 8);
                }
                first = false;
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return damaged();
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return fail("damaged GIF: unknown record");
        if (DGifGetImageDesc(gif) != GIF_OK) return damaged();
        const GifImageDesc& desc = gif->Image;
        // Each frame is checked against the limit too before its rows are read.
        if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > maxSide || desc.Height > maxSide)
            return fail("a frame of the GIF is larger than " + std::to_string(maxSide) + " pixels on a side");
        // Also guards calls with framesWanted set, for which no count was made beforehand.
        if (out.frames.size() + 1 > frameLimit - 2) return tooManyFrames();
        indices.assign(static_cast<std::size_t>(desc.Width) * desc.Height, 0);
        if (desc.Interlace) {
            // Interlaced rows arrive in four passes. For a height of 10: 0 and 8, then 4, then 2
            // and 6, then 1, 3, 5, 7 and 9. Each is stored at its final place, so drawing need not
            // know of the interlace.
            static constexpr int offsets[] = {0, 4, 2, 1};
            static constexpr int steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = offsets[pass]; y < desc.Height; y += steps[pass])
                    if (DGifGetLine(gif, indices.data() + static_cast<std::size_t>(y) * desc.Width,
                                    desc.Width) != GIF_OK)
                        return damaged();
        } else {
            for (int y = 0; y < desc.Height; ++y)
                if (DGifGetLine(gif, indices.data() + static_cast<std::size_t>(y) * desc.Width, desc.Width) !=
                    GIF_OK)
                    return damaged();
        }
        int transparent = haveGcb ? gcb.TransparentColor : NO_TRANSPARENT_COLOR;
        std::shared_ptr<Bitmap> before;
        int disposal = haveGcb ? gcb.DisposalMode : DISPOSAL_UNSPECIFIED;
        // The copy has to be taken before drawing, as it is what the canvas returns to afterwards.
        if (disposal == DISPOSE_PREVIOUS) before = std::make_shared<Bitmap>(*canvas);
        writeFrame(canvas, gif, indices, desc.Left, desc.Top, desc.Width, desc.Height, transparent);
        // A snapshot: the canvas goes on changing, so the kept frame needs pixels of its own. The
        // disposal below prepares the canvas for the next frame and must not show in this one.
        out.frames.push_back(std::make_shared<const Bitmap>(*canvas));
        out.delays.push_back(haveGcb ? gcb.DelayTime : 0);
        out.hasDelay.push_back(haveGcb);
        // Leaves before the rest is read, so damage after the wanted frame does not fail the call.
        if (framesWanted > 0 && out.frames.size() == framesWanted) break;
        if (disposal == DISPOSE_BACKGROUND) {
            // Clears the frame's area to transparent, not to the screen's background colour, and
            // clips it because the area may reach past the canvas.
            for (int y = std::max(0, desc.Top); y < std::min(canvas->height, desc.Top + desc.Height); ++y)
                for (int x = std::max(0, desc.Left); x < std::min(canvas->width, desc.Left + desc.Width); ++x)
                    std::memset(canvas->row(y) + x * 4, 0, 4);
        } else if (disposal == DISPOSE_PREVIOUS) {
            canvas = before;
        }
        haveGcb = false;
        gcb = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    if (out.frames.empty()) return fail("damaged GIF: no frames");
    return out;
}

// Turns varying delays into an animation at one steady rate by repeating frames. Returns null with
// a reason in `error`, which may be null.
ImageRef imageFromGif(const std::uint8_t* bytes, std::size_t size, int maxSide, std::string* error) {
    std::optional<DecodedGif> decoded;
    try {
        decoded = decodeGif(bytes, size, maxSide, error);
    } catch (const std::bad_alloc&) {
        if (error) *error = "not enough memory to decode the GIF";
        return nullptr;
    }
    if (!decoded) return nullptr;
    std::vector<int> delays;
    for (std::size_t i = 0; i < decoded->frames.size(); ++i) {
        // The delay in seconds times 100, rounded half to even; 1 when missing or not positive.
        double seconds = decoded->delays[i] / 100.0;
        int hundredths = seconds > 0 ? static_cast<int>(std::nearbyint(seconds * 100.0)) : 1;
        delays.push_back(std::max(hundredths, 1));
    }
    int unit = 0;
    long total = 0;
    for (int d : delays) {
        // gcd(0, d) is d, so the first delay starts the chain. Delays of 10, 20 and 30 give unit
        // 10 and total 60: the frames are repeated 1, 2 and 3 times, 6 slots over 0.6 seconds.
        // unit is at least 1 here, since there is at least one frame and no delay is below 1.
        unit = std::gcd(unit, d);
        total += d;
    }
    // Frames are repeated to play at one rate; delays without a useful common divisor (1 and
    // 65535 hundredths) would ask for millions of repeats.
    if (total / unit > kMaxGifTimeline) {
        if (error)
            *error = "the GIF's frame delays need more than " + std::to_string(kMaxGifTimeline) +
                     " frames at one rate";
        return nullptr;
    }
    std::vector<ImageRef> frames;
    frames.reserve(static_cast<std::size_t>(total / unit));
    for (std::size_t i = 0; i < decoded->frames.size(); ++i) {
        ImageRef frame = Image::create(decoded->frames[i]);
        // Repeats are references to one image, so a long delay costs pointers and not pixels.
        for (int k = 0; k < delays[i] / unit; ++k) frames.push_back(frame);
    }
    return Image::createAnimated(std::move(frames), static_cast<double>(total) / 100.0);
}

// Decodes a single frame, which keeps the memory need at three screens however many frames the GIF
// has. front() is valid because decodeGif fails when it finds no frame.
ImageRef firstGifFrame(const std::uint8_t* bytes, std::size_t size, int maxSide, std::string* error) {
    std::optional<DecodedGif> decoded;
    try {
        decoded = decodeGif(bytes, size, maxSide, error, 1);
    } catch (const std::bad_alloc&) {
        if (error) *error = "not enough memory to decode the GIF";
        return nullptr;
    }
    if (!decoded) return nullptr;
    return Image::create(decoded->frames.front());
}

ImageRef imageFromGif(const std::vector<std::uint8_t>& bytes) {
    return imageFromGif(bytes.data(), bytes.size(), maximumHighResolutionImageSize());
}

ImageRef imageFromGifUrl(const std::filesystem::path& path) {
    auto bytes = readFileChecked(path, 16, [](std::span<const std::uint8_t> header) {
        // The limit depends on the first bytes of the file and not on its name; other kinds of
        // file get a limit of 0.
        return imageFileKind(header) == ImageFileKind::GIF ? imageFileSizeLimit(header) : 0;
    });
    if (!bytes) return nullptr;
    return imageFromGif(*bytes);
}

// In bytes; decodeGif divides it by width * height * 4, so a screen of 100 by 100 uses 40,000 of
// it per picture.
std::size_t gifFrameBudget(int maxSide) {
    return 2 * decoderMemoryBudget(maxSide);
}

}  // namespace media
