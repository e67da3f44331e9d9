#include "graphics/Texture.h"

#include "graphics/Device.h"
#include "platform/gl/Context.h"
#include "platform/gl/DrawGate.h"
#include "platform/gl/GL.h"
#include "platform/gl/PixelBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace HM::Graphics {

CTextureTemplate CTextureTemplate::glDefaults() {
    return {MinFilter::NEAREST_MIPMAP_LINEAR, MagFilter::LINEAR, WrapMode::REPEAT, WrapMode::REPEAT};
}

CTextureTemplate CTextureTemplate::unknown() {
    return {static_cast<MinFilter>(6), static_cast<MagFilter>(2), static_cast<WrapMode>(3),
            static_cast<WrapMode>(3)};
}

namespace {
constexpr GLenum kBGRA8 = 0x93A1;  // GL_BGRA8_EXT

// GL ES takes BGRA pixels only into (unsized) BGRA storage, so an RGBA texture filled from
// BGRA pixels is stored as BGRA; the shaders sample it as RGBA either way.
GLenum storageFormat(TextureFormat internalFormat, PixelFormat format) {
    GLenum internal = glConstant(internalFormat);
    if (format == PixelFormat::BGRA_EXT &&
        (internal == GL_RGBA || internal == GL_RGBA8 || internal == kBGRA8 || internal == GL_BGRA_EXT))
        return GL_BGRA_EXT;
    return internal;
}

// Bytes a pixel of the format takes in storage: three-channel formats are counted padded to four
// channels, as drivers commonly lay them out.
int storageBytesPerPixel(TextureFormat format) {
    switch (format) {
        case TextureFormat::ALPHA:
        case TextureFormat::LUMINANCE:
        case TextureFormat::R8:
        case TextureFormat::R8_SNORM:
        case TextureFormat::R8UI:
        case TextureFormat::R8I:
            return 1;
        case TextureFormat::LUMINANCE_ALPHA:
        case TextureFormat::R16F:
        case TextureFormat::R16UI:
        case TextureFormat::R16I:
        case TextureFormat::RG8:
        case TextureFormat::RG8_SNORM:
        case TextureFormat::RG8UI:
        case TextureFormat::RG8I:
        case TextureFormat::RGB565:
        case TextureFormat::RGB5_A1:
        case TextureFormat::RGBA4:
        case TextureFormat::DEPTH_COMPONENT16:
            return 2;
        case TextureFormat::RGB16F:
        case TextureFormat::RGB16UI:
        case TextureFormat::RGB16I:
        case TextureFormat::RGBA16F:
        case TextureFormat::RGBA16UI:
        case TextureFormat::RGBA16I:
        case TextureFormat::RG32F:
        case TextureFormat::RG32UI:
        case TextureFormat::RG32I:
        case TextureFormat::DEPTH32F_STENCIL8:
            return 8;
        case TextureFormat::RGB32F:
        case TextureFormat::RGB32UI:
        case TextureFormat::RGB32I:
        case TextureFormat::RGBA32F:
        case TextureFormat::RGBA32I:
        case TextureFormat::RGBA32UI:
            return 16;
        default:
            return 4;
    }
}

std::atomic<long long> gTextureBytes{0};
std::atomic<long long> gTexturePeak{0};
std::atomic<long long> gTextureCount{0};
std::atomic<long long> gTextureMade{0};
std::atomic<long long> gTextureSerial{0};

bool textureLogOn() {
    static const bool on = std::getenv("QUILLORA_TEXTURE_LOG") != nullptr;
    return on;
}

// Counts a texture made (`made`) or released.
void countTexture(long long serial, bool made, long long bytes, int width, int height, TextureFormat format,
                  bool cached, bool unused = false) {
    const long long change = made ? bytes : -bytes;
    const long long live = gTextureBytes.fetch_add(change) + change;
    const long long count = gTextureCount.fetch_add(made ? 1 : -1) + (made ? 1 : -1);
    if (made) gTextureMade.fetch_add(bytes);
    long long peak = gTexturePeak.load();
    while (live > peak && !gTexturePeak.compare_exchange_weak(peak, live)) {
    }
    if (textureLogOn())
        std::fprintf(stderr, "texture %c #%lld %dx%d format=%d%s%s %.1f MiB; live %lld textures %.1f MiB\n",
                     made ? '+' : '-', serial, width, height, static_cast<int>(format),
                     cached ? " cached (with its pixel buffer)" : "", unused ? " never used" : "",
                     static_cast<double>(bytes) / 1048576.0, count,
                     static_cast<double>(live) / 1048576.0);
}
}  // namespace

TextureMemoryStatistics textureMemoryStatistics() {
    return {gTextureBytes.load(), gTexturePeak.load(), gTextureCount.load(), gTextureMade.load()};
}

void resetTextureMemoryPeak() {
    gTexturePeak.store(gTextureBytes.load());
}

// ---------------------------------------------------------------------------------------------
// CTexture2D

CTexture2D::CTexture2D(const CTextureTemplate& wanted, const CTextureTemplate& applied, int width, int height,
                       TextureFormat internalFormat, PixelFormat format, PixelType type, bool mipmaps,
                       bool immutable, bool generateName)
    : applied_(applied),
      wanted_(wanted),
      width_(width),
      height_(height),
      internalFormat_(internalFormat),
      format_(format),
      type_(type),
      mipmaps_(mipmaps),
      immutable_(immutable) {
    if (generateName) gl::GenTextures(1, &name_);
    // A cached texture's pixel buffer is as large as its storage and lives as long.
    countedBytes_ = static_cast<long long>(std::max(width, 0)) * std::max(height, 0) *
                    storageBytesPerPixel(internalFormat) * (generateName ? 1 : 2);
    if (mipmaps) countedBytes_ += countedBytes_ / 3;
    serial_ = ++gTextureSerial;
    countTexture(serial_, true, countedBytes_, width, height, internalFormat, !generateName);
}

CTexture2D::~CTexture2D() {
    if (name_) gl::DeleteTextures(1, &name_);
    countTexture(serial_, false, countedBytes_, width_, height_, internalFormat_, name_ == 0, !used_);
}

void CTexture2D::setTemplate(const CTextureTemplate& t) {
    wanted_ = t;
    // Immutable storage keeps the sampling it was created with.
    pending_ = !immutable_ && t != applied_;
}

void CTexture2D::applyTemplate() {
    if (wanted_.minFilter != applied_.minFilter) {
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                          static_cast<GLint>(glConstant(wanted_.minFilter)));
        applied_.minFilter = wanted_.minFilter;
    }
    if (wanted_.magFilter != applied_.magFilter) {
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                          static_cast<GLint>(glConstant(wanted_.magFilter)));
        applied_.magFilter = wanted_.magFilter;
    }
    if (wanted_.wrapS != applied_.wrapS) {
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(glConstant(wanted_.wrapS)));
        applied_.wrapS = wanted_.wrapS;
    }
    if (wanted_.wrapT != applied_.wrapT) {
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(glConstant(wanted_.wrapT)));
        applied_.wrapT = wanted_.wrapT;
    }
    pending_ = false;
}

// ---------------------------------------------------------------------------------------------
// CCachedTexture2D

CCachedTexture2D::CCachedTexture2D(CTexture& owner, platform::TextureCache* cache,
                                   const CTextureTemplate& wanted, int width, int height,
                                   TextureFormat internalFormat, PixelFormat format, PixelType type)
    : CTexture2D(wanted, CTextureTemplate::unknown(), width, height, internalFormat, format, type, false,
                 false, false),
      owner_(owner),
      cache_(cache) {}

CCachedTexture2D::~CCachedTexture2D() {
    release();
}

void CCachedTexture2D::release() {
    if (cacheTexture_) {
        owner_.unbindEverywhere(this);
        name_ = 0;
        owner_.flushCache();
        cacheTexture_.reset();  // deletes the GL texture
    }
    buffer_.reset();
}

void CCachedTexture2D::attach(PixelBufferRef buffer) {
    release();
    buffer_ = buffer ? std::move(buffer) : platform::PixelBuffer::create(width_, height_);
    if (cache_ && buffer_)
        cacheTexture_ = cache_->createTextureFromImage(buffer_, GL_TEXTURE_2D,
                                                       static_cast<int>(glConstant(internalFormat_)), width_,
                                                       height_, glConstant(format_), glConstant(type_), 0);
    if (cacheTexture_) {
        name_ = cacheTexture_->name();
        applied_ = CTextureTemplate::unknown();
        pending_ = true;
    } else {
        name_ = 0;
    }
}

bool CCachedTexture2D::readBack() {
    return cache_ && cacheTexture_ && cache_->readBack(*cacheTexture_);
}

// ---------------------------------------------------------------------------------------------
// CTexture

CTexture::CTexture(CDevice& device) : device_(device) {}

CTexture::~CTexture() = default;

void CTexture::queryLimits(platform::GLContext* context) {
    GLint units = 0, size = 0, vertexUnits = 0;
    gl::GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    gl::GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    gl::GetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &vertexUnits);
    units_.assign(static_cast<std::size_t>(std::max(units, 0)), nullptr);
    maxSize_ = size;
    vertexUnits_ = vertexUnits;
    context_ = context;
}

CTexture2D* CTexture::boundTexture(int unit) const {
    return unit >= 0 && unit < unitCount() ? units_[static_cast<std::size_t>(unit)] : nullptr;
}

void CTexture::activate(int unit) {
    if (activeUnit_ == unit) return;
    gl::ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    activeUnit_ = unit;
}

void CTexture::setUnpackAlignment(int alignment) {
    if (alignment == unpackAlignment_) return;
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    unpackAlignment_ = alignment;
}

void CTexture::bind(int unit, ITexture2D* texture) {
    if (unit < 0 || unit >= unitCount()) return;
    auto& entry = units_[static_cast<std::size_t>(unit)];
    auto* t = static_cast<CTexture2D*>(texture);
    if (t) {
        // A texture bound for reading (or about to be written here) must hold what a clear
        // held back for it wrote.
        device_.carryOutHeldClearOf(t);
        t->markUsed();
        if (entry == t && !t->templatePending()) return;
        activate(unit);
        if (entry != t) {
            gl::BindTexture(GL_TEXTURE_2D, t->glName());
            entry = t;
        }
        if (t->templatePending()) t->applyTemplate();
    } else if (entry) {
        activate(unit);
        gl::BindTexture(GL_TEXTURE_2D, 0);
        entry = nullptr;
    }
}

void CTexture::unbindEverywhere(CTexture2D* texture) {
    for (int unit = 0; unit < unitCount(); ++unit)
        if (units_[static_cast<std::size_t>(unit)] == texture) bind(unit, nullptr);
}

void CTexture::uploadBlock(CTexture2D* texture, int x, int y, int width, int height, int alignment,
                           const void* pixels) {
    if (!pixels || x < 0 || y < 0 || width < 0 || height < 0) return;
    if (static_cast<long long>(x) + width > texture->width() ||
        static_cast<long long>(y) + height > texture->height())
        return;
    texture->markUsed();
    setUnpackAlignment(alignment);
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, glConstant(texture->pixelFormat()),
                      glConstant(texture->pixelType()), pixels);
    if (texture->hasMipmaps()) {
        const platform::DrawGate::Draw gate;  // the driver draws the smaller levels
        gl::GenerateMipmap(GL_TEXTURE_2D);
    }
}

ITexture2D* CTexture::createTexture2D(const CTextureTemplate& t, int width, int height,
                                      TextureFormat internalFormat, PixelFormat format, PixelType type,
                                      int unpackAlignment, bool mipmaps, bool immutable, const void* pixels) {
    if (width > maxSize_ || height > maxSize_) return nullptr;
    // A driver that cannot render into three-channel half floats gets four: the same values, and
    // what is rendered or read through three channels is unchanged.
    if (internalFormat == TextureFormat::RGB16F && pixels == nullptr && device_.capabilities().halfFloatRenderable &&
        !device_.capabilities().rgbHalfFloatRenderable) {
        internalFormat = TextureFormat::RGBA16F;
        format = PixelFormat::RGBA;
    }
    // GL ES here has no sized BGRA format for glTexStorage2D, so a texture filled from BGRA
    // pixels always gets mutable (BGRA) storage.
    const bool useImmutable =
        immutable && device_.supportsImmutableTextures() && format != PixelFormat::BGRA_EXT;
    auto* texture = new CTexture2D(t, CTextureTemplate::glDefaults(), width, height, internalFormat, format,
                                   type, mipmaps, useImmutable, true);
    CTexture2D* previous = boundTexture(0);
    bind(0, texture);
    if (useImmutable) {
        int levels = 1;
        if (mipmaps) {
            int largest = std::max(width, height);
            levels = 0;
            while (largest > 1) {
                largest >>= 1;
                ++levels;
            }
            levels = std::max(levels, 1);
        }
        gl::TexStorage2D(GL_TEXTURE_2D, levels, glConstant(internalFormat), width, height);
        if (texture->templatePending()) texture->applyTemplate();
    } else {
        gl::TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(storageFormat(internalFormat, format)), width,
                       height, 0, glConstant(format), glConstant(type), nullptr);
    }
    if (mipmaps) {
        const platform::DrawGate::Draw gate;
        gl::GenerateMipmap(GL_TEXTURE_2D);
    }
    // Binding it to make it is no use; contents given with it are.
    texture->markUsed(false);
    if (pixels) uploadBlock(texture, 0, 0, width, height, unpackAlignment, pixels);
    bind(0, previous);
    return texture;
}

ITexture2D* CTexture::createCachedTexture2D(const CTextureTemplate& t, int width, int height,
                                            TextureFormat internalFormat, PixelFormat format, PixelType type,
                                            int /*unpackAlignment*/, bool earlyBuffer,
                                            PixelBufferRef buffer) {
    if (width > maxSize_ || height > maxSize_) return nullptr;
    if (!cache_) {
        cache_ = platform::TextureCache::create(context_);
        if (!cache_) std::printf("CVOpenGLESTextureCacheCreate: %i", -1);
    }
    auto* texture = new CCachedTexture2D(*this, cache_.get(), t, width, height, internalFormat, format, type);
    if (earlyBuffer) texture->attach(nullptr);
    texture->attach(std::move(buffer));
    return texture;
}

void CTexture::upload(ITexture2D* texture, int x, int y, int width, int height, int unpackAlignment,
                      const void* pixels) {
    auto* t = static_cast<CTexture2D*>(texture);
    if (!t) return;
    CTexture2D* previous = boundTexture(0);
    bind(0, t);
    // The block must go into this texture even when unit 0 already held it while another
    // unit was active.
    activate(0);
    uploadBlock(t, x, y, width, height, unpackAlignment, pixels);
    bind(0, previous);
}

bool CTexture::setPixelBuffer(ITexture2D* texture, PixelBufferRef buffer) {
    auto* t = dynamic_cast<CCachedTexture2D*>(texture);
    if (!t) return false;
    device_.carryOutHeldClearOf(t);
    CTexture2D* previous = boundTexture(0);
    bind(0, nullptr);
    t->attach(std::move(buffer));
    bind(0, previous);
    return true;
}

PixelBufferRef CTexture::pixelBuffer(ITexture2D* texture) {
    auto* t = dynamic_cast<CCachedTexture2D*>(texture);
    return t ? t->buffer() : nullptr;
}

bool CTexture::readBackPixelBuffer(ITexture2D* texture) {
    auto* t = dynamic_cast<CCachedTexture2D*>(texture);
    if (t) device_.carryOutHeldClearOf(t);
    return t && t->readBack();
}

void CTexture::destroyTexture(ITexture2D* texture) {
    auto* t = static_cast<CTexture2D*>(texture);
    if (!t) return;
    device_.carryOutHeldClearOf(t);
    unbindEverywhere(t);
    delete t;
}

void CTexture::flushCache() {
    if (cache_) cache_->flush(0);
}

}  // namespace HM::Graphics
