// Pixel buffers and the GL texture cache: CPU-side BGRA pictures with a row stride, and GL
// textures made from them. There is no shared memory between CPU and GPU here: making a
// texture uploads the buffer, and `TextureCache::readBack` copies what the GPU drew into a
// texture back into its buffer before the CPU reads it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// The colour primaries a pixel buffer's colours refer to, as its colour-primaries attachment
// names them. None means the buffer carries no such attachment.
enum class ColorPrimaries { None, ITU_R_709_2, EBU_3213, SMPTE_C, DCI_P3, P3_D65, ITU_R_2020 };

// The attachment for a colour-primaries code point of ISO/IEC 23091-2 (the value video streams
// and capture formats carry: 1 BT.709, 5 and 22 EBU 3213, 6 and 7 SMPTE C, 9 BT.2020, 11 DCI-P3,
// 12 P3 D65); None for an unspecified, reserved or unlisted code point.
ColorPrimaries colorPrimariesForCodePoint(int codePoint);

class PixelBuffer {
public:
    // 'BGRA', the only pixel format the system uses.
    static constexpr std::uint32_t kFormatBGRA = 0x42475241;

    // A buffer of width x height BGRA pixels; rows are padded to a multiple of 64 bytes.
    // Null when a dimension is below 1 or the size does not fit in memory.
    static std::shared_ptr<PixelBuffer> create(int width, int height, std::uint32_t format = kFormatBGRA);
    // Wraps existing rows (copied), with the given bytes per row.
    static std::shared_ptr<PixelBuffer> createWithBytes(int width, int height, const void* bytes,
                                                        std::size_t bytesPerRow);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t pixelFormat() const { return format_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    std::size_t dataSize() const { return data_.size(); }

    // CPU access: lock, read or write the rows through baseAddress, unlock.
    void lock(bool readOnly = false);
    void unlock(bool readOnly = false);
    std::uint8_t* baseAddress() { return data_.data(); }
    const std::uint8_t* baseAddress() const { return data_.data(); }
    std::uint8_t* row(int y) { return data_.data() + static_cast<std::size_t>(y) * bytesPerRow_; }

    // The colour-primaries attachment: set by the source that filled the buffer from what it
    // knows of its pixels (a decoded video's stream, a capture format); None until then.
    ColorPrimaries colorPrimaries() const { return primaries_.load(); }
    void setColorPrimaries(ColorPrimaries primaries) { primaries_.store(primaries); }

private:
    PixelBuffer() = default;
    int width_ = 0;
    int height_ = 0;
    std::uint32_t format_ = kFormatBGRA;
    std::size_t bytesPerRow_ = 0;
    std::vector<std::uint8_t> data_;
    std::mutex mutex_;
    std::atomic<ColorPrimaries> primaries_{ColorPrimaries::None};
};

// A GL texture made from a pixel buffer by the texture cache.
class CacheTexture {
public:
    ~CacheTexture();
    unsigned name() const { return name_; }
    unsigned target() const { return target_; }
    const std::shared_ptr<PixelBuffer>& buffer() const { return buffer_; }

private:
    friend class TextureCache;
    CacheTexture() = default;
    unsigned name_ = 0;
    unsigned target_ = 0;
    unsigned format_ = 0;
    unsigned type_ = 0;
    std::shared_ptr<PixelBuffer> buffer_;
};

class GLContext;

class TextureCache {
public:
    // A cache for textures of the given context. Null when no context is given.
    static std::unique_ptr<TextureCache> create(GLContext* context);
    ~TextureCache();

    // Makes a texture of the buffer's contents (explicit upload). The context must be current.
    // Null on a size mismatch, an unsupported format/type pair or a GL error.
    std::shared_ptr<CacheTexture> createTextureFromImage(const std::shared_ptr<PixelBuffer>& buffer,
                                                         unsigned target, int internalFormat, int width,
                                                         int height, unsigned format, unsigned type,
                                                         std::size_t plane);
    // Uploads the buffer again (after the CPU changed it). The context must be current.
    bool upload(const CacheTexture& texture);
    // Copies what the GPU drew into the texture back into its buffer, so that the CPU sees it.
    // The context must be current. False when the texture cannot be read.
    bool readBack(const CacheTexture& texture);
    // Releases what the cache keeps for textures no longer in use (nothing to do here).
    void flush(unsigned flags = 0) {}

private:
    TextureCache() = default;
    GLContext* context_ = nullptr;
    unsigned readFramebuffer_ = 0;
};

}  // namespace platform
