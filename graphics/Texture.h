// 2D textures, textures made from pixel buffers, and the texture manager that caches what is
// bound on each unit. Sampling parameters are applied lazily: a texture carries the template
// it wants and the one GL has, and the difference is applied at its next bind.
#pragma once

#include "graphics/Graphics.h"

#include <memory>
#include <vector>

namespace platform {
class CacheTexture;
class TextureCache;
}  // namespace platform

namespace HM::Graphics {

class CDevice;
class CTexture;

class CTexture2D : public ITexture2D {
public:
    CTexture2D(const CTextureTemplate& wanted, const CTextureTemplate& applied, int width, int height,
               TextureFormat internalFormat, PixelFormat format, PixelType type, bool mipmaps, bool immutable,
               bool generateName);
    ~CTexture2D() override;
    CTexture2D(const CTexture2D&) = delete;
    CTexture2D& operator=(const CTexture2D&) = delete;

    void setTemplate(const CTextureTemplate& t) override;
    CTextureTemplate appliedTemplate() const override { return applied_; }
    CTextureTemplate currentTemplate() const override { return pending_ ? wanted_ : applied_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    PixelFormat pixelFormat() const override { return format_; }
    bool isCached() const override { return false; }

    std::uint32_t glName() const { return name_; }
    bool templatePending() const { return pending_; }
    bool isImmutable() const { return immutable_; }
    bool hasMipmaps() const { return mipmaps_; }
    TextureFormat internalFormat() const { return internalFormat_; }
    PixelType pixelType() const { return type_; }
    // Sets the parameters that differ from the applied ones (the texture is bound on the
    // active unit).
    void applyTemplate();
    // Bound for reading or attached for drawing at least once (the texture log names the
    // textures that never were).
    void markUsed(bool used = true) { used_ = used; }

protected:
    CTextureTemplate applied_;
    CTextureTemplate wanted_;
    std::uint32_t name_ = 0;
    int width_;
    int height_;
    TextureFormat internalFormat_;
    PixelFormat format_;
    PixelType type_;
    bool mipmaps_;
    bool immutable_;
    bool pending_ = true;
    long long countedBytes_ = 0;  // what this texture adds to the process's texture statistics
    bool used_ = false;
    long long serial_ = 0;  // the texture's number in the texture log
};

// A texture whose contents come from a BGRA pixel buffer through the platform texture cache.
class CCachedTexture2D final : public CTexture2D {
public:
    CCachedTexture2D(CTexture& owner, platform::TextureCache* cache, const CTextureTemplate& wanted,
                     int width, int height, TextureFormat internalFormat, PixelFormat format, PixelType type);
    ~CCachedTexture2D() override;
    bool isCached() const override { return true; }

    // Releases the current buffer and makes the texture from the given one (a new buffer of
    // the texture's size when none is given). The next bind sets all four parameters.
    void attach(PixelBufferRef buffer);
    const PixelBufferRef& buffer() const { return buffer_; }
    bool readBack();

private:
    void release();

    CTexture& owner_;
    platform::TextureCache* cache_;
    PixelBufferRef buffer_;
    std::shared_ptr<platform::CacheTexture> cacheTexture_;
};

class CTexture final : public ITexture {
public:
    explicit CTexture(CDevice& device);
    ~CTexture() override;

    ITexture2D* createTexture2D(const CTextureTemplate& t, int width, int height,
                                TextureFormat internalFormat, PixelFormat format, PixelType type,
                                int unpackAlignment, bool mipmaps, bool immutable,
                                const void* pixels) override;
    ITexture2D* createCachedTexture2D(const CTextureTemplate& t, int width, int height,
                                      TextureFormat internalFormat, PixelFormat format, PixelType type,
                                      int unpackAlignment, bool earlyBuffer, PixelBufferRef buffer) override;
    void upload(ITexture2D* texture, int x, int y, int width, int height, int unpackAlignment,
                const void* pixels) override;
    bool setPixelBuffer(ITexture2D* texture, PixelBufferRef buffer) override;
    PixelBufferRef pixelBuffer(ITexture2D* texture) override;
    bool readBackPixelBuffer(ITexture2D* texture) override;
    void destroyTexture(ITexture2D* texture) override;
    void bind(int unit, ITexture2D* texture) override;
    int unitCount() const override { return static_cast<int>(units_.size()); }
    int maxSize() const override { return maxSize_; }
    void flushCache() override;

    // Asks GL for the limits and remembers the context (context current).
    void queryLimits(platform::GLContext* context);
    // The texture last bound on a unit through the manager, or none.
    CTexture2D* boundTexture(int unit) const;
    // Binds none on every unit that holds the texture.
    void unbindEverywhere(CTexture2D* texture);
    int vertexUnitCount() const { return vertexUnits_; }

private:
    void activate(int unit);
    void setUnpackAlignment(int alignment);
    // Uploads a block into the texture bound on the active unit.
    void uploadBlock(CTexture2D* texture, int x, int y, int width, int height, int alignment,
                     const void* pixels);

    CDevice& device_;
    int activeUnit_ = -1;
    std::vector<CTexture2D*> units_;
    int maxSize_ = 0;
    int vertexUnits_ = 0;
    int unpackAlignment_ = 4;
    platform::GLContext* context_ = nullptr;
    std::unique_ptr<platform::TextureCache> cache_;
};

}  // namespace HM::Graphics
