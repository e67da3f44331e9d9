// Renderbuffers, the layer-backed colour buffer, framebuffer objects whose attachment changes
// wait until they are bound, and the framebuffer manager that binds them and reads pixels.
#pragma once

#include "graphics/Graphics.h"

#include <cstdint>
#include <vector>

namespace HM::Graphics {

class CDevice;

class CRenderbuffer final : public IRenderbuffer {
public:
    explicit CRenderbuffer(RenderbufferFormat format) : format_(format) {}
    ~CRenderbuffer() override;
    CRenderbuffer(const CRenderbuffer&) = delete;
    CRenderbuffer& operator=(const CRenderbuffer&) = delete;
    void setStorage(int width, int height) override;
    int width() const override { return width_; }
    int height() const override { return height_; }
    std::uint32_t glName() const { return name_; }
    RenderbufferFormat format() const { return format_; }

private:
    std::uint32_t name_ = 0;
    RenderbufferFormat format_;
    int width_ = 0;
    int height_ = 0;
};

class CIPhoneColorBufferRenderbuffer final : public IIPhoneColorBufferRenderbuffer {
public:
    explicit CIPhoneColorBufferRenderbuffer(platform::GLContext* context) : context_(context) {}
    ~CIPhoneColorBufferRenderbuffer() override;
    CIPhoneColorBufferRenderbuffer(const CIPhoneColorBufferRenderbuffer&) = delete;
    CIPhoneColorBufferRenderbuffer& operator=(const CIPhoneColorBufferRenderbuffer&) = delete;
    void setStorage(platform::GLContext* context, platform::DrawableLayer* layer) override;
    int width() const override { return width_; }
    int height() const override { return height_; }
    void bind() override;
    void present(platform::GLContext* context) override;
    std::uint32_t glName() const { return name_; }

private:
    void releaseStorage();

    platform::GLContext* context_;
    std::uint32_t name_ = 0;
    int width_ = 0;
    int height_ = 0;
};

class CFramebufferObject final : public IFramebufferObject {
public:
    CFramebufferObject();
    ~CFramebufferObject() override = default;
    bool attachRenderbuffer(AttachmentPoint point, IRenderbuffer* renderbuffer) override;
    bool attachColorBuffer(IIPhoneColorBufferRenderbuffer* colorBuffer) override;
    bool attachTexture(AttachmentPoint point, ITexture2D* texture) override;
    bool detach(AttachmentPoint point) override;

    std::uint32_t glName() const { return name_; }
    bool isBound() const { return bound_; }
    int colorWidth() const { return colorWidth_; }
    int colorHeight() const { return colorHeight_; }
    // 0 = texture, 1 = renderbuffer, 2 = nothing.
    int attachmentKind(AttachmentPoint point) const { return kinds_[static_cast<int>(point)]; }
    // The texture at colour attachment 0 as carried out, or none.
    ITexture2D* colorTexture() const { return colorTexture_; }

private:
    friend class CFramebuffer;
    struct Operation {
        bool attach;
        AttachmentPoint point;
        CRenderbuffer* renderbuffer;
        ITexture2D* texture;
        CIPhoneColorBufferRenderbuffer* colorBuffer;
    };
    void dropFirstAttach(AttachmentPoint point);
    void request(const Operation& operation);
    // Carries out the pending operations (only while bound).
    void carryOut();
    void detachNow(AttachmentPoint point);

    std::vector<Operation> pending_;
    CDevice* device_ = nullptr;  // told before an attachment of the bound object changes
    ITexture2D* colorTexture_ = nullptr;
    int kinds_[3] = {2, 2, 2};
    bool bound_ = false;
    std::uint32_t name_ = 0;
    int colorWidth_ = 0;
    int colorHeight_ = 0;
};

class CFramebuffer final : public IFramebuffer {
public:
    explicit CFramebuffer(CDevice& device) : device_(device) {}
    IRenderbuffer* createRenderbuffer(RenderbufferFormat format) override;
    IIPhoneColorBufferRenderbuffer* createColorBuffer(platform::GLContext* context) override;
    IFramebufferObject* createFramebufferObject() override;
    void destroyFramebufferObject(IFramebufferObject* object) override;
    bool bind(IFramebufferObject* object) override;
    bool readPixels(PixelFormat format, ReadPixelType type, int packAlignment, void* destination) override;
    bool readPixels(int x, int y, int width, int height, PixelFormat format, ReadPixelType type,
                    int packAlignment, void* destination) override;
    bool readPixels(int x, int y, int width, int height, PixelFormat format, ReadPixelType type,
                    int packAlignment, void* destination, std::size_t destinationSize) override;
    bool readPixelsInto(int x, int y, int width, int height, PixelFormat format, ReadPixelType type,
                        void* destination, std::size_t destinationBytesPerRow, int destinationRows,
                        bool flipRows) override;

    CFramebufferObject* boundObject() const { return bound_; }
    // Bytes one read of the rectangle writes with the given alignment; 0 when not known.
    static std::size_t readSize(int width, int height, PixelFormat format, ReadPixelType type,
                                int packAlignment);

private:
    bool readAllowed(int x, int y, int width, int height, PixelFormat format) const;
    void setPackAlignment(int alignment);

    CDevice& device_;
    int packAlignment_ = 4;
    CFramebufferObject* bound_ = nullptr;
};

}  // namespace HM::Graphics
