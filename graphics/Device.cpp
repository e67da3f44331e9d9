#include "graphics/Device.h"

#include "platform/gl/Context.h"
#include "platform/gl/GL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace HM::Graphics {

namespace {
thread_local IDevice* tCurrentDevice = nullptr;
}  // namespace

void setCurrentDevice(IDevice* device) {
    tCurrentDevice = device;
}
IDevice* currentDevice() {
    return tCurrentDevice;
}

bool extensionListed(const char* extensions, const std::string& name) {
    if (name.empty()) return true;
    if (!extensions) return false;
    const std::size_t n = name.size();
    for (const char* p = extensions; (p = std::strstr(p, name.c_str())) != nullptr; ++p) {
        const bool startsEntry = p == extensions || p[-1] == ' ';
        const bool endsEntry = p[n] == '\0' || p[n] == ' ';
        if (startsEntry && endsEntry) return true;
    }
    return false;
}

void CDeviceCapabilities::fill(const char* extensions) {
    flags[kHalfFloatColorBuffers] = extensionListed(extensions, "GL_EXT_color_buffer_half_float");
    flags[kFramebufferFetch] = extensionListed(extensions, "GL_EXT_shader_framebuffer_fetch");
    flags[kBGRARead] = extensionListed(extensions, "GL_EXT_read_format_bgra");
    flags[kDebugMarker] = extensionListed(extensions, "GL_EXT_debug_marker");
    flags[kDebugLabel] = extensionListed(extensions, "GL_EXT_debug_label");
}

std::unique_ptr<IDevice> createDevice(platform::DrawableLayer* layer, bool opaque, bool srgb, bool depth,
                                      bool retained, IDevice* share) {
    auto device = std::make_unique<CDevice>(layer, depth);
    if (layer) {
        layer->setOpaque(opaque);
        layer->setDrawableProperties(retained, srgb);
    }
    if (!device->initialize(share ? share->context() : nullptr)) return nullptr;
    return device;
}

CDevice::CDevice(platform::DrawableLayer* layer, bool depth)
    : texture_(*this), framebuffer_(*this), depth_(depth), layer_(layer) {}

bool CDevice::initialize(platform::GLContext* share) {
    context_ = platform::GLContext::create(share);
    if (!context_ || !makeCurrent()) return false;
    GLint dims[2] = {0, 0};
    gl::GetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    maxViewport_ = {dims[0], dims[1]};
    capabilities_.fill(reinterpret_cast<const char*>(gl::GetString(GL_EXTENSIONS)));
    texture_.queryLimits(context_.get());
    vertexArray_.queryLimits();
    shader_.queryLimits();
    return true;
}

CDevice::~CDevice() {
    if (context_) {
        destroyDrawable();
        clearCurrent();
        context_.reset();
    }
    if (currentDevice() == this) setCurrentDevice(nullptr);
}

bool CDevice::makeCurrent() {
    if (!context_) return false;
    if (platform::GLContext::current() == context_.get()) return true;
    if (!context_->makeCurrent()) return false;
    setCurrentDevice(this);
    return true;
}

void CDevice::clearCurrent() {
    if (!context_ || platform::GLContext::current() != context_.get()) return;
    setCurrentDevice(nullptr);
    platform::GLContext::clearCurrent();
}

void CDevice::finish() {
    gl::Finish();
    drawCounter_ = 0;
}

void CDevice::setDrawsBetweenFinish(int n) {
    drawsBetweenFinish_ = n;
    drawCounter_ = 0;
}

void CDevice::flush() {
    gl::Flush();
}

// ---------------------------------------------------------------------------------------------
// The drawable framebuffer

void CDevice::createDrawable() {
    makeCurrent();
    framebuffer_.bind(nullptr);
    drawableFramebuffer_ = static_cast<CFramebufferObject*>(framebuffer_.createFramebufferObject());
    colorBuffer_ =
        static_cast<CIPhoneColorBufferRenderbuffer*>(framebuffer_.createColorBuffer(context_.get()));
    colorBuffer_->setStorage(context_.get(), layer_);
    drawableFramebuffer_->attachColorBuffer(colorBuffer_);
    viewport_ = {0, 0, 0, 0};
    if (depth_) {
        depthBuffer_ = static_cast<CRenderbuffer*>(
            framebuffer_.createRenderbuffer(RenderbufferFormat::DEPTH_COMPONENT16));
        depthBuffer_->setStorage(colorBuffer_->width(), colorBuffer_->height());
        drawableFramebuffer_->attachRenderbuffer(AttachmentPoint::DEPTH_ATTACHMENT, depthBuffer_);
        colorBuffer_->bind();  // present presents what is bound
    }
}

void CDevice::destroyDrawable() {
    if (!drawableFramebuffer_ && !colorBuffer_ && !depthBuffer_) return;
    makeCurrent();
    if (drawableFramebuffer_) framebuffer_.destroyFramebufferObject(drawableFramebuffer_);
    drawableFramebuffer_ = nullptr;
    delete colorBuffer_;
    colorBuffer_ = nullptr;
    delete depthBuffer_;
    depthBuffer_ = nullptr;
}

bool CDevice::bindDrawableFramebuffer() {
    if (!drawableFramebuffer_) {
        if (!layer_) return false;
        createDrawable();
    }
    framebuffer_.bind(drawableFramebuffer_);
    return true;
}

void CDevice::checkDrawableSize() {
    if (!colorBuffer_) return;
    makeCurrent();
    GLint width = 0, height = 0;
    gl::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    gl::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    bool differs = width != colorBuffer_->width() || height != colorBuffer_->height();
    // The layer's storage does not follow the layer's size by itself here: compare with the
    // layer too, so that a resized layer gets a drawable of its new size.
    if (layer_)
        differs = differs || std::max(1, layer_->width()) != colorBuffer_->width() ||
                  std::max(1, layer_->height()) != colorBuffer_->height();
    if (differs) destroyDrawable();
}

void CDevice::recreateDrawable() {
    if (!drawableFramebuffer_ || !colorBuffer_) return;
    destroyDrawable();
    createDrawable();
}

void CDevice::present() {
    if (!colorBuffer_) return;
    // Present the colour buffer even when another renderbuffer was bound since.
    colorBuffer_->bind();
    colorBuffer_->present(context_.get());
    drawCounter_ = 0;
}

int CDevice::drawableWidth() const {
    return colorBuffer_ ? colorBuffer_->width() : 0;
}
int CDevice::drawableHeight() const {
    return colorBuffer_ ? colorBuffer_->height() : 0;
}

// ---------------------------------------------------------------------------------------------
// Cached clear values and viewport

void CDevice::setClearColor(float r, float g, float b, float a) {
    setClearColor(CVector4(r, g, b, a));
}

void CDevice::setClearColor(const CVector4& color) {
    if (color == clearColor_) return;
    gl::ClearColor(color.x, color.y, color.z, color.w);
    clearColor_ = color;
}

void CDevice::setClearDepth(float depth) {
    if (depth == clearDepth_) return;
    gl::ClearDepthf(depth);
    clearDepth_ = depth;
}

void CDevice::clear(bool color, bool depth) {
    GLbitfield mask = (color ? GL_COLOR_BUFFER_BIT : 0u) | (depth ? GL_DEPTH_BUFFER_BIT : 0u);
    if (scissorTest_.isEnabled()) {
        scissorTest_.setEnabled(false);
        gl::Clear(mask);
        scissorTest_.setEnabled(true);
    } else {
        gl::Clear(mask);
    }
}

void CDevice::setViewport(int x, int y, int width, int height) {
    CRectangle v{x, y, width, height};
    if (v == viewport_) return;
    gl::Viewport(x, y, width, height);
    viewport_ = v;
}

void CDevice::setViewport(const CRectangle& viewport) {
    setViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

// ---------------------------------------------------------------------------------------------
// Drawing

CVertexArrayObject* CDevice::prepareDraw(IShaderProgram* programInterface,
                                         IVertexArrayObject* objectInterface) {
    auto* program = static_cast<CShaderProgram*>(programInterface);
    auto* object = static_cast<CVertexArrayObject*>(objectInterface);
    if (!program || !object) return nullptr;
    program->resolve();
    for (const auto& [name, sampler] : program->samplers()) {
        const int unit = sampler->uploaded();
        if (CTexture2D* texture = texture_.boundTexture(unit)) texture_.bind(unit, texture);
    }
    // A program that did not link must not draw with whatever program GL still has in use.
    if (!shader_.use(program)) return nullptr;
    const std::uint32_t mask = object->enabledMask();
    const std::uint32_t on = mask & ~enabledAttributes_;
    const std::uint32_t off = enabledAttributes_ & ~mask;
    for (GLuint i = 0; i < 32; ++i)
        if (on & (1u << i)) gl::EnableVertexAttribArray(i);
    for (GLuint i = 0; i < 32; ++i)
        if (off & (1u << i)) gl::DisableVertexAttribArray(i);
    enabledAttributes_ = mask;
    return object;
}

void CDevice::countDraw() {
    if (drawsBetweenFinish_ < 1) return;
    if (drawCounter_ >= 1 && drawCounter_ % drawsBetweenFinish_ == 0)
        finish();
    else
        ++drawCounter_;
}

void CDevice::draw(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive) {
    CVertexArrayObject* o = prepareDraw(program, object);
    if (!o) return;
    vertexArray_.draw(*o, primitive);
    countDraw();
}

void CDevice::drawRange(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive,
                        int first, int count) {
    if (first < 0 || count < 1) return;
    CVertexArrayObject* o = prepareDraw(program, object);
    if (!o) return;
    vertexArray_.drawRange(*o, primitive, first, count);
    countDraw();
}

void CDevice::drawInstanced(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive,
                            int instances) {
    CVertexArrayObject* o = prepareDraw(program, object);
    if (!o) return;
    vertexArray_.drawInstanced(*o, primitive, instances);
    countDraw();
}

void CDevice::drawRangeInstanced(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive,
                                 int first, int count, int instances) {
    if (first < 0 || count < 1) return;
    CVertexArrayObject* o = prepareDraw(program, object);
    if (!o) return;
    vertexArray_.drawRangeInstanced(*o, primitive, first, count, instances);
    countDraw();
}

// ---------------------------------------------------------------------------------------------
// Markers and errors

void CDevice::insertEventMarker(const std::string& text) {
    if (!supportsDebugMarker() || text.empty()) return;
    gl::InsertEventMarkerEXT(0, text.c_str());
}

void CDevice::markFrameBoundary() {
    if (!supportsDebugMarker()) return;
    gl::InsertEventMarkerEXT(0, "com.apple.GPUTools.event.debug-frame");
}

bool CDevice::checkError() {
    GLenum code = gl::GetError();
    if (code == GL_NO_ERROR) return false;
    std::printf("glGetError(): %d, x%x\n", static_cast<int>(code), static_cast<unsigned>(code));
    return true;
}

}  // namespace HM::Graphics
