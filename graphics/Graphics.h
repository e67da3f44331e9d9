// The graphics device layer: small cached-state objects over OpenGL ES 3.
//
// One IDevice stands for the graphics processor. It owns the GL context, the framebuffer that
// draws into its drawable layer (when it has one), and one manager or state object of each
// kind below. Every other graphics object is made by one of those managers and destroyed
// through the same manager. Every setter compares with its cached value and issues no GL call
// when nothing changes; uniforms and sampling parameters are applied lazily at draw/bind time.
//
// All calls happen on the one thread that has the device's context current.
#pragma once

#include "graphics/Enums.h"
#include "graphics/Matrix.h"
#include "graphics/Vector.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
class DrawableLayer;
class GLContext;
class PixelBuffer;
}  // namespace platform

namespace HM::Graphics {

class IShaderProgram;
class IVertexArrayObject;
class IVertexBuffer;
class IIndexBuffer;
class ITexture2D;
class IRenderbuffer;
class IIPhoneColorBufferRenderbuffer;
class IFramebufferObject;
class IShader;
class IVertexArray;
class ITexture;
class ICulling;
class IDepthTest;
class IBlending;
class IFramebuffer;
class IScissorTest;

using PixelBufferRef = std::shared_ptr<platform::PixelBuffer>;

// x, y, width, height (a viewport or a scissor box).
struct CRectangle {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CRectangle&) const = default;
};

struct CSize {
    std::int32_t width = 0, height = 0;
    bool operator==(const CSize&) const = default;
};

// One attribute binding handed to linking ("vaPosition" at 0 for every engine program).
class CVertexAttribute {
public:
    CVertexAttribute(std::int32_t index, std::string name) : index(index), name(std::move(name)) {}
    virtual ~CVertexAttribute() = default;
    std::int32_t index;
    std::string name;
};

// The sampling parameters of a texture.
class CTextureTemplate {
public:
    CTextureTemplate() = default;
    CTextureTemplate(MinFilter min, MagFilter mag, WrapMode s, WrapMode t)
        : minFilter(min), magFilter(mag), wrapS(s), wrapT(t) {}
    virtual ~CTextureTemplate() = default;
    CTextureTemplate(const CTextureTemplate&) = default;
    CTextureTemplate& operator=(const CTextureTemplate&) = default;
    bool operator==(const CTextureTemplate& o) const {
        return minFilter == o.minFilter && magFilter == o.magFilter && wrapS == o.wrapS && wrapT == o.wrapT;
    }
    bool operator!=(const CTextureTemplate& o) const { return !(*this == o); }

    // The parameters a new GL texture has: NEAREST_MIPMAP_LINEAR, LINEAR, REPEAT, REPEAT.
    static CTextureTemplate glDefaults();
    // A template no caller asks for (each field one past its last value): a texture whose
    // applied template is this gets all four parameters set at its next bind.
    static CTextureTemplate unknown();

    MinFilter minFilter = MinFilter::NEAREST;
    MagFilter magFilter = MagFilter::NEAREST;
    WrapMode wrapS = WrapMode::CLAMP_TO_EDGE;
    WrapMode wrapT = WrapMode::CLAMP_TO_EDGE;
};

// ---------------------------------------------------------------------------------------------
// Shaders

class IShaderProgram {
public:
    virtual ~IShaderProgram() = default;

    // Uniform setters only touch memory: a value that differs from the one the graphics
    // processor has is uploaded at the next draw with this program. The locations are looked up
    // once, when the program links. A name a linked program does not have (or has with another
    // type) sets nothing and goes to the missing-uniform handler below.
    virtual void setUniform(const std::string& name, int count, bool transpose, const CMatrix4* matrices) = 0;
    virtual void setUniformSampler(const std::string& name, int textureUnit) = 0;
    virtual void setUniform1f(const std::string& name, float value) = 0;
    virtual void setUniform2f(const std::string& name, const CVector2<float>& value) = 0;

    // Compiles and links once; true when the program is linked (also when it already was).
    // On failure the program stays empty, draws with it are skipped and infoLog() tells why.
    virtual bool link(const std::ostringstream& vertex, const std::string& fragment,
                      const std::vector<CVertexAttribute>& attributes) = 0;
    virtual bool link(const std::string& vertex, const std::ostringstream& fragment,
                      const std::vector<CVertexAttribute>& attributes) = 0;
    virtual bool link(const std::ostringstream& vertex, const std::ostringstream& fragment,
                      const std::vector<CVertexAttribute>& attributes) = 0;
    virtual bool link(const std::string& vertex, const std::string& fragment,
                      const std::vector<CVertexAttribute>& attributes) = 0;

    // The compiler or linker message of the last failed link (empty after a success).
    virtual const std::string& infoLog() const = 0;
};

class IShader {
public:
    virtual ~IShader() = default;
    virtual IShaderProgram* createProgram() = 0;
    // Stops using the program first when it is the current one; none is allowed.
    virtual void deleteProgram(IShaderProgram* program) = 0;
    virtual void unbind() = 0;
    virtual void releaseCompiler() = 0;
    virtual int maxVaryingComponents() const = 0;
    virtual float highFloatMaximum() const = 0;
    virtual float mediumFloatMaximum() const = 0;
    virtual float lowFloatMaximum() const = 0;
    virtual bool supportsHighFloat() const = 0;
    // Whether programs made now read their target from a copy of it (what a program made
    // outside createProgram, a typed program, is constructed with).
    virtual bool targetReadsByCopy() const = 0;
};

// ---------------------------------------------------------------------------------------------
// Textures

class ITexture2D {
public:
    virtual ~ITexture2D() = default;
    // The wanted sampling parameters, applied at the next bind (ignored on immutable storage).
    virtual void setTemplate(const CTextureTemplate& t) = 0;
    virtual CTextureTemplate appliedTemplate() const = 0;
    virtual CTextureTemplate currentTemplate() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual PixelFormat pixelFormat() const = 0;
    virtual bool isCached() const = 0;
};

class ITexture {
public:
    virtual ~ITexture() = default;
    // None when a side exceeds maxSize(). Pixels, when given, fill the whole texture.
    virtual ITexture2D* createTexture2D(const CTextureTemplate& t, int width, int height,
                                        TextureFormat internalFormat, PixelFormat format, PixelType type,
                                        int unpackAlignment, bool mipmaps, bool immutable,
                                        const void* pixels) = 0;
    // A texture made from a BGRA pixel buffer (a new buffer of its size when none is given).
    virtual ITexture2D* createCachedTexture2D(const CTextureTemplate& t, int width, int height,
                                              TextureFormat internalFormat, PixelFormat format,
                                              PixelType type, int unpackAlignment, bool earlyBuffer,
                                              PixelBufferRef buffer) = 0;
    virtual void upload(ITexture2D* texture, int x, int y, int width, int height, int unpackAlignment,
                        const void* pixels) = 0;
    // Re-points a cached texture at another buffer (its contents are uploaded).
    virtual bool setPixelBuffer(ITexture2D* texture, PixelBufferRef buffer) = 0;
    virtual PixelBufferRef pixelBuffer(ITexture2D* texture) = 0;
    // Copies what was drawn into a cached texture back into its pixel buffer, so the processor
    // sees it (the buffers here share no memory with the graphics processor). False for a
    // texture that is not cached or cannot be read.
    virtual bool readBackPixelBuffer(ITexture2D* texture) = 0;
    virtual void destroyTexture(ITexture2D* texture) = 0;
    // Binds the texture (or none) on a unit, applying a pending template.
    virtual void bind(int unit, ITexture2D* texture) = 0;
    virtual int unitCount() const = 0;
    virtual int maxSize() const = 0;
    virtual void flushCache() = 0;

    // Every size is supported: gives the request back unchanged.
    static bool supportedSize(int& /*width*/, int& /*height*/) { return true; }
};

// ---------------------------------------------------------------------------------------------
// Vertex data

class IVertexBuffer {
public:
    virtual ~IVertexBuffer() = default;
    virtual void* map() = 0;
    virtual bool write(int firstVertex, int vertexCount, const void* data) = 0;
    virtual bool unmap() = 0;
    virtual bool reset(int vertexCount, const void* data) = 0;
};

class IIndexBuffer {
public:
    virtual ~IIndexBuffer() = default;
    virtual int indexCount() const = 0;
};

class IVertexArrayObject {
public:
    virtual ~IVertexArrayObject() = default;
    virtual bool setAttribute(IVertexBuffer* buffer, int index, int componentCount, VertexComponentType type,
                              bool normalized, std::int64_t stride, std::int64_t offset) = 0;
    virtual bool setAttribute(IVertexBuffer* buffer, int index, int componentCount, VertexComponentType type,
                              bool normalized, std::int64_t stride, std::int64_t offset, int divisor) = 0;
    virtual void disableAttribute(int index) = 0;
    virtual void setIndexBuffer(IIndexBuffer* buffer) = 0;
};

class IVertexArray {
public:
    virtual ~IVertexArray() = default;
    // stride in bytes per vertex; data (vertexCount * stride bytes) or none.
    virtual IVertexBuffer* createVertexBuffer(bool isStatic, int vertexCount, int stride,
                                              const void* data) = 0;
    virtual void destroyVertexBuffer(IVertexBuffer* buffer) = 0;
    // 16-bit indices.
    virtual IIndexBuffer* createIndexBuffer(int indexCount, const std::uint16_t* data) = 0;
    virtual void destroyIndexBuffer(IIndexBuffer* buffer) = 0;
    virtual IVertexArrayObject* createVertexArrayObject() = 0;
    virtual void destroyVertexArrayObject(IVertexArrayObject* object) = 0;
    virtual float lineWidth() const = 0;
    virtual void setLineWidth(float width) = 0;
};

// ---------------------------------------------------------------------------------------------
// Framebuffers

class IRenderbuffer {
public:
    virtual ~IRenderbuffer() = default;
    virtual void setStorage(int width, int height) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

// The colour buffer whose storage is a drawable layer.
class IIPhoneColorBufferRenderbuffer {
public:
    virtual ~IIPhoneColorBufferRenderbuffer() = default;
    virtual void setStorage(platform::GLContext* context, platform::DrawableLayer* layer) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void bind() = 0;
    virtual void present(platform::GLContext* context) = 0;
};

// Attachment changes are recorded and carried out while the object is bound.
class IFramebufferObject {
public:
    virtual ~IFramebufferObject() = default;
    virtual bool attachRenderbuffer(AttachmentPoint point, IRenderbuffer* renderbuffer) = 0;
    virtual bool attachColorBuffer(IIPhoneColorBufferRenderbuffer* colorBuffer) = 0;
    virtual bool attachTexture(AttachmentPoint point, ITexture2D* texture) = 0;
    virtual bool detach(AttachmentPoint point) = 0;
};

class IFramebuffer {
public:
    virtual ~IFramebuffer() = default;
    virtual IRenderbuffer* createRenderbuffer(RenderbufferFormat format) = 0;
    virtual IIPhoneColorBufferRenderbuffer* createColorBuffer(platform::GLContext* context) = 0;
    virtual IFramebufferObject* createFramebufferObject() = 0;
    virtual void destroyFramebufferObject(IFramebufferObject* object) = 0;
    // None binds the default framebuffer.
    virtual bool bind(IFramebufferObject* object) = 0;
    // Reads the whole colour area / a rectangle of the bound framebuffer object into the
    // destination, rows bottom to top, tightly packed apart from the pack alignment.
    virtual bool readPixels(PixelFormat format, ReadPixelType type, int packAlignment, void* destination) = 0;
    virtual bool readPixels(int x, int y, int width, int height, PixelFormat format, ReadPixelType type,
                            int packAlignment, void* destination) = 0;
    // As above, but never writes past `destinationSize` bytes: false (nothing read) when the
    // rectangle does not fit there with the given alignment.
    virtual bool readPixels(int x, int y, int width, int height, PixelFormat format, ReadPixelType type,
                            int packAlignment, void* destination, std::size_t destinationSize) = 0;
    // Reads a rectangle into a destination with its own bytes per row, copying at most
    // `destinationRows` rows and `destinationBytesPerRow` bytes a row; flipRows puts the top
    // row first. False when nothing is bound or the rectangle is refused.
    virtual bool readPixelsInto(int x, int y, int width, int height, PixelFormat format, ReadPixelType type,
                                void* destination, std::size_t destinationBytesPerRow, int destinationRows,
                                bool flipRows) = 0;
};

// ---------------------------------------------------------------------------------------------
// Pipeline state

class ICulling {
public:
    virtual ~ICulling() = default;
    virtual void setCullFace(CullFace face) = 0;
    virtual CullFace cullFace() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

class IDepthTest {
public:
    virtual ~IDepthTest() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setFunction(DepthFunction function) = 0;
    virtual DepthFunction function() const = 0;
    virtual void setWriteMask(bool mask) = 0;
    virtual bool writeMask() const = 0;
    virtual float rangeNear() const = 0;
    virtual float rangeFar() const = 0;
    virtual void setRange(float nearValue, float farValue) = 0;
};

class IBlending {
public:
    virtual ~IBlending() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setFunction(BlendSourceFactor sourceRGB, BlendDestinationFactor destinationRGB,
                             BlendSourceFactor sourceAlpha, BlendDestinationFactor destinationAlpha) = 0;
    virtual BlendSourceFactor sourceRGB() const = 0;
    virtual BlendDestinationFactor destinationRGB() const = 0;
    virtual BlendSourceFactor sourceAlpha() const = 0;
    virtual BlendDestinationFactor destinationAlpha() const = 0;
    virtual void setEquation(BlendEquation rgb, BlendEquation alpha) = 0;
    virtual BlendEquation equationRGB() const = 0;
    virtual BlendEquation equationAlpha() const = 0;
};

class IScissorTest {
public:
    virtual ~IScissorTest() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setBox(int x, int y, int width, int height) = 0;
    virtual void setBox(const CRectangle& box) = 0;
    virtual CRectangle box() const = 0;
};

// ---------------------------------------------------------------------------------------------
// The device

// What the driver offers that the engine and the shader generators depend on: the fourteen
// capability flags (extensions listed) and what is probed at creation beyond them. One record per
// device, filled once when its context is made; read through capabilitiesOf().
struct CDeviceCapabilities {
    // The flags, in getter order.
    bool flags[14] = {true, true,  true, true,  false, true,  true,
                      true, false, true, false, false, false, true};
    enum Index {
        kRGBA8Renderbuffers = 1,
        kHalfFloatColorBuffers = 4,
        kFramebufferFetch = 8,
        kImmutableTextures = 9,
        kBGRARead = 10,
        kDebugMarker = 11,
        kDebugLabel = 12,
    };
    // GL_RENDERER and GL_VERSION.
    std::string renderer;
    std::string version;
    // Colour-renderable (a framebuffer with one as its colour attachment is complete): RGBA16F,
    // RGB16F (else the engine's three-channel half-float textures are made RGBA16F), RGBA32F.
    bool halfFloatRenderable = false;
    bool rgbHalfFloatRenderable = false;
    bool floatRenderable = false;
    // Linear filtering: half floats (core in OpenGL ES 3.0), full floats (OES_texture_float_linear).
    bool halfFloatFilterable = false;
    bool floatFilterable = false;
    // Blending onto 32-bit float targets (EXT_float_blend).
    bool floatBlend = false;
    int maxTextureSize = 0;
    // Texture units a fragment shader can sample (the copy of a target goes on the last).
    int fragmentTextureUnits = 0;
    // Bits of precision of highp float in fragment shaders (0: no highp there).
    int highpFragmentBits = 0;
    // A program that does not read its target stores a value between two half floats as the one
    // nearer zero (llvmpipe does; most drivers round to the nearest). Passes that reproduce the
    // store's rounding inside one program run only where it is known.
    bool halfFloatStoresTowardZero = false;
    // Every program that reads its target reads a copy of it instead of fetching it, although the
    // driver can fetch (QUILLORA_GL_FETCH=copy): the copy form, for tests and measurements.
    bool targetCopyForced = false;

    bool framebufferFetch() const { return flags[kFramebufferFetch]; }
    bool bgraRead() const { return flags[kBGRARead]; }
    // Whether programs that read their target are made in the copy form.
    bool readsTargetByCopy() const { return targetCopyForced || !framebufferFetch(); }
    // Fills the extension-dependent flags from a GL_EXTENSIONS string (null counts as empty).
    void fill(const char* extensions);
    // The first capability the engine cannot draw without that this record lacks, named for a
    // user; empty when none is missing.
    std::string missingEssential() const;
};

class IDevice;
// The capability record of a device made by createDevice.
const CDeviceCapabilities& capabilitiesOf(const IDevice& device);

// Lets a test stand in for a driver's answers: called on every record right after it is probed,
// before anything reads it (none restores the driver's own answers). Returns the previous one.
using CapabilityFilter = void (*)(CDeviceCapabilities& capabilities);
CapabilityFilter setCapabilityFilter(CapabilityFilter filter);

// The message given when the driver lacks a capability the engine cannot do without (empty when
// none was), and how many times such a driver was met in this process; the message is printed on
// standard error the first time only.
std::string driverProblem();
int driverProblemCount();

class IDevice {
public:
    virtual ~IDevice() = default;

    virtual bool makeCurrent() = 0;
    virtual void clearCurrent() = 0;
    virtual void finish() = 0;
    virtual void setDrawsBetweenFinish(int n) = 0;
    virtual void flush() = 0;
    virtual bool hasDrawableFramebuffer() const = 0;
    virtual void checkDrawableSize() = 0;
    virtual void recreateDrawable() = 0;
    virtual void present() = 0;
    // False for an off-screen device (no layer).
    virtual bool bindDrawableFramebuffer() = 0;
    virtual void setClearColor(float r, float g, float b, float a) = 0;
    virtual void setClearColor(const CVector4& color) = 0;
    virtual CVector4 clearColor() const = 0;
    virtual void setClearDepth(float depth) = 0;
    virtual float clearDepth() const = 0;
    // Clears the bound framebuffer (never scissored). A colour-only clear of a framebuffer object
    // whose colour attachment is a texture is held back: a draw of the covering quad (below) that
    // writes every pixel of that texture drops it unseen; anything else that could see or keep
    // part of what the clear writes carries it out first (see CDevice).
    virtual void clear(bool color, bool depth) = 0;
    // Declares that `object`, drawn whole as a triangle strip, covers the whole viewport when the
    // program places its vertices with exactly "gl_Position = MATRIX * vec4(ATTRIBUTE, 1.0)",
    // binds ATTRIBUTE at `attributeIndex` and has `matrix` in its MATRIX uniform. The caller keeps
    // the object's vertices as they were when it declared it; destroying the object ends it.
    virtual void declareCoveringQuad(IVertexArrayObject* object, int attributeIndex,
                                     const std::string& attribute, const std::string& matrixUniform,
                                     const CMatrix4& matrix) = 0;
    virtual int drawableWidth() const = 0;
    virtual int drawableHeight() const = 0;
    virtual void setViewport(int x, int y, int width, int height) = 0;
    virtual void setViewport(const CRectangle& viewport) = 0;
    virtual CRectangle viewport() const = 0;
    virtual CSize maxViewportDimensions() const = 0;

    virtual IShader* shader() = 0;
    virtual IVertexArray* vertexArray() = 0;
    virtual ITexture* texture() = 0;
    virtual ICulling* culling() = 0;
    virtual IDepthTest* depthTest() = 0;
    virtual IBlending* blending() = 0;
    virtual IFramebuffer* framebuffer() = 0;
    virtual IScissorTest* scissorTest() = 0;

    // Binds the program's sampler textures again, uses the program (uploading changed
    // uniforms), enables the object's attribute arrays and draws. A program that is not linked
    // draws nothing.
    virtual void draw(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive) = 0;
    virtual void drawRange(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive,
                           int first, int count) = 0;
    virtual void drawInstanced(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive,
                               int instances) = 0;
    virtual void drawRangeInstanced(IShaderProgram* program, IVertexArrayObject* object,
                                    PrimitiveType primitive, int first, int count, int instances) = 0;

    virtual void insertEventMarker(const std::string& text) = 0;
    virtual void markFrameBoundary() = 0;
    // Prints "glGetError(): %d, x%x\n" and returns true when GL reports an error.
    virtual bool checkError() = 0;

    virtual bool reservedCapability0() const = 0;
    virtual bool supportsRGBA8Renderbuffers() const = 0;
    virtual bool reservedCapability2() const = 0;
    virtual bool reservedCapability3() const = 0;
    virtual bool supportsHalfFloatColorBuffers() const = 0;
    virtual bool reservedCapability5() const = 0;
    virtual bool reservedCapability6() const = 0;
    virtual bool reservedCapability7() const = 0;
    virtual bool supportsFramebufferFetch() const = 0;
    virtual bool supportsImmutableTextures() const = 0;
    virtual bool supportsBGRARead() const = 0;
    virtual bool supportsDebugMarker() const = 0;
    virtual bool supportsDebugLabel() const = 0;
    virtual bool reservedCapability13() const = 0;

    // The device's GL context (for the colour buffer and the platform layer).
    virtual platform::GLContext* context() const = 0;
};

// A new device on the layer (none = off-screen: no drawable framebuffer), sharing GL objects
// with `share` when given. Its context is made current on the calling thread. None when no
// GL context can be made.
std::unique_ptr<IDevice> createDevice(platform::DrawableLayer* layer, bool opaque, bool srgb, bool depth,
                                      bool retained, IDevice* share = nullptr);
// The calling thread's current device (set by makeCurrent), or none.
void setCurrentDevice(IDevice* device);
IDevice* currentDevice();

// Called when a linked program is asked to set a uniform it does not have: a name its text does
// not declare (a misspelling) or a uniform of another type. (A uniform the text declares but never
// reads was dropped by the compiler; setting it does nothing and is no error.) Debug builds stop
// there by default; other builds ignore it unless a handler is installed (the tests install one
// that records). Returns the handler it replaces; none restores the default.
using MissingUniformHandler = void (*)(const std::string& name);
MissingUniformHandler setMissingUniformHandler(MissingUniformHandler handler);

// The programs compiled and linked in this process so far (on any thread) and the milliseconds
// spent in the compiler and linker for them: what the benchmark's profile reports.
struct ProgramLinkStatistics {
    long long count = 0;
    double milliseconds = 0.0;
};
ProgramLinkStatistics programLinkStatistics();

// The texture storage alive in this process and the most that was alive at once: a software
// renderer keeps every texture in ordinary memory, so this is most of a large frame's footprint.
// Bytes are counted as the storage is commonly laid out (three-channel formats padded to four,
// mipmaps a third more). With QUILLORA_TEXTURE_LOG set, every texture made and released is
// written to standard error with its size, format, bytes and the running total.
struct TextureMemoryStatistics {
    long long liveBytes = 0;
    long long peakBytes = 0;
    long long liveCount = 0;
    long long madeBytes = 0;  // the storage of every texture made so far, released or not
};
TextureMemoryStatistics textureMemoryStatistics();
// Starts a new peak from what is alive now.
void resetTextureMemoryPeak();

// While on for the calling thread, a program's link keeps its texts (and the uniform values set on
// it) and compiles only when the program is first drawn with, or asked for its GL name or log: a
// frame then waits only for the programs it uses. link() answers true for such a program; a
// failure shows when it is compiled, as it would have at link. Returns the previous setting.
bool setProgramLinkingDeferred(bool deferred);

// The copy form of a fragment text that reads its target (gl_LastFragData[0], framebuffer fetch),
// for drivers that cannot fetch: the extension line goes, and every read of the target becomes a
// read of the texel under the fragment in a copy of the target that the device makes before each
// draw (sampler kTargetCopySampler, never filtered; kTargetCopyScale holds one over the target's
// size). The values read are the target's, so the program's arithmetic is unchanged. A text that
// asks for the extension without reading its target loses the extension line only; any other
// text is returned as it is.
std::string targetCopyForm(const std::string& fragment);
inline constexpr const char* kTargetCopySampler = "uTargetCopy";
inline constexpr const char* kTargetCopyScale = "uTargetCopyScale";

// Whether `name` is a whole blank-separated entry of an extension list (an empty name always
// is; a null list counts as empty).
bool extensionListed(const char* extensions, const std::string& name);

}  // namespace HM::Graphics
