#include "graphics/Framebuffer.h"

#include "graphics/Device.h"
#include "graphics/Texture.h"
#include "platform/gl/Context.h"
#include "platform/gl/GL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace HM::Graphics {

// ---------------------------------------------------------------------------------------------
// CRenderbuffer

CRenderbuffer::~CRenderbuffer() {
    if (name_) gl::DeleteRenderbuffers(1, &name_);
}

void CRenderbuffer::setStorage(int width, int height) {
    if (name_) gl::DeleteRenderbuffers(1, &name_);
    name_ = 0;
    gl::GenRenderbuffers(1, &name_);
    gl::BindRenderbuffer(GL_RENDERBUFFER, name_);
    gl::RenderbufferStorage(GL_RENDERBUFFER, glConstant(format_), width, height);
    width_ = width;
    height_ = height;
}

// ---------------------------------------------------------------------------------------------
// CIPhoneColorBufferRenderbuffer

CIPhoneColorBufferRenderbuffer::~CIPhoneColorBufferRenderbuffer() {
    releaseStorage();
}

void CIPhoneColorBufferRenderbuffer::releaseStorage() {
    if (!name_) return;
    if (context_) {
        // The drawable association belongs to the renderbuffer bound at the time.
        gl::BindRenderbuffer(GL_RENDERBUFFER, name_);
        context_->renderbufferStorageFromDrawable(GL_RENDERBUFFER, nullptr);
    }
    gl::DeleteRenderbuffers(1, &name_);
    name_ = 0;
}

void CIPhoneColorBufferRenderbuffer::setStorage(platform::GLContext* context,
                                                platform::DrawableLayer* layer) {
    releaseStorage();
    if (context) context_ = context;
    gl::GenRenderbuffers(1, &name_);
    gl::BindRenderbuffer(GL_RENDERBUFFER, name_);
    if (context_) context_->renderbufferStorageFromDrawable(GL_RENDERBUFFER, layer);
    GLint width = 0, height = 0;
    gl::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    gl::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    width_ = width;
    height_ = height;
}

void CIPhoneColorBufferRenderbuffer::bind() {
    if (name_) gl::BindRenderbuffer(GL_RENDERBUFFER, name_);
}

void CIPhoneColorBufferRenderbuffer::present(platform::GLContext* context) {
    if (platform::GLContext* c = context ? context : context_) c->presentRenderbuffer(GL_RENDERBUFFER);
}

// ---------------------------------------------------------------------------------------------
// CFramebufferObject

CFramebufferObject::CFramebufferObject() {
    gl::GenFramebuffers(1, &name_);
}

void CFramebufferObject::dropFirstAttach(AttachmentPoint point) {
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Operation& o) { return o.attach && o.point == point; });
    if (it != pending_.end()) pending_.erase(it);
}

void CFramebufferObject::request(const Operation& operation) {
    pending_.push_back(operation);
    if (bound_) {
        // A clear held back for the attachment being replaced belongs to the old attachment.
        if (device_ != nullptr) device_->carryOutHeldClear();
        carryOut();
    }
}

bool CFramebufferObject::attachRenderbuffer(AttachmentPoint point, IRenderbuffer* renderbuffer) {
    dropFirstAttach(point);
    request({true, point, static_cast<CRenderbuffer*>(renderbuffer), nullptr, nullptr});
    return true;
}

bool CFramebufferObject::attachColorBuffer(IIPhoneColorBufferRenderbuffer* colorBuffer) {
    auto* c = static_cast<CIPhoneColorBufferRenderbuffer*>(colorBuffer);
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Operation& o) { return o.colorBuffer == c; });
    if (it != pending_.end()) pending_.erase(it);
    request({true, AttachmentPoint::COLOR_ATTACHMENT0, nullptr, nullptr, c});
    return true;
}

bool CFramebufferObject::attachTexture(AttachmentPoint point, ITexture2D* texture) {
    if (texture != nullptr) static_cast<CTexture2D*>(texture)->markUsed();
    dropFirstAttach(point);
    request({true, point, nullptr, texture, nullptr});
    return true;
}

bool CFramebufferObject::detach(AttachmentPoint point) {
    request({false, point, nullptr, nullptr, nullptr});
    return true;
}

void CFramebufferObject::detachNow(AttachmentPoint point) {
    int& kind = kinds_[static_cast<int>(point)];
    if (kind == 0)
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, glConstant(point), GL_TEXTURE_2D, 0, 0);
    else if (kind == 1)
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, glConstant(point), GL_RENDERBUFFER, 0);
    kind = 2;
    if (point == AttachmentPoint::COLOR_ATTACHMENT0) {
        colorWidth_ = colorHeight_ = 0;
        colorTexture_ = nullptr;
    }
}

void CFramebufferObject::carryOut() {
    if (!bound_ || pending_.empty()) return;
    for (const Operation& o : pending_) {
        const bool color = o.point == AttachmentPoint::COLOR_ATTACHMENT0;
        if (!o.attach) {
            detachNow(o.point);
        } else if (o.texture) {
            auto* t = static_cast<CTexture2D*>(o.texture);
            gl::FramebufferTexture2D(GL_FRAMEBUFFER, glConstant(o.point), GL_TEXTURE_2D, t->glName(), 0);
            kinds_[static_cast<int>(o.point)] = 0;
            if (color) colorWidth_ = t->width(), colorHeight_ = t->height(), colorTexture_ = t;
        } else if (o.renderbuffer) {
            gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, glConstant(o.point), GL_RENDERBUFFER,
                                        o.renderbuffer->glName());
            kinds_[static_cast<int>(o.point)] = 1;
            if (color) {
                colorWidth_ = o.renderbuffer->width(), colorHeight_ = o.renderbuffer->height();
                colorTexture_ = nullptr;
            }
        } else if (o.colorBuffer) {
            gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                        o.colorBuffer->glName());
            kinds_[0] = 1;
            colorTexture_ = nullptr;
            colorWidth_ = o.colorBuffer->width();
            colorHeight_ = o.colorBuffer->height();
        } else {
            detachNow(o.point);  // an attach of nothing leaves the point empty
        }
    }
    pending_.clear();
#ifndef NDEBUG
    // A pass into an incomplete framebuffer draws nothing; say so while developing.
    if (kinds_[0] != 2) {
        GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE)
            std::fprintf(stderr, "Framebuffer %u is incomplete: 0x%x\n", name_, status);
    }
#endif
}

// ---------------------------------------------------------------------------------------------
// CFramebuffer

IRenderbuffer* CFramebuffer::createRenderbuffer(RenderbufferFormat format) {
    if (!device_.supportsRGBA8Renderbuffers()) {
        if (format == RenderbufferFormat::RGB8) format = RenderbufferFormat::RGB565;
        if (format == RenderbufferFormat::RGBA8) format = RenderbufferFormat::RGB5_A1;
    }
    return new CRenderbuffer(format);
}

IIPhoneColorBufferRenderbuffer* CFramebuffer::createColorBuffer(platform::GLContext* context) {
    return new CIPhoneColorBufferRenderbuffer(context);
}

IFramebufferObject* CFramebuffer::createFramebufferObject() {
    auto* object = new CFramebufferObject;
    object->device_ = &device_;
    return object;
}

bool CFramebuffer::bind(IFramebufferObject* object) {
    auto* o = static_cast<CFramebufferObject*>(object);
    if (o == bound_) return true;
    device_.carryOutHeldClear();
    if (o) {
        if (bound_) bound_->bound_ = false;
        if (!o->bound_) {
            o->bound_ = true;
            gl::BindFramebuffer(GL_FRAMEBUFFER, o->name_);
            o->carryOut();
        }
        bound_ = o;
    } else {
        bound_->bound_ = false;
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        bound_ = nullptr;
    }
    return true;
}

void CFramebuffer::destroyFramebufferObject(IFramebufferObject* object) {
    auto* o = static_cast<CFramebufferObject*>(object);
    if (!o) return;
    device_.carryOutHeldClear();
    CFramebufferObject* remembered = bound_;
    bind(o);
    for (AttachmentPoint point : {AttachmentPoint::COLOR_ATTACHMENT0, AttachmentPoint::DEPTH_ATTACHMENT,
                                  AttachmentPoint::STENCIL_ATTACHMENT})
        o->detachNow(point);
    gl::DeleteFramebuffers(1, &o->name_);
    bound_ = nullptr;
    delete o;
    if (remembered && remembered != o)
        bind(remembered);
    else
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void CFramebuffer::setPackAlignment(int alignment) {
    if (alignment == packAlignment_) return;
    gl::PixelStorei(GL_PACK_ALIGNMENT, alignment);
    packAlignment_ = alignment;
}

bool CFramebuffer::readAllowed(int x, int y, int width, int height, PixelFormat format) const {
    if (!bound_) return false;
    const bool basic = format == PixelFormat::ALPHA || format == PixelFormat::RGB ||
                       format == PixelFormat::RGBA || format == PixelFormat::BGRA_EXT;
    if (!basic && bound_->kinds_[0] == 2) return false;
    if (x < 0 || y < 0 || width < 1 || height < 1) return false;
    if (static_cast<long long>(x) + width > bound_->colorWidth_ ||
        static_cast<long long>(y) + height > bound_->colorHeight_)
        return false;
    // Reading an incomplete framebuffer fails in GL and leaves the destination untouched.
    return gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

std::size_t CFramebuffer::readSize(int width, int height, PixelFormat format, ReadPixelType type,
                                   int packAlignment) {
    if (width < 1 || height < 1) return 0;
    std::size_t pixelBytes = 0;
    if (type == ReadPixelType::UNSIGNED_SHORT_8_8_APPLE ||
        type == ReadPixelType::UNSIGNED_SHORT_8_8_REV_APPLE) {
        pixelBytes = 2;
    } else {
        std::size_t components = 0;
        switch (format) {
            case PixelFormat::ALPHA:
            case PixelFormat::LUMINANCE:
            case PixelFormat::RED:
            case PixelFormat::RED_INTEGER:
            case PixelFormat::DEPTH_COMPONENT:
                components = 1;
                break;
            case PixelFormat::LUMINANCE_ALPHA:
            case PixelFormat::RG:
            case PixelFormat::RG_INTEGER:
                components = 2;
                break;
            case PixelFormat::RGB:
            case PixelFormat::RGB_INTEGER:
                components = 3;
                break;
            case PixelFormat::RGBA:
            case PixelFormat::RGBA_INTEGER:
            case PixelFormat::BGRA_EXT:
                components = 4;
                break;
            default:
                return 0;
        }
        pixelBytes = components * (type == ReadPixelType::UNSIGNED_BYTE ? 1 : 4);
    }
    if (packAlignment != 1 && packAlignment != 2 && packAlignment != 4 && packAlignment != 8) return 0;
    const std::size_t alignment = static_cast<std::size_t>(packAlignment);
    const std::size_t row = static_cast<std::size_t>(width) * pixelBytes;
    const std::size_t stride = (row + alignment - 1) / alignment * alignment;
    return stride * static_cast<std::size_t>(height - 1) + row;
}

bool CFramebuffer::readPixels(PixelFormat format, ReadPixelType type, int packAlignment, void* destination) {
    if (!bound_) return false;
    return readPixels(0, 0, bound_->colorWidth_, bound_->colorHeight_, format, type, packAlignment,
                      destination);
}

bool CFramebuffer::readPixels(int x, int y, int width, int height, PixelFormat format, ReadPixelType type,
                              int packAlignment, void* destination) {
    if (!destination || !readAllowed(x, y, width, height, format)) return false;
    device_.carryOutHeldClear();
    setPackAlignment(packAlignment);
    if (format == PixelFormat::BGRA_EXT && type == ReadPixelType::UNSIGNED_BYTE && !device_.supportsBGRARead()) {
        // A driver that cannot read BGRA reads RGBA (every driver can), swapped here: four bytes
        // a pixel, so the rows are as the alignment lays them out either way.
        gl::ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        const std::size_t alignment = static_cast<std::size_t>(std::max(packAlignment, 1));
        const std::size_t stride = (row + alignment - 1) / alignment * alignment;
        auto* bytes = static_cast<std::uint8_t*>(destination);
        for (std::size_t r = 0; r < static_cast<std::size_t>(height); ++r)
            for (std::size_t i = r * stride; i < r * stride + row; i += 4) std::swap(bytes[i], bytes[i + 2]);
        return true;
    }
    gl::ReadPixels(x, y, width, height, glConstant(format), glConstant(type), destination);
    return true;
}

bool CFramebuffer::readPixels(int x, int y, int width, int height, PixelFormat format, ReadPixelType type,
                              int packAlignment, void* destination, std::size_t destinationSize) {
    const std::size_t needed = readSize(width, height, format, type, packAlignment);
    if (needed == 0 || needed > destinationSize) return false;
    return readPixels(x, y, width, height, format, type, packAlignment, destination);
}

bool CFramebuffer::readPixelsInto(int x, int y, int width, int height, PixelFormat format, ReadPixelType type,
                                  void* destination, std::size_t destinationBytesPerRow, int destinationRows,
                                  bool flipRows) {
    if (!destination || destinationRows < 1 || destinationBytesPerRow == 0) return false;
    const std::size_t size = readSize(width, height, format, type, 1);
    if (size == 0) return false;
    std::vector<std::uint8_t> rows(size);
    if (!readPixels(x, y, width, height, format, type, 1, rows.data())) return false;
    // Copy what fits: never more rows or bytes a row than the destination holds.
    const std::size_t rowBytes = size / static_cast<std::size_t>(height);
    const std::size_t copyBytes = std::min(rowBytes, destinationBytesPerRow);
    const int copyRows = std::min(height, destinationRows);
    auto* out = static_cast<std::uint8_t*>(destination);
    for (int i = 0; i < copyRows; ++i) {
        const int source = flipRows ? height - 1 - i : i;
        std::memcpy(out + static_cast<std::size_t>(i) * destinationBytesPerRow,
                    rows.data() + static_cast<std::size_t>(source) * rowBytes, copyBytes);
    }
    return true;
}

}  // namespace HM::Graphics
