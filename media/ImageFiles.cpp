/*
 * Encodes pictures to JPEG, PNG and TIFF bytes or files and decodes those formats, plus GIF, back
 * into pictures. Saving goes from encode through a per-format encoder and embedMetadata to an
 * atomic write; an empty byte vector means failure at each stage. Loading goes from decodeFile to
 * decodeData, which picks a decoder by the leading bytes and then attaches metadata and
 * orientation. Decoders check the declared size and a memory budget derived from the longest side
 * allowed before they take large buffers. libjpeg and libpng report errors by long jumps, so what
 * must survive an error lives outside the decoding functions.
 */
#include "media/ImageFiles.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "media/VideoUtility.h"
#include "media/MetadataCodec.h"

namespace media {

namespace {

// One switch for the whole process, not per thread: destinationOptions sees it from whichever
// thread calls.
std::atomic<bool> sharingSwitch{false};

// Maps 0 ... 1 to libjpeg's percentage with rounding: 0.85 gives 85, and 0 gives 1, the lowest
// step used. NaN counts as full quality; it has to be caught before the cast, since converting it
// to an integer is undefined.
int qualityPercent(double quality) {
    float q = static_cast<float>(quality);
    if (!(q == q)) q = 1;
    q = std::clamp(q, 0.0f, 1.0f);
    return std::clamp(static_cast<int>(q * 100.0f + 0.5f), 1, 100);
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: the error handler receives a pointer to the manager and casts it
    // to the whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg expects this handler not to return, and its default one ends the process; the jump
// brings control back to encodeJpeg instead.
void jpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(error->jump, 1);
}

void jpegSilence(j_common_ptr, int) {}

// Expects rows packed at exactly width x 4 bytes, with no padding. On failure `out` is left
// untouched, because it is assigned only after the compressor has finished.
bool encodeJpeg(const std::vector<std::uint8_t>& bgra, int width, int height, int quality,
                std::vector<std::uint8_t>& out) {
    jpeg_compress_struct info;
    JpegError error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The error manager has to be in place before the compressor is created, as creation itself
    // can report an error.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegSilence;
    // An error in a libjpeg call below lands here with a nonzero value.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;  // premultiplied colour, i.e. the picture over black
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // next_scanline is advanced by jpeg_write_scanlines itself, so it serves as both the loop
    // counter and the index of the row to hand over.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(bgra.data() + static_cast<std::size_t>(info.next_scanline) * width * 4);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Flushes the last bytes and sets the final buffer address and size, so neither may be read
    // earlier. The buffer comes from the library's memory destination and is the caller's to free.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

// Runs a decode step whose own allocations may fail: a failed allocation is a failed decode (the
// caller then frees what the library holds), never an exception through the library's frames.
template <class Step>
bool guarded(std::string& message, Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        message = "not enough memory for the picture";
        return false;
    }
}

// libjpeg's warnings that mean the data is damaged: a picture decoded past one of them has grey
// or smeared parts and is refused rather than passed on as good.
bool isCorruptDataWarning(int code) {
    switch (code) {
        case JWRN_ARITH_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
            return true;
        default:
            return false;
    }
}

// What the decoder fills in, kept in memory reached through one pointer set before the
// error jump point, so that nothing it holds is lost when a decoding error jumps back.
struct JpegDecodeError {
    // First member for the same reason as in JpegError: the handler casts from the manager to the
    // struct around it.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    std::string* message;
};

struct JpegDecodeState {
    jpeg_decompress_struct info;
    JpegDecodeError error;
    std::shared_ptr<Bitmap> bitmap;
    std::vector<std::uint8_t> cmykRow;
    std::string message;
};

// Turns the library's error into text for the caller, then jumps back to decodeJpeg. The text must
// be formatted before the jump, because the decoder is destroyed right after it. Exceeding the
// memory limit gets its own wording, since the file may be perfectly intact.
void jpegDecodeErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegDecodeError*>(info->err);
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    const int code = info->err->msg_code;
    *error->message = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE
                          ? "the JPEG picture needs more memory to decode than the limit allows"
                          : std::string("damaged JPEG: ") + text;
    std::longjmp(error->jump, 1);
}

// Negative levels are warnings; the others are trace messages and are dropped. A warning about
// damaged data is raised to a full error and does not return, while harmless warnings let the
// decode go on.
void jpegDecodeMessage(j_common_ptr info, int level) {
    if (level < 0 && isCorruptDataWarning(info->err->msg_code)) jpegDecodeErrorExit(info);
}

// The bytes of the whole coefficient array that a progressive or multi-scan file is decoded
// through: every component's blocks of 64 two-byte coefficients.
std::uint64_t jpegCoefficientBytes(const jpeg_decompress_struct& info) {
    // A sequential file whose scan carries all components is decoded row by row and needs no such
    // array. For a progressive 4000 x 3000 file with chroma halved both ways, the sum below is
    // 24,000,000 bytes for the first component and 6,016,000 for each of the other two.
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components) return 0;
    std::uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        bytes += std::uint64_t(component.width_in_blocks) * component.height_in_blocks * DCTSIZE2 *
                 sizeof(JCOEF);
    }
    return bytes;
}

// `wanted` 0: the largest of the scales 1/1, 1/2, 1/4, 1/8 within maxSide; else the scale in
// eighths that jpegScaleEighths chooses for that longer side within maxSide.
bool runJpegDecode(JpegDecodeState* s, const std::uint8_t* bytes, std::size_t size, int maxSide, int wanted) {
    // An error jump leaves this function without running destructors, so locals stay plain values
    // and the bitmap and row buffer belong to the state. A false return means a refusal with the
    // message already set.
    jpeg_decompress_struct& info = s->info;
    jpeg_create_decompress(&info);
    // Every allocation of the library counts against the budget; one over it is an error.
    std::size_t budget = decoderMemoryBudget(maxSide);
    info.mem->max_memory_to_use = static_cast<long>(budget);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Reduce at decoding time until the picture fits the full-resolution limit.
    unsigned limit = static_cast<unsigned>(maxSide);
    unsigned numerator = 1;
    unsigned denominator = 1;
    if (wanted > 0) {
        const int eighths = jpegScaleEighths(static_cast<std::int64_t>(info.image_width),
                                             static_cast<std::int64_t>(info.image_height), wanted, maxSide);
        // Zero means that even one eighth of the size is over the bound.
        if (eighths == 0) {
            s->message = tooLargeToOpen(info.image_width, info.image_height);
            return false;
        }
        numerator = static_cast<unsigned>(eighths);
        denominator = 8;
        // The budget of a picture of the side decoded, not of the bound: set before the decode
        // allocates its large arrays (reading the header takes little).
        const auto scaled = [&](JDIMENSION side) {
            return (static_cast<std::uint64_t>(side) * numerator + 7) / 8;
        };
        budget = decoderMemoryBudget(
            static_cast<int>(std::max(scaled(info.image_width), scaled(info.image_height))));
        info.mem->max_memory_to_use = static_cast<long>(budget);
    } else {
        // Divides rounding up, as the decoder does. With a limit of 5500, 12000 x 8000 fails at
        // 1/1 (12000) and 1/2 (6000) and settles on 1/4 (3000 x 2000). A side of 45000 still has
        // 5625 at 1/8, so the denominator reaches 16 and the picture is refused.
        while (denominator <= 8 && ((info.image_width + denominator - 1) / denominator > limit ||
                                    (info.image_height + denominator - 1) / denominator > limit))
            denominator *= 2;
        if (denominator > 8) {
            s->message = tooLargeToOpen(info.image_width, info.image_height);
            return false;
        }
    }
    // Reduced decoding does not shrink the coefficients of a progressive file: they are all kept.
    if (jpegCoefficientBytes(info) > budget) {
        s->message = "the JPEG picture needs more memory to decode than the limit allows";
        return false;
    }
    // Scale and colour space can be set only between reading the header, which resets them to
    // defaults, and starting the decompression.
    info.scale_num = numerator;
    info.scale_denom = denominator;
    // libjpeg turns YCCK into CMYK but offers no conversion from CMYK to RGB, so these files are
    // read as CMYK and converted by hand below.
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&info);
    // Checks the size the library has really settled on, before memory is taken for it.
    if (info.output_width == 0 || info.output_height == 0 || info.output_width > limit ||
        info.output_height > limit) {
        s->message = "the JPEG picture has no size that fits the limit";
        return false;
    }
    s->bitmap = Bitmap::create(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    if (!s->bitmap) {
        s->message = "not enough memory for the picture";
        return false;
    }
    if (cmyk) s->cmykRow.resize(static_cast<std::size_t>(info.output_width) * 4);
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        std::uint8_t* dst = s->bitmap->row(static_cast<int>(info.output_scanline));
        // Both layouts have four bytes per pixel. Ordinary files decode straight into the bitmap;
        // CMYK rows go through the side buffer.
        JSAMPROW row = cmyk ? s->cmykRow.data() : dst;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            s->message = "damaged JPEG: the data ends early";
            return false;
        }
        if (cmyk) {
            // Adobe files store inverted CMYK; each channel times K gives the colour.
            for (unsigned x = 0; x < info.output_width; ++x) {
                // Bytes are C, M, Y, K, stored inverted, so C stands for red, M for green and Y
                // for blue; that is why blue takes index 2. A stored C of 200 with K of 128 gives
                // red 100.
                const std::uint8_t* c = s->cmykRow.data() + x * 4;
                dst[x * 4 + 0] = static_cast<std::uint8_t>(c[2] * c[3] / 255);
                dst[x * 4 + 1] = static_cast<std::uint8_t>(c[1] * c[3] / 255);
                dst[x * 4 + 2] = static_cast<std::uint8_t>(c[0] * c[3] / 255);
                dst[x * 4 + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

// Owns the state and the jump target for one decode. The jump is valid only while this function is
// active, which is why setjmp stands here and not in a helper that returns. `s` is set before it
// and not changed afterwards, so it can be relied on after a jump.
ImageRef decodeJpeg(const std::uint8_t* bytes, std::size_t size, int maxSide, int wanted,
                    std::string& error) {
    auto state = std::make_unique<JpegDecodeState>();
    JpegDecodeState* s = state.get();
    s->info.err = jpeg_std_error(&s->error.manager);
    s->error.manager.error_exit = jpegDecodeErrorExit;
    s->error.manager.emit_message = jpegDecodeMessage;
    s->error.message = &s->message;
    if (setjmp(s->error.jump) != 0) {
        jpeg_destroy_decompress(&s->info);
        error = s->message;
        return nullptr;
    }
    // The second way to fail: a refusal or a failed allocation returns normally instead of
    // jumping, and needs the same release of the decoder.
    if (!guarded(s->message, [&] { return runJpegDecode(s, bytes, size, maxSide, wanted); })) {
        jpeg_destroy_decompress(&s->info);
        error = s->message;
        return nullptr;
    }
    jpeg_destroy_decompress(&s->info);
    // The pixels were decoded into the state's bitmap, not into library memory, so they outlive
    // the decoder.
    return Image::create(s->bitmap);
}

// ---- PNG ----

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void pngFlush(png_structp) {}
void pngWarning(png_structp, png_const_charp) {}

// PNG stores straight colour, so the premultiplied pixels are divided by their alpha first. Opaque
// pictures are then packed to three bytes per pixel.
bool encodePng(const std::vector<std::uint8_t>& bgra, int width, int height, bool alpha,
               std::vector<std::uint8_t>& out) {
    std::vector<std::uint8_t> rgba(bgra.size());
    unpremultiplyBGRAToRGBA(bgra.data(), rgba.data(), bgra.size() / 4);
    if (!alpha) {
        std::size_t n = bgra.size() / 4;
        // Packs in place from front to back. The target never overtakes the source: pixel 2 reads
        // bytes 8 to 10 and writes 6 to 8, so no byte is overwritten before it is read.
        for (std::size_t i = 0; i < n; ++i) {
            rgba[i * 3 + 0] = rgba[i * 4 + 0];
            rgba[i * 3 + 1] = rgba[i * 4 + 1];
            rgba[i * 3 + 2] = rgba[i * 4 + 2];
        }
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    std::size_t stride = static_cast<std::size_t>(width) * (alpha ? 4 : 3);
    for (int y = 0; y < height; ++y) rows[y] = rgba.data() + y * stride;
    // Without a custom error handler libpng jumps to the buffer tested below. The pixel and row
    // vectors are made before that point, so they are released normally when the error path
    // returns.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    // Writes the whole file in one call with no transformation, so the rows must already have the
    // layout declared in the header.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct PngDecodeState {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    // Stays at or below `size`: pngReadFromMemory advances it only after checking the length.
    std::size_t position = 0;
    std::shared_ptr<Bitmap> bitmap;
    // The decoded pixels as PNG holds them, with colour not multiplied by alpha; decodePng writes
    // the premultiplied version into the bitmap.
    std::vector<std::uint8_t> straight;
    std::vector<png_bytep> rows;
    std::string message;
};

void pngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* s = static_cast<PngDecodeState*>(png_get_io_ptr(png));
    // Compares against what remains rather than adding to the position, so a huge length cannot
    // overflow. png_error does not return, so the copy runs only when enough bytes exist.
    if (length > s->size - s->position) png_error(png, "the data ends early");
    std::memcpy(out, s->bytes + s->position, length);
    s->position += length;
}

// libpng requires that this handler does not return. The message goes into the state first, where
// decodePng finds it after the jump.
void pngDecodeError(png_structp png, png_const_charp message) {
    auto* s = static_cast<PngDecodeState*>(png_get_error_ptr(png));
    s->message = std::string("damaged PNG: ") + message;
    png_longjmp(png, 1);
}

// Runs inside the error jump's scope: every local here may be lost when it jumps, so whatever
// must survive lives in the state.
bool runPngDecode(png_structp png, png_infop info, PngDecodeState* s, int maxSide) {
    png_set_read_fn(png, s, pngReadFromMemory);
    // The size the header declares, read before the library refuses it as invalid: a picture
    // too large is refused as such, not as damaged.
    if (s->size >= 24 && std::memcmp(s->bytes + 12, "IHDR", 4) == 0) {
        auto be32 = [&](std::size_t at) {
            return std::uint32_t(s->bytes[at]) << 24 | std::uint32_t(s->bytes[at + 1]) << 16 |
                   std::uint32_t(s->bytes[at + 2]) << 8 | std::uint32_t(s->bytes[at + 3]);
        };
        const std::uint32_t declaredWidth = be32(16), declaredHeight = be32(20);
        if (declaredWidth > static_cast<std::uint32_t>(maxSide) || declaredHeight > static_cast<std::uint32_t>(maxSide)) {
            s->message = tooLargeToOpen(declaredWidth, declaredHeight);
            return false;
        }
    }
    // The header's size is refused by the library itself beyond the limit, and no chunk may make
    // it take more than a few megabytes or keep more than a few hundred ancillary chunks.
    png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    png_set_chunk_cache_max(png, 256);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > static_cast<png_uint_32>(maxSide) ||
        height > static_cast<png_uint_32>(maxSide)) {
        s->message = tooLargeToOpen(width, height);
        return false;
    }
    // These steps bring every PNG colour type to 8-bit B, G, R, A: palettes, low-depth grey and
    // transparency entries are expanded, 16-bit samples reduced, grey spread to three channels,
    // and files without alpha given 255. They must be requested before png_read_update_info, which
    // computes the resulting row size.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row buffers below hold four bytes per pixel, so another row size would make the library
    // write past them or leave gaps.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        s->message = "damaged PNG: unexpected pixel layout";
        return false;
    }
    s->bitmap = Bitmap::create(static_cast<int>(width), static_cast<int>(height));
    if (!s->bitmap) {
        s->message = "not enough memory for the picture";
        return false;
    }
    s->straight.resize(s->bitmap->data.size());
    s->rows.resize(height);
    // Uses the bitmap's own stride, so that an offset means the same pixel in both buffers when
    // decodePng premultiplies.
    for (png_uint_32 y = 0; y < height; ++y) s->rows[y] = s->straight.data() + std::size_t(y) * s->bitmap->bytesPerRow;
    png_read_image(png, s->rows.data());
    // Reads on to the end chunk, so damage after the pixel data also fails the decode.
    png_read_end(png, nullptr);
    return true;
}

// Walks the chunks before the decoder sees them: a chunk that claims more bytes than the data
// holds is a file cut short or a lie, and libpng would take memory for the whole claim (a text
// chunk claiming 2 GB in a file of a few hundred bytes) before noticing.
bool pngChunksFit(const std::uint8_t* bytes, std::size_t size, std::string& error) {
    std::size_t position = 8;
    // 12 is what a chunk needs besides its data: length, type and checksum. The loop condition
    // keeps the subtraction below from wrapping. With 100 bytes and a chunk at 33, a claim of up
    // to 55 data bytes passes and 56 is refused. The walk starts at 8, after the signature.
    while (position + 12 <= size) {
        const std::uint32_t length = std::uint32_t(bytes[position]) << 24 | std::uint32_t(bytes[position + 1]) << 16 |
                                     std::uint32_t(bytes[position + 2]) << 8 | bytes[position + 3];
        if (length > size - position - 12) {
            error = "damaged PNG: a chunk runs past the end of the data";
            return false;
        }
        // Reaching the end chunk accepts the data; bytes after it are not examined.
        if (std::memcmp(bytes + position + 4, "IEND", 4) == 0) return true;
        position += 12 + std::size_t(length);
    }
    error = "damaged PNG: the data ends early";
    return false;
}

// Runs the chunk check, then libpng, then premultiplies. `png` and `info` get their values before
// setjmp and are not changed until released, so both error paths can use them.
ImageRef decodePng(const std::uint8_t* bytes, std::size_t size, int maxSide, std::string& error) {
    if (!pngChunksFit(bytes, size, error)) return nullptr;
    auto state = std::make_unique<PngDecodeState>();
    PngDecodeState* s = state.get();
    s->bytes = bytes;
    s->size = size;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, pngDecodeError, pngWarning);
    if (!png) {
        error = "not enough memory for the PNG decoder";
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "not enough memory for the PNG decoder";
        return nullptr;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = s->message;
        return nullptr;
    }
    if (!guarded(s->message, [&] { return runPngDecode(png, info, s, maxSide); })) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = s->message;
        return nullptr;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    // B, G, R, A straight -> premultiplied.
    const std::vector<std::uint8_t>& straight = s->straight;
    Bitmap& bitmap = *s->bitmap;
    // Adding 127 before dividing by 255 rounds to nearest: 200 at alpha 128 becomes 100. This
    // waits until the read structure is gone, since it needs only the state's buffers.
    for (std::size_t i = 0; i < straight.size(); i += 4) {
        int a = straight[i + 3];
        for (int c = 0; c < 3; ++c)
            bitmap.data[i + c] = static_cast<std::uint8_t>((straight[i + c] * a + 127) / 255);
        bitmap.data[i + 3] = static_cast<std::uint8_t>(a);
    }
    return Image::create(s->bitmap);
}

// ---- TIFF in memory ----

struct MemoryFile {
    std::vector<std::uint8_t> data;
    const std::uint8_t* readOnly = nullptr;
    std::size_t readOnlySize = 0;
    std::size_t position = 0;
    std::size_t size() const { return readOnly ? readOnlySize : data.size(); }
};

tmsize_t tiffRead(thandle_t h, void* buffer, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    if (n < 0 || f->position >= f->size()) return 0;
    // Near the end fewer bytes than asked for are delivered, and the count tells the library so.
    std::size_t count = std::min(static_cast<std::size_t>(n), f->size() - f->position);
    const std::uint8_t* src = f->readOnly ? f->readOnly : f->data.data();
    std::memcpy(buffer, src + f->position, count);
    f->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t tiffWrite(thandle_t h, void* buffer, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    if (f->readOnly || n < 0) return -1;
    std::size_t end = f->position + static_cast<std::size_t>(n);
    // Grows only when the write passes the end, because libtiff also seeks back to patch bytes
    // already written. Any gap left by a seek is filled with zeros.
    if (end > f->data.size()) f->data.resize(end);
    std::memcpy(f->data.data() + f->position, buffer, static_cast<std::size_t>(n));
    f->position = end;
    return n;
}

toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    std::uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size() : 0;
    // The offset is unsigned, so a step back arrives as a huge number and wraps to the right
    // place: position 100 with -20 gives 80. A target before the start wraps to a value above the
    // limit and is refused.
    std::uint64_t target = base + offset;
    if (target > (std::uint64_t(1) << 40)) return static_cast<toff_t>(-1);
    f->position = static_cast<std::size_t>(target);
    return target;
}

// Nothing to release, as the MemoryFile belongs to the function that opened the handle.
int tiffClose(thandle_t) {
    return 0;
}
toff_t tiffSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->size();
}
// Zero says that mapping is not available, which makes libtiff use the read callback.
int tiffMap(thandle_t, void**, toff_t*) {
    return 0;
}
void tiffUnmap(thandle_t, void*, toff_t) {}

void tiffQuietHandler(const char*, const char*, va_list) {}

// Installs the silent handlers once; the static initialiser makes this hold across threads. These
// handlers are global to libtiff, so they affect its other users in the process as well.
void quietTiff() {
    static const bool once = [] {
        TIFFSetWarningHandler(tiffQuietHandler);
        TIFFSetErrorHandler(tiffQuietHandler);
        return true;
    }();
    (void)once;
}

// Writes uncompressed strips of R, G, B with optional alpha. The tags must be set before the first
// row is written, and `file` must outlive the handle that writes into it.
bool encodeTiff(const std::vector<std::uint8_t>& bgra, int width, int height, bool alpha,
                std::vector<std::uint8_t>& out) {
    quietTiff();
    MemoryFile file;
    TIFF* tif = TIFFClientOpen("memory", "w", &file, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                               tiffMap, tiffUnmap);
    if (!tif) return false;
    int channels = alpha ? 4 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // The default strip size is computed from the width, depth and channel count, so those tags
    // have to be set first.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (alpha) {
        std::uint16_t extra = EXTRASAMPLE_ASSOCALPHA;  // the rows are premultiplied
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * channels);
    bool ok = true;
    for (int y = 0; ok && y < height; ++y) {
        const std::uint8_t* src = bgra.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            row[x * channels + 0] = src[x * 4 + 2];
            row[x * channels + 1] = src[x * 4 + 1];
            row[x * channels + 2] = src[x * 4 + 0];
            if (alpha) row[x * channels + 3] = src[x * 4 + 3];
        }
        ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    if (ok) ok = TIFFWriteDirectory(tif) == 1;
    // Closes on success and failure alike, and before the data is moved out, because the handle
    // still refers to the memory file until then.
    TIFFClose(tif);
    if (!ok) return false;
    out = std::move(file.data);
    return true;
}

// libtiff's messages of one decode, the first error kept for the caller.
int tiffDecodeError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* message = static_cast<std::string*>(user);
    // Later errors tend to follow from the first one, so only that is kept. Text beyond the buffer
    // is cut off.
    if (message->empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        *message = std::string("damaged TIFF: ") + text;
    }
    // A nonzero result tells libtiff that the message is dealt with, so the global handler is not
    // called as well.
    return 1;
}
int tiffDecodeWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Opens the bytes through MemoryFile, checks the header and strip size, then lets libtiff convert
// the picture to 32-bit pixels. `file` and `message` are declared before the closer, so they are
// still alive when it closes the handle on any return path.
ImageRef decodeTiff(const std::uint8_t* bytes, std::size_t size, int maxSide, std::string& error) {
    quietTiff();
    MemoryFile file;
    file.readOnly = bytes;
    file.readOnlySize = size;
    std::string message;
    // No single allocation of the library may pass the budget, whatever a tag claims.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        error = "not enough memory for the TIFF decoder";
        return nullptr;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(decoderMemoryBudget(maxSide)));
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffDecodeError, &message);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffDecodeWarning, nullptr);
    // The "m" turns off memory mapping, so access goes through the read callback and its bounds
    // check.
    TIFF* tif = TIFFClientOpenExt("memory", "rm", &file, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                  tiffMap, tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tif) {
        error = message.empty() ? "damaged TIFF: no readable header" : message;
        return nullptr;
    }
    struct Closer {
        TIFF* tif;
        ~Closer() { TIFFClose(tif); }
    } closer{tif};
    // The header's limits before any strip or tile is read.
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0) {
        error = "damaged TIFF: the header gives no pixel size";
        return nullptr;
    }
    if (width > static_cast<std::uint32_t>(maxSide) || height > static_cast<std::uint32_t>(maxSide)) {
        error = tooLargeToOpen(width, height);
        return nullptr;
    }
    const std::uint64_t stripBytes = TIFFIsTiled(tif) ? std::uint64_t(TIFFTileSize64(tif)) : TIFFStripSize64(tif);
    if (stripBytes == 0 || stripBytes > decoderMemoryBudget(maxSide)) {
        error = "damaged TIFF: strips or tiles of an impossible size";
        return nullptr;
    }
    auto bitmap = Bitmap::create(static_cast<int>(width), static_cast<int>(height));
    if (!bitmap) {
        error = "not enough memory for the picture";
        return nullptr;
    }
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
    // The rows are read in stored order: the orientation tag travels as metadata, as it does
    // for the other formats. A strip that cannot be read stops the decode (stop on error): a
    // picture with stale or empty rows is no picture.
    TIFFRGBAImage reader;
    char text[1024] = {};
    int ok = TIFFRGBAImageOK(tif, text) && TIFFRGBAImageBegin(&reader, tif, 1, text);
    if (!ok) {
        error = message.empty() ? std::string("unsupported TIFF: ") + text : message;
        return nullptr;
    }
    // With the stored and the requested orientation set to the same value, the reader neither
    // flips nor mirrors the rows.
    reader.req_orientation = ORIENTATION_TOPLEFT;
    reader.orientation = ORIENTATION_TOPLEFT;
    ok = TIFFRGBAImageGet(&reader, raster.data(), width, height);
    // Releases the reader before the result is judged, so both outcomes free its memory.
    TIFFRGBAImageEnd(&reader);
    // A recorded error fails the decode even when the reader reports success.
    if (!ok || !message.empty()) {
        error = message.empty() ? "damaged TIFF: the picture data cannot be read" : message;
        return nullptr;
    }
    // Walks the raster as one run of pixels, which relies on the bitmap's rows being exactly width
    // x 4 bytes, without padding.
    for (std::size_t i = 0; i < raster.size(); ++i) {
        std::uint32_t p = raster[i];  // premultiplied R, G, B, A in the low to high bytes
        bitmap->data[i * 4 + 0] = static_cast<std::uint8_t>(TIFFGetB(p));
        bitmap->data[i * 4 + 1] = static_cast<std::uint8_t>(TIFFGetG(p));
        bitmap->data[i * 4 + 2] = static_cast<std::uint8_t>(TIFFGetR(p));
        bitmap->data[i * 4 + 3] = static_cast<std::uint8_t>(TIFFGetA(p));
    }
    return Image::create(bitmap);
}

// ---- shared ----

std::vector<std::uint8_t> encode(const Image& image, ImageSaveType type, double quality,
                                 const Metadata* metadata) {
    const BitmapRef& bitmap = image.bitmap();
    if (!bitmap) return {};
    std::vector<std::uint8_t> bgra = convertedPixels(*bitmap);
    if (bgra.empty()) return {};
    // Decided by the bitmap's format, not by looking at pixels: a fully opaque picture in a format
    // with alpha is still saved with an alpha channel. JPEG ignores this.
    bool alpha = bitmap->format.hasAlpha();
    std::vector<std::uint8_t> out;
    bool ok = false;
    switch (type) {
        case ImageSaveType::JPEG:
            ok = encodeJpeg(bgra, bitmap->width, bitmap->height, qualityPercent(quality), out);
            break;
        case ImageSaveType::PNG:
            ok = encodePng(bgra, bitmap->width, bitmap->height, alpha, out);
            break;
        case ImageSaveType::TIFF:
            ok = encodeTiff(bgra, bitmap->width, bitmap->height, alpha, out);
            break;
    }
    if (!ok) return {};
    // Without metadata an empty set is still passed on, so each encoded picture takes the same
    // last step, and a failure there discards the bytes.
    Metadata empty;
    if (!embedMetadata(out, metadata ? *metadata : empty)) return {};
    return out;
}

const char* extensionFor(ImageSaveType type) {
    switch (type) {
        case ImageSaveType::JPEG:
            return ".jpg";
        case ImageSaveType::PNG:
            return ".png";
        case ImageSaveType::TIFF:
            return ".tiff";
    }
    // Reached only for a value outside the enumeration; both writeImage functions check for null
    // before building a path.
    return nullptr;
}

// Encodes completely before touching the disk, so a picture that cannot be encoded leaves an
// existing file at the path alone. JPEG uses the fixed save quality.
bool writeTyped(const Image& image, ImageSaveType type, const Metadata* metadata,
                const std::filesystem::path& path, std::string* error) {
    std::vector<std::uint8_t> bytes;
    switch (type) {
        case ImageSaveType::JPEG:
            bytes = jpegRepresentation(image, kJpegSaveQuality, metadata);
            break;
        case ImageSaveType::PNG:
            bytes = pngRepresentationWithMetadata(image, metadata);
            break;
        case ImageSaveType::TIFF:
            bytes = tiffRepresentation(image, 1, metadata);
            break;
    }
    if (bytes.empty()) {
        if (error) *error = "the picture could not be encoded";
        return false;
    }
    return writeFileAtomically(path, bytes, error);
}

}  // namespace

// Requests sharing optimisation only when the switch is on and the bitmap is in Display P3; other
// pictures get false even during sharing.
DestinationOptions destinationOptions(const Image& image, double quality) {
    DestinationOptions options;
    options.lossyCompressionQuality = quality;
    options.optimizeColorForSharing =
        sharingSwitch.load() && image.bitmap() && image.bitmap()->colorSpace == ColorSpace::DisplayP3;
    return options;
}

// The switch holds only while the callback runs, on this thread and before the function returns.
// Work that the callback defers finds it off again.
void optimizeImageDestinationForSharing(const std::function<void()>& callback, bool optimize) {
    sharingSwitch = optimize;
    if (callback) callback();
    sharingSwitch = false;
}

bool isOptimizingImageDestinationForSharing() {
    return sharingSwitch.load();
}

std::vector<std::uint8_t> jpegRepresentation(const Image& image, double quality, const Metadata* metadata) {
    return encode(image, ImageSaveType::JPEG, quality, metadata);
}

std::vector<std::uint8_t> pngRepresentationWithMetadata(const Image& image, const Metadata* metadata) {
    return encode(image, ImageSaveType::PNG, 1, metadata);
}

std::vector<std::uint8_t> tiffRepresentation(const Image& image, double quality, const Metadata* metadata) {
    return encode(image, ImageSaveType::TIFF, quality, metadata);
}

bool writeJpegRepresentation(const Image& image, double quality, const Metadata* metadata,
                             const std::filesystem::path& path, bool) {
    std::vector<std::uint8_t> bytes = jpegRepresentation(image, quality, metadata);
    // The test for empty bytes comes first, so a failed encode does not replace the file at the
    // path.
    return !bytes.empty() && writeFileAtomically(path, bytes);
}

bool writePngRepresentationWithMetadata(const Image& image, const Metadata* metadata,
                                        const std::filesystem::path& path, bool) {
    std::vector<std::uint8_t> bytes = pngRepresentationWithMetadata(image, metadata);
    return !bytes.empty() && writeFileAtomically(path, bytes);
}

bool writeTiffRepresentation(const Image& image, double quality, const Metadata* metadata,
                             const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes = tiffRepresentation(image, quality, metadata);
    return !bytes.empty() && writeFileAtomically(path, bytes);
}

std::optional<std::filesystem::path> writeImage(const Image& image, const std::filesystem::path& directory,
                                                const std::string& name, ImageSaveType type,
                                                const Metadata* metadata, bool, std::string* error) {
    const char* extension = extensionFor(type);
    if (!extension) {
        if (error) *error = "no file kind for the save type";
        return std::nullopt;
    }
    // The extension is appended to the name, not substituted: "a.b" saved as JPEG becomes
    // "a.b.jpg".
    std::filesystem::path path = directory / (name + extension);
    if (!writeTyped(image, type, metadata, path, error)) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> writeImage(const Image& image, const std::string& name,
                                                ImageSaveType type, const Metadata* metadata, bool,
                                                std::string* error) {
    const char* extension = extensionFor(type);
    if (!extension) {
        if (error) *error = "no file kind for the save type";
        return std::nullopt;
    }
    std::string path = HMFileUtility::temporaryFilename(name + extension);
    if (path.empty()) {
        if (error) *error = "the temporary folder cannot be made";
        return std::nullopt;
    }
    if (!writeTyped(image, type, metadata, path, error)) {
        // The caller gets no path on failure and could not tidy up itself, so the name is marked
        // for deletion here.
        HMFileUtility::markUniqueFilenameForDelete(path);
        return std::nullopt;
    }
    return std::filesystem::path(path);
}

void copyMetadataFromImageUrl(const std::filesystem::path&, const std::filesystem::path&) {}

// Worked out once per process: 5500 pixels a side with at least 4 GiB of physical memory,
// otherwise 4500. If the system does not report its memory, the total counts as 0 and the smaller
// limit applies.
int maximumHighResolutionImageSize() {
    static const int size = [] {
        long pages = sysconf(_SC_PHYS_PAGES);
        long pageSize = sysconf(_SC_PAGE_SIZE);
        double bytes = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 0;
        return bytes >= 4.0 * 1024 * 1024 * 1024 ? 5500 : 4500;
    }();
    return size;
}

// Room for two four-byte pictures of the given side, and at least 16 MiB so that small limits do
// not starve a decoder. Side 5500 gives 242,000,000 bytes; side 1000 would give 8,000,000 and is
// raised to 16,777,216. The clamp keeps zero, negative and enormous sides from spoiling the
// product.
std::size_t decoderMemoryBudget(int maxSide) {
    const std::size_t side = static_cast<std::size_t>(std::clamp(maxSide, 1, 1 << 15));
    return std::max<std::size_t>(2 * side * side * 4, std::size_t(16) << 20);
}

std::string tooLargeToOpen(std::int64_t width, std::int64_t height) {
    return "too large to open (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
}

// Needs only the leading bytes, so a limit can be chosen from a file's header alone. An
// unrecognised kind gets 0.
std::size_t imageFileSizeLimit(std::span<const std::uint8_t> header) {
    constexpr std::size_t MiB = std::size_t(1) << 20;
    switch (imageFileKind(header)) {
        case ImageFileKind::JPEG:
            return 256 * MiB;
        case ImageFileKind::PNG:
            return 256 * MiB;
        case ImageFileKind::TIFF:
            return 512 * MiB;
        case ImageFileKind::GIF:
            return 128 * MiB;
        case ImageFileKind::Unknown:
            break;
    }
    return 0;
}

ImageFileKind imageFileKind(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return ImageFileKind::Unknown;
    const std::uint8_t* b = bytes.data();
    if (b[0] == 0xFF && b[1] == 0xD8) return ImageFileKind::JPEG;
    if (std::memcmp(b, "\x89PNG", 4) == 0) return ImageFileKind::PNG;
    // Compares by explicit length because both TIFF signatures, little-endian and big-endian,
    // contain a zero byte that would end a string comparison.
    if (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0) return ImageFileKind::TIFF;
    if (std::memcmp(b, "GIF8", 4) == 0) return ImageFileKind::GIF;
    return ImageFileKind::Unknown;
}

namespace {

// The common end of the loading functions. `wanted` reaches only the JPEG decoder, since the other
// formats are decoded at full size. A null result comes with a text in `error` when one was
// supplied.
ImageRef decodeData(const std::uint8_t* bytes, std::size_t size, int maxSide, int wanted,
                    std::string* error) {
    std::string message;
    ImageRef image;
    // The decoders convert maxSide to unsigned, so a negative value would turn into a huge limit
    // if it got past this point.
    if (!bytes || size < 8 || maxSide < 1) {
        message = "too short to be a picture";
    } else {
        // Whatever a decoder asks of the allocator beyond the budgets above ends as a failed
        // decode, never as an aborted program.
        try {
            switch (imageFileKind({bytes, size})) {
                case ImageFileKind::JPEG:
                    image = decodeJpeg(bytes, size, maxSide, wanted, message);
                    break;
                case ImageFileKind::PNG:
                    image = decodePng(bytes, size, maxSide, message);
                    break;
                case ImageFileKind::TIFF:
                    image = decodeTiff(bytes, size, maxSide, message);
                    break;
                case ImageFileKind::GIF:
                    image = imageFromGif(bytes, size, maxSide, &message);
                    if (!image && error) *error = message;
                    // Returns the GIF as imageFromGif built it, bypassing the metadata and
                    // orientation step below.
                    return image;
                case ImageFileKind::Unknown:
                    message = "not a JPEG, PNG, TIFF or GIF file";
                    break;
            }
        } catch (const std::bad_alloc&) {
            image = nullptr;
            message = "not enough memory to decode the picture";
        }
    }
    if (!image) {
        if (error) *error = message.empty() ? "the picture cannot be decoded" : message;
        return nullptr;
    }
    std::shared_ptr<Metadata> metadata = readMetadata(bytes, size);
    ImageOrientation orientation = metadata ? metadata->imageOrientation() : ImageOrientation::Up;
    // The decoders deliver rows in stored order, so the orientation from the metadata is attached
    // to a new picture over the same bitmap instead of turning the pixels.
    ImageRef oriented = Image::create(image->bitmap(), 1, orientation);
    if (metadata) oriented->setMetadata(metadata);
    return oriented;
}

ImageRef decodeFile(const std::filesystem::path& path, int maxSide, int wanted, std::string* error) {
    auto bytes = readFileChecked(path, 16, imageFileSizeLimit, error);
    if (!bytes) return nullptr;
    ImageRef image = decodeData(bytes->data(), bytes->size(), maxSide, wanted, error);
    // decodeData has filled in the text whenever it returns null, so the path can be put in front
    // of it.
    if (!image && error) *error = path.string() + ": " + *error;
    return image;
}

}  // namespace

ImageRef imageWithData(const std::uint8_t* bytes, std::size_t size, int maxSide, std::string* error) {
    return decodeData(bytes, size, maxSide, 0, error);
}

ImageRef imageWithContentsOfFile(const std::filesystem::path& path, int maxSide, std::string* error) {
    return decodeFile(path, maxSide, 0, error);
}

ImageRef imageWithContentsOfFileForSide(const std::filesystem::path& path, int wanted, int bound,
                                        std::string* error) {
    // Raised to at least 1 because 0 would select the other mode, the largest picture within the
    // bound.
    return decodeFile(path, bound, std::max(wanted, 1), error);
}

// Finds the smallest scale in eighths whose longer side reaches `wanted`, then lowers it until
// both sides fit `bound`, which takes precedence. For 4000 x 3000 and 1000 wanted the answer is 2.
// For 12000 x 8000 with 8000 wanted and a bound of 5500 it climbs to 6 (9000) and falls back to 3
// (4500). It returns 0 when even one eighth is too large.
int jpegScaleEighths(std::int64_t width, std::int64_t height, int wanted, int bound) {
    // Rounds up like the decoder's own size calculation, so a size accepted here is not one pixel
    // over the bound after decoding.
    const auto scaled = [](std::int64_t side, int eighths) { return (side * eighths + 7) / 8; };
    const std::int64_t longer = std::max(width, height);
    int eighths = 1;
    while (eighths < 8 && scaled(longer, eighths) < wanted) ++eighths;
    while (eighths > 0 && (scaled(width, eighths) > bound || scaled(height, eighths) > bound)) --eighths;
    return eighths;
}

}  // namespace media
