#include "graphics/Device.h"

#include "platform/gl/Context.h"
#include "platform/gl/DrawGate.h"
#include "platform/gl/GL.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace HM::Graphics {

namespace {
// The device whose context is current on this thread (the warm-ups run devices on threads of their own).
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

std::string CDeviceCapabilities::missingEssential() const {
    // The engine's work textures hold half floats that every pass renders into and reads back
    // filtered, and its programs compute in single precision.
    if (!halfFloatRenderable) return "rendering into half-float (RGBA16F) textures";
    if (!halfFloatFilterable) return "filtering half-float textures";
    if (highpFragmentBits < 23) return "single-precision (highp) floats in fragment shaders";
    return {};
}

namespace {

std::atomic<CapabilityFilter> gCapabilityFilter{nullptr};
std::mutex gProblemMutex;
std::string gProblem;
int gProblemCount = 0;

// A probe's own target: a texture of the format bound as the colour of a framebuffer of its own,
// for as long as it lives; the texture and framebuffer bound before come back when it goes.
class ProbeTarget {
public:
    ProbeTarget(GLenum internalFormat, GLsizei side) {
        gl::GetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture_);
        gl::GetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer_);
        gl::GenTextures(1, &texture_);
        gl::BindTexture(GL_TEXTURE_2D, texture_);
        gl::TexStorage2D(GL_TEXTURE_2D, 1, internalFormat, side, side);
        gl::GenFramebuffers(1, &framebuffer_);
        gl::BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    }
    ~ProbeTarget() {
        gl::BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer_));
        gl::DeleteFramebuffers(1, &framebuffer_);
        gl::BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture_));
        gl::DeleteTextures(1, &texture_);
    }
    ProbeTarget(const ProbeTarget&) = delete;
    ProbeTarget& operator=(const ProbeTarget&) = delete;

    static bool complete() { return gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

private:
    GLint previousTexture_ = 0, previousFramebuffer_ = 0;
    GLuint texture_ = 0, framebuffer_ = 0;
};

// Whether a texture of this format can be a complete framebuffer's colour attachment.
bool colorRenderable(GLenum internalFormat) {
    ProbeTarget target(internalFormat, 4);
    return gl::GetError() == GL_NO_ERROR && ProbeTarget::complete();
}

GLuint compiledShader(GLenum type, const char* text) {
    const GLuint shader = gl::CreateShader(type);
    gl::ShaderSource(shader, 1, &text, nullptr);
    gl::CompileShader(shader);
    return shader;
}

// Draws 1 + 0.75 / 1024 (between the halves 1 and 1 + 1 / 1024) into a half-float target with a
// program that does not read it, and reads back which half was stored. Known per driver for the
// life of the process.
bool storesHalfFloatsTowardZero(const std::string& driver) {
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    {
        std::lock_guard lock(mutex);
        if (auto it = known.find(driver); it != known.end()) return it->second;
    }
    const GLuint vertex = compiledShader(GL_VERTEX_SHADER,
                                         "#version 300 es\nvoid main() {\n"
                                         "    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);\n"
                                         "}\n");
    const GLuint fragment = compiledShader(GL_FRAGMENT_SHADER,
                                           "#version 300 es\nprecision highp float;\nuniform float uValue;\n"
                                           "out vec4 color;\nvoid main() { color = vec4(uValue, -uValue, 0.0, 1.0); }\n");
    const GLuint program = gl::CreateProgram();
    gl::AttachShader(program, vertex);
    gl::AttachShader(program, fragment);
    gl::LinkProgram(program);
    GLint linked = GL_FALSE;
    gl::GetProgramiv(program, GL_LINK_STATUS, &linked);
    GLint previousProgram = 0, viewport[4] = {0, 0, 0, 0};
    gl::GetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    gl::GetIntegerv(GL_VIEWPORT, viewport);
    float stored[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    {
        ProbeTarget target(GL_RGBA16F, 1);
        if (linked == GL_TRUE && ProbeTarget::complete()) {
            gl::Viewport(0, 0, 1, 1);
            gl::UseProgram(program);
            gl::Uniform1f(gl::GetUniformLocation(program, "uValue"), 1.0f + 0.75f / 1024.0f);
            gl::DrawArrays(GL_TRIANGLES, 0, 3);
            gl::ReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, stored);
        }
    }
    const bool towardZero = stored[0] == 1.0f && stored[1] == -1.0f;
    gl::UseProgram(static_cast<GLuint>(previousProgram));
    gl::Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    gl::DeleteProgram(program);
    gl::DeleteShader(vertex);
    gl::DeleteShader(fragment);
    while (gl::GetError() != GL_NO_ERROR) {
    }
    std::lock_guard lock(mutex);
    known[driver] = towardZero;
    return towardZero;
}

// The record of the current context.
CDeviceCapabilities probeCapabilities() {
    CDeviceCapabilities c;
    while (gl::GetError() != GL_NO_ERROR) {
    }
    const char* extensions = reinterpret_cast<const char*>(gl::GetString(GL_EXTENSIONS));
    c.fill(extensions);
    const auto text = [](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(gl::GetString(name));
        return std::string(value != nullptr ? value : "");
    };
    c.renderer = text(GL_RENDERER);
    c.version = text(GL_VERSION);
    // A framebuffer whose attachment the driver cannot render into is incomplete: asking that is
    // surer than reading the extension list.
    c.halfFloatRenderable = colorRenderable(GL_RGBA16F);
    c.rgbHalfFloatRenderable = c.halfFloatRenderable && colorRenderable(GL_RGB16F);
    c.floatRenderable = colorRenderable(GL_RGBA32F);
    c.halfFloatFilterable = true;  // every OpenGL ES 3.0 driver filters RGBA16F, RGB16F, RG16F, R16F
    c.floatFilterable = extensionListed(extensions, "GL_OES_texture_float_linear");
    c.floatBlend = extensionListed(extensions, "GL_EXT_float_blend");
    GLint size = 0;
    gl::GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    c.maxTextureSize = size;
    GLint units = 0;
    gl::GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    c.fragmentTextureUnits = units;
    GLint range[2] = {0, 0};
    GLint precision = 0;
    gl::GetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
    c.highpFragmentBits = precision;
    c.halfFloatStoresTowardZero = c.halfFloatRenderable && storesHalfFloatsTowardZero(c.renderer + ", " + c.version);
    const char* fetch = std::getenv("QUILLORA_GL_FETCH");
    c.targetCopyForced = fetch != nullptr && std::strcmp(fetch, "copy") == 0;
    return c;
}

// Says once in the process, on standard error, that the driver cannot run the engine.
void reportDriverProblem(const std::string& message) {
    std::lock_guard lock(gProblemMutex);
    if (gProblemCount++ == 0) std::fprintf(stderr, "%s\n", message.c_str());
    gProblem = message;
}

}  // namespace

CapabilityFilter setCapabilityFilter(CapabilityFilter filter) {
    return gCapabilityFilter.exchange(filter);
}

std::string driverProblem() {
    std::lock_guard lock(gProblemMutex);
    return gProblem;
}

int driverProblemCount() {
    std::lock_guard lock(gProblemMutex);
    return gProblemCount;
}

const CDeviceCapabilities& capabilitiesOf(const IDevice& device) {
    return static_cast<const CDevice&>(device).capabilities();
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
    : texture_(*this), framebuffer_(*this), depth_(depth), layer_(layer) {
    vertexArray_.setDevice(this);
}

bool CDevice::initialize(platform::GLContext* share) {
    for (;;) {
        context_ = platform::GLContext::create(share);
        if (!context_ || !makeCurrent()) return false;
        capabilities_ = probeCapabilities();
        if (CapabilityFilter filter = gCapabilityFilter.load()) filter(capabilities_);
        const std::string missing = capabilities_.missingEssential();
        if (missing.empty()) break;
        // Drawing on without it would give blank pages: say which driver lacks what, once, and
        // make this and every later context on the software renderer, unless told not to.
        std::string message = "Quillora: the OpenGL ES driver \"" + capabilities_.renderer + "\" (" +
                              capabilities_.version + ") lacks " + missing + ", which the engine needs; ";
        const bool shared = share != nullptr;
        clearCurrent();
        context_.reset();
        if (shared || !platform::GLContext::fallBackToSoftware()) {
            reportDriverProblem(message + (std::getenv("QUILLORA_GL") != nullptr &&
                                                   std::strcmp(std::getenv("QUILLORA_GL"), "hardware") == 0
                                               ? "QUILLORA_GL=hardware forbids falling back to llvmpipe"
                                               : "no other driver to fall back to"));
            return false;
        }
        reportDriverProblem(message + "drawing with Mesa's llvmpipe instead");
    }
    GLint dims[2] = {0, 0};
    gl::GetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    maxViewport_ = {dims[0], dims[1]};
    shader_.setTargetReadsByCopy(capabilities_.readsTargetByCopy());
    texture_.queryLimits(context_.get());
    vertexArray_.queryLimits();
    shader_.queryLimits();
    return true;
}

void CDevice::setCapabilities(const CDeviceCapabilities& capabilities) {
    capabilities_ = capabilities;
    shader_.setTargetReadsByCopy(capabilities_.readsTargetByCopy());
}

CDevice::~CDevice() {
    heldClear_ = nullptr;  // its target goes with the context
    if (context_) {
        releaseTargetCopies();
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
    carryOutHeldClear();
    setCurrentDevice(nullptr);
    platform::GLContext::clearCurrent();
}

void CDevice::finish() {
    carryOutHeldClear();
    gl::Finish();
    drawCounter_ = 0;
}

void CDevice::setDrawsBetweenFinish(int n) {
    drawsBetweenFinish_ = n;
    drawCounter_ = 0;
}

void CDevice::flush() {
    carryOutHeldClear();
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
    carryOutHeldClear();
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
    carryOutHeldClear();  // a held clear clears to the colour it was asked with
    gl::ClearColor(color.x, color.y, color.z, color.w);
    clearColor_ = color;
}

void CDevice::setClearDepth(float depth) {
    if (depth == clearDepth_) return;
    gl::ClearDepthf(depth);
    clearDepth_ = depth;
}

// Most passes clear their target and then draw a quad over all of it, which on a software
// renderer writes every pixel twice. Rather than have each pass say whether its draw covers the
// target (a promise that silently breaks when a pass later changes its viewport, matrix, blending
// or program), a colour clear of a texture target is held here, and the one place that sees
// every condition decides at the next draw: a whole covering quad (declareCoveringQuad) with
// its declared matrix, a viewport equal to the target, blending, scissor, culling and depth test
// off, and a program that neither discards nor reads its target drops it; any other draw,
// reading the target's pixels, binding it for reading, binding another framebuffer, changing
// attachments, a new clear colour, finish, flush and present carry it out first. A pass whose
// program is missing or failed to link draws nothing, so its target is still cleared.
void CDevice::clear(bool color, bool depth) {
    const CFramebufferObject* bound = framebuffer_.boundObject();
    if (color && !depth && bound != nullptr && bound != drawableFramebuffer_ &&
        bound->colorTexture() != nullptr) {
        heldClear_ = framebuffer_.boundObject();  // a clear held before writes the same pixels
        return;
    }
    carryOutHeldClear();
    clearNow((color ? GL_COLOR_BUFFER_BIT : 0u) | (depth ? GL_DEPTH_BUFFER_BIT : 0u));
}

void CDevice::clearNow(unsigned mask) {
    if (scissorTest_.isEnabled()) {
        scissorTest_.setEnabled(false);
        gl::Clear(mask);
        scissorTest_.setEnabled(true);
    } else {
        gl::Clear(mask);
    }
}

void CDevice::carryOutHeldClear() {
    if (heldClear_ == nullptr) return;
    // The held target is the bound framebuffer object with the attachment it had: binding
    // another or changing its attachments carries the clear out first.
    heldClear_ = nullptr;
    clearNow(GL_COLOR_BUFFER_BIT);
}

void CDevice::carryOutHeldClearOf(const ITexture2D* texture) {
    if (heldClear_ != nullptr && texture != nullptr && heldClear_->colorTexture() == texture)
        carryOutHeldClear();
}

void CDevice::declareCoveringQuad(IVertexArrayObject* object, int attributeIndex,
                                  const std::string& attribute, const std::string& matrixUniform,
                                  const CMatrix4& matrix) {
    if (object == nullptr || attribute.empty() || matrixUniform.empty()) return;
    forgetCoveringQuad(object);
    coveringQuads_.push_back({object, attributeIndex, attribute, matrixUniform, matrix,
                              "gl_Position=" + matrixUniform + "*vec4(" + attribute + ",1.0)"});
}

void CDevice::forgetCoveringQuad(const IVertexArrayObject* object) {
    std::erase_if(coveringQuads_, [&](const CoveringQuad& q) { return q.object == object; });
}

bool CDevice::drawCoversHeldTarget(const CShaderProgram& program, const CVertexArrayObject& object,
                                   PrimitiveType primitive) const {
    if (heldClear_ == nullptr || heldClear_ != framebuffer_.boundObject()) return false;
    if (primitive != PrimitiveType::TRIANGLE_STRIP) return false;
    const CRectangle whole{0, 0, heldClear_->colorWidth(), heldClear_->colorHeight()};
    if (viewport_ != whole || whole.width < 1 || whole.height < 1) return false;
    if (blending_.isEnabled() || scissorTest_.isEnabled() || culling_.isEnabled() || depthTest_.isEnabled())
        return false;
    if (program.mayKeepTarget()) return false;
    for (const CoveringQuad& quad : coveringQuads_) {
        if (quad.object != &object) continue;
        if (program.attributeIndex(quad.attribute) != quad.attributeIndex) return false;
        if (program.positionStatement() != quad.positionStatement) return false;
        bool transpose = true;
        const CMatrix4* matrix = program.uploadedMatrix4(quad.matrixUniform, transpose);
        return matrix != nullptr && !transpose && *matrix == quad.matrix;
    }
    return false;
}

void CDevice::settleHeldClear(const CShaderProgram* program, const CVertexArrayObject* object,
                              PrimitiveType primitive, bool whole) {
    if (heldClear_ == nullptr) return;
    if (whole && program != nullptr && object != nullptr &&
        drawCoversHeldTarget(*program, *object, primitive)) {
        heldClear_ = nullptr;
        ++droppedClears_;
    } else {
        carryOutHeldClear();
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
    if (program->readsTargetCopy()) copyTargetFor(*program);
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

// A driver without framebuffer fetch: the program reads the texel under each fragment from a
// copy of its target made just before the draw. A blit without filtering copies the texels as
// they are, whatever the format; the scratch textures are kept for the next pass of the same size
// and format (a frame alternates among a few).
void CDevice::copyTargetFor(CShaderProgram& program) {
    CFramebufferObject* bound = framebuffer_.boundObject();
    if (bound == nullptr) return;
    const int width = bound->colorWidth();
    const int height = bound->colorHeight();
    if (width < 1 || height < 1) return;
    TextureFormat internalFormat = TextureFormat::RGBA8;
    PixelFormat format = PixelFormat::RGBA;
    PixelType type = PixelType::UNSIGNED_BYTE;
    if (const auto* target = static_cast<const CTexture2D*>(bound->colorTexture())) {
        internalFormat = target->internalFormat();
        format = target->pixelFormat();
        type = target->pixelType();
    }
    auto it = std::find_if(targetCopies_.begin(), targetCopies_.end(), [&](const TargetCopy& c) {
        return c.width == width && c.height == height && c.internalFormat == internalFormat &&
               c.format == format && c.type == type;
    });
    TargetCopy copy{};
    if (it != targetCopies_.end()) {
        copy = *it;
        targetCopies_.erase(it);
    } else {
        constexpr std::size_t kKept = 4;
        if (targetCopies_.size() >= kKept) {
            texture_.destroyTexture(targetCopies_.front().texture);
            targetCopies_.erase(targetCopies_.begin());
        }
        const CTextureTemplate nearest{MinFilter::NEAREST, MagFilter::NEAREST, WrapMode::CLAMP_TO_EDGE,
                                       WrapMode::CLAMP_TO_EDGE};
        auto* texture = static_cast<CTexture2D*>(
            texture_.createTexture2D(nearest, width, height, internalFormat, format, type, 4, false, false, nullptr));
        if (texture == nullptr) return;
        copy = {texture, width, height, internalFormat, format, type};
    }
    targetCopies_.push_back(copy);

    carryOutHeldClear();  // the program reads what the clear wrote
    if (targetCopyFramebuffer_ == 0) gl::GenFramebuffers(1, &targetCopyFramebuffer_);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, targetCopyFramebuffer_);
    gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy.texture->glName(), 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, bound->glName());
    const bool scissor = scissorTest_.isEnabled();
    if (scissor) scissorTest_.setEnabled(false);
    gl::BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor) scissorTest_.setEnabled(true);
    gl::BindFramebuffer(GL_FRAMEBUFFER, bound->glName());
    copy.texture->markUsed();

    const int unit = std::min(capabilities_.fragmentTextureUnits, texture_.unitCount()) - 1;
    if (unit < 0) return;
    texture_.bind(unit, copy.texture);
    program.setUniformSampler(kTargetCopySampler, unit);
    program.setUniform2f(kTargetCopyScale, CVector2<float>(1.0f / static_cast<float>(width),
                                                          1.0f / static_cast<float>(height)));
}

void CDevice::releaseTargetCopies() {
    if (targetCopies_.empty() && targetCopyFramebuffer_ == 0) return;
    makeCurrent();
    for (const TargetCopy& copy : targetCopies_) texture_.destroyTexture(copy.texture);
    targetCopies_.clear();
    if (targetCopyFramebuffer_ != 0) gl::DeleteFramebuffers(1, &targetCopyFramebuffer_);
    targetCopyFramebuffer_ = 0;
}

void CDevice::countDraw() {
    if (drawsBetweenFinish_ < 1) return;
    if (drawCounter_ >= 1 && drawCounter_ % drawsBetweenFinish_ == 0)
        finish();
    else
        ++drawCounter_;
}

void CDevice::draw(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive) {
    // Linked before the gate: compiling and linking run on several contexts at once.
    if (program != nullptr) static_cast<CShaderProgram*>(program)->resolve();
    const platform::DrawGate::Draw gate;
    CVertexArrayObject* o = prepareDraw(program, object);
    if (!o) return;
    settleHeldClear(static_cast<CShaderProgram*>(program), o, primitive, true);
    vertexArray_.draw(*o, primitive);
    countDraw();
}

void CDevice::drawRange(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive,
                        int first, int count) {
    if (first < 0 || count < 1) return;
    if (program != nullptr) static_cast<CShaderProgram*>(program)->resolve();
    const platform::DrawGate::Draw gate;
    CVertexArrayObject* o = prepareDraw(program, object);
    if (!o) return;
    carryOutHeldClear();
    vertexArray_.drawRange(*o, primitive, first, count);
    countDraw();
}

void CDevice::drawInstanced(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive,
                            int instances) {
    // Linked before the gate: compiling and linking run on several contexts at once.
    if (program != nullptr) static_cast<CShaderProgram*>(program)->resolve();
    const platform::DrawGate::Draw gate;
    CVertexArrayObject* o = prepareDraw(program, object);
    if (!o) return;
    carryOutHeldClear();
    vertexArray_.drawInstanced(*o, primitive, instances);
    countDraw();
}

void CDevice::drawRangeInstanced(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive,
                                 int first, int count, int instances) {
    if (first < 0 || count < 1) return;
    if (program != nullptr) static_cast<CShaderProgram*>(program)->resolve();
    const platform::DrawGate::Draw gate;
    CVertexArrayObject* o = prepareDraw(program, object);
    if (!o) return;
    carryOutHeldClear();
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
