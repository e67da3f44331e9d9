/*
 * Allocates CPU-side BGRA pixel storage and moves it to and from GL textures by explicit copies. A
 * texture takes shared ownership of the buffer it was made from and keeps the transfer format and
 * type checked at creation, so later uploads and read-backs need only the texture. Each transfer
 * binds its object, sets the row length to match the buffer's stride, copies, then puts the
 * earlier GL state back. Creating, uploading and reading back all need the cache's context to be
 * current.
 */
#include "platform/gl/PixelBuffer.h"

#include "platform/gl/Context.h"
#include "platform/gl/GL.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {

ColorPrimaries colorPrimariesForCodePoint(int codePoint) {
    switch (codePoint) {
        case 1: return ColorPrimaries::ITU_R_709_2;
        case 5:
        case 22: return ColorPrimaries::EBU_3213;
        case 6:
        case 7: return ColorPrimaries::SMPTE_C;
        case 9: return ColorPrimaries::ITU_R_2020;
        case 11: return ColorPrimaries::DCI_P3;
        case 12: return ColorPrimaries::P3_D65;
        default: return ColorPrimaries::None;
    }
}

std::shared_ptr<PixelBuffer> PixelBuffer::create(int width, int height, std::uint32_t format) {
    if (width < 1 || height < 1 || format != kFormatBGRA) return nullptr;
    // Rounds the row up to the next multiple of 64 bytes: a width of 17 needs 68 bytes, and (68 +
    // 63) / 64 * 64 gives 128.
    const std::size_t row = (static_cast<std::size_t>(width) * 4 + 63) / 64 * 64;
    // Dividing instead of multiplying keeps the check itself from wrapping; row is at least 64
    // here, so it is never a division by zero.
    if (static_cast<std::size_t>(height) > std::numeric_limits<std::size_t>::max() / row) return nullptr;
    std::shared_ptr<PixelBuffer> buffer(new PixelBuffer);
    buffer->width_ = width;
    buffer->height_ = height;
    buffer->format_ = format;
    buffer->bytesPerRow_ = row;
    buffer->data_.assign(row * static_cast<std::size_t>(height), 0);
    return buffer;
}

std::shared_ptr<PixelBuffer> PixelBuffer::createWithBytes(int width, int height, const void* bytes,
                                                          std::size_t bytesPerRow) {
    auto buffer = create(width, height);
    // The null check on the buffer comes first because it also rules out a width below 1, which
    // the cast would turn into a huge number.
    if (!buffer || !bytes || bytesPerRow < static_cast<std::size_t>(width) * 4) return nullptr;
    const auto* src = static_cast<const std::uint8_t*>(bytes);
    // Rows go one at a time because the strides may differ: with width 17 and a source stride of
    // 68, row 1 is read at byte 68 and written at byte 128. The padding stays zero.
    for (int y = 0; y < height; ++y)
        std::memcpy(buffer->row(y), src + static_cast<std::size_t>(y) * bytesPerRow, static_cast<std::size_t>(width) * 4);
    return buffer;
}

// The flag changes nothing: read-only holders exclude each other too. The mutex is not recursive,
// so a thread must not lock a buffer it already holds.
void PixelBuffer::lock(bool) { mutex_.lock(); }
void PixelBuffer::unlock(bool) { mutex_.unlock(); }

CacheTexture::~CacheTexture() {
    // Texture names belong to the context; delete only while a context is current.
    if (name_ && GLContext::current()) gl::DeleteTextures(1, &name_);
}

std::unique_ptr<TextureCache> TextureCache::create(GLContext* context) {
    if (!context) return nullptr;
    std::unique_ptr<TextureCache> cache(new TextureCache);
    cache->context_ = context;
    return cache;
}

TextureCache::~TextureCache() {
    // Framebuffer objects are not shared between contexts, so under another context the same
    // number could name an unrelated framebuffer.
    if (readFramebuffer_ && GLContext::current() == context_) gl::DeleteFramebuffers(1, &readFramebuffer_);
}

namespace {
// The pixel buffers hold BGRA bytes; only transfers that read or write 4 bytes a pixel fit.
bool fourBytesPerPixel(unsigned format, unsigned type) {
    return type == GL_UNSIGNED_BYTE && (format == GL_BGRA_EXT || format == GL_RGBA);
}

// GL wants tightly packed rows unless told otherwise; the buffer's stride is a multiple of 4.
template <class F>
void withRowLength(GLenum pname, GLenum alignmentName, const PixelBuffer& buffer, F&& f) {
    GLint previousLength = 0, previousAlignment = 4;
    gl::GetIntegerv(pname, &previousLength);
    gl::GetIntegerv(alignmentName, &previousAlignment);
    // GL counts the row length in pixels, not bytes: a stride of 128 gives 32. The division is
    // exact because strides are multiples of 64.
    gl::PixelStorei(pname, static_cast<GLint>(buffer.bytesPerRow() / 4));
    gl::PixelStorei(alignmentName, 4);
    f();
    // Pixel store settings outlast the call, so leaving them changed would skew later transfers
    // made elsewhere in this context.
    gl::PixelStorei(pname, previousLength);
    gl::PixelStorei(alignmentName, previousAlignment);
}
}  // namespace

std::shared_ptr<CacheTexture> TextureCache::createTextureFromImage(const std::shared_ptr<PixelBuffer>& buffer,
                                                                   unsigned target, int internalFormat,
                                                                   int width, int height, unsigned format,
                                                                   unsigned type, std::size_t plane) {
    if (!buffer || plane != 0 || target != GL_TEXTURE_2D) return nullptr;
    if (width != buffer->width() || height != buffer->height() || !fourBytesPerPixel(format, type)) return nullptr;
    std::shared_ptr<CacheTexture> texture(new CacheTexture);
    texture->target_ = target;
    texture->format_ = format;
    texture->type_ = type;
    // upload and readBack dereference this pointer without a check; the shared ownership keeps the
    // pixels alive as long as the texture.
    texture->buffer_ = buffer;
    GLint previous = 0;
    gl::GetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    gl::GenTextures(1, &texture->name_);
    gl::BindTexture(GL_TEXTURE_2D, texture->name_);
    // BGRA bytes go into an RGBA8 (or BGRA8) texture: GL swizzles on upload.
    GLint storageFormat = internalFormat;
    // With the BGRA extension on OpenGL ES, the internal format has to match the BGRA transfer
    // format, so a request for GL_RGBA storage is changed here.
    if (format == GL_BGRA_EXT && internalFormat == GL_RGBA) storageFormat = GL_BGRA_EXT;
    withRowLength(GL_UNPACK_ROW_LENGTH, GL_UNPACK_ALIGNMENT, *buffer, [&] {
        gl::TexImage2D(GL_TEXTURE_2D, 0, storageFormat, width, height, 0, format, type, buffer->baseAddress());
    });
    gl::BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // Returning null drops the last reference to the texture, and its destructor then deletes the
    // GL name.
    if (gl::GetError() != GL_NO_ERROR) return nullptr;
    return texture;
}

bool TextureCache::upload(const CacheTexture& texture) {
    if (!texture.name_) return false;
    GLint previous = 0;
    gl::GetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    gl::BindTexture(GL_TEXTURE_2D, texture.name_);
    const PixelBuffer& buffer = *texture.buffer_;
    withRowLength(GL_UNPACK_ROW_LENGTH, GL_UNPACK_ALIGNMENT, buffer, [&] {
        // Refills the existing storage rather than allocating it again; the sizes agree because
        // creation required the texture to match the buffer.
        gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, buffer.width(), buffer.height(), texture.format_, texture.type_,
                          buffer.baseAddress());
    });
    gl::BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return true;
}

bool TextureCache::readBack(const CacheTexture& texture) {
    if (!texture.name_) return false;
    GLint previousRead = 0;
    gl::GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    // Made on the first read-back and reused for later ones. Only the read binding is touched, so
    // the current draw framebuffer stays in place.
    if (!readFramebuffer_) gl::GenFramebuffers(1, &readFramebuffer_);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name_, 0);
    // An incomplete framebuffer cannot be read, so in that case the buffer keeps its old bytes and
    // the result is false.
    bool ok = gl::CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        PixelBuffer& buffer = *texture.buffer_;
        withRowLength(GL_PACK_ROW_LENGTH, GL_PACK_ALIGNMENT, buffer, [&] {
            gl::ReadPixels(0, 0, buffer.width(), buffer.height(), texture.format_, texture.type_,
                           buffer.baseAddress());
        });
    }
    // Detaching comes before the old binding returns, since it acts on the bound framebuffer. A
    // texture left attached would keep its storage alive after its name is deleted.
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    return ok;
}

}  // namespace platform
