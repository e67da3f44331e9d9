// Draws a test pattern through the graphics device layer into an on-screen-style drawable,
// presents it, and writes the presented frame to a PNG whose path it prints.
//
//   quillora-test-pattern [--out FILE] [--size WxH]
#include "graphics/Graphics.h"
#include "media/Bitmap.h"
#include "media/Image.h"
#include "media/ImageFiles.h"
#include "platform/gl/Context.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using namespace HM::Graphics;

// One attribute serves twice: the corner in 0 to 1 is passed on as the texture coordinate and
// stretched to clip space, where 0.25 becomes -0.5. Since y grows upwards there, p.y above 0.5 in
// the fragment shader is the upper half.
const char* kVertex = R"(
attribute vec2 vaPosition;
varying highp vec2 vTexCoord;
void main() {
    vTexCoord = vaPosition;
    gl_Position = vec4(vaPosition * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Colour bars over the upper half, a grey ramp below them and a checkerboard at the bottom,
// with a white frame: every part of the path (orientation, colour order, filtering) shows.
const char* kFragment = R"(
precision highp float;
varying highp vec2 vTexCoord;
uniform vec2 uSize;
void main() {
    vec2 p = vTexCoord;
    vec2 px = p * uSize;
    vec3 c;
    if (p.y > 0.5) {
        float bar = floor(p.x * 8.0);
        vec3 bars[8];
        bars[0] = vec3(1.0); bars[1] = vec3(1.0, 1.0, 0.0); bars[2] = vec3(0.0, 1.0, 1.0);
        bars[3] = vec3(0.0, 1.0, 0.0); bars[4] = vec3(1.0, 0.0, 1.0); bars[5] = vec3(1.0, 0.0, 0.0);
        bars[6] = vec3(0.0, 0.0, 1.0); bars[7] = vec3(0.0);
        c = bars[int(bar)] * 0.75;
    } else if (p.y > 0.25) {
        c = vec3(p.x);
    } else {
        float check = mod(floor(px.x / 16.0) + floor(px.y / 16.0), 2.0);
        c = vec3(0.15 + 0.7 * check);
    }
    if (px.x < 2.0 || px.y < 2.0 || px.x > uSize.x - 2.0 || px.y > uSize.y - 2.0) c = vec3(1.0);
    gl_FragColor = vec4(c, 1.0);
}
)";

// Accepts exactly two numbers from 1 to 8192 around an x. Both parses must use up their text, so
// 640x400 passes while 640x400px and x400 fail. On failure width and height may already be
// changed; main() then quits without using them.
bool parseSize(const std::string& text, int& width, int& height) {
    auto x = text.find('x');
    if (x == std::string::npos) return false;
    auto a = std::from_chars(text.data(), text.data() + x, width);
    auto b = std::from_chars(text.data() + x + 1, text.data() + text.size(), height);
    return a.ec == std::errc() && b.ec == std::errc() && a.ptr == text.data() + x &&
           b.ptr == text.data() + text.size() && width > 0 && height > 0 && width <= 8192 && height <= 8192;
}

}  // namespace

// Returns 2 for bad arguments and 1 when drawing or writing fails. Errors go to stderr, so stdout
// carries nothing but the path of a finished picture.
int main(int argc, char** argv) {
    std::filesystem::path out = std::filesystem::temp_directory_path() / "quillora-test-pattern.png";
    int width = 640, height = 400;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--size" && i + 1 < argc && parseSize(argv[i + 1], width, height)) {
            // The size was read from the next argument without moving i, so it is skipped here.
            ++i;
        } else {
            // Unknown arguments, an option without its value and a size that parseSize() refuses
            // all end up here.
            std::fprintf(stderr, "usage: quillora-test-pattern [--out FILE.png] [--size WxH]\n");
            return 2;
        }
    }

    // Declared before the device, which is given its address, so that it is destroyed after it.
    platform::DrawableLayer layer(width, height);
    auto device = createDevice(&layer, true, false, false, false);
    if (!device) {
        std::fprintf(stderr, "quillora-test-pattern: no OpenGL ES 3 device\n");
        return 1;
    }
    IShaderProgram* program = device->shader()->createProgram();
    if (!program->link(kVertex, kFragment, {CVertexAttribute(0, "vaPosition")})) {
        std::fprintf(stderr, "quillora-test-pattern: the test pattern program did not link:\n%s\n", program->infoLog().c_str());
        return 1;
    }
    // Corners in strip order: the two triangles share the edge from 1, 0 to 0, 1 and together
    // cover the whole drawable.
    const float quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
    IVertexBuffer* vertices = device->vertexArray()->createVertexBuffer(true, 4, 8, quad);
    IVertexArrayObject* vao = device->vertexArray()->createVertexArrayObject();
    // Index 0 is the one vaPosition was tied to at linking. Each vertex is two floats, which makes
    // the stride 8 bytes.
    vao->setAttribute(vertices, 0, 2, VertexComponentType::FLOAT, false, 8, 0);

    device->bindDrawableFramebuffer();
    device->setViewport(0, 0, device->drawableWidth(), device->drawableHeight());
    device->setClearColor(0, 0, 0, 1);
    device->clear(true, false);
    // Lets the shader work in pixels, so the checks stay 16 pixels wide and the frame 2 at any
    // size.
    program->setUniform2f("uSize", CVector2<float>(static_cast<float>(width), static_cast<float>(height)));
    device->draw(program, vao, PrimitiveType::TRIANGLE_STRIP);
    device->present();
    // Kept for later instead of acted on, so that the objects below are released on failure too.
    bool glError = device->checkError();

    platform::PresentedFrame frame = layer.lastFrame();
    device->vertexArray()->destroyVertexArrayObject(vao);
    device->vertexArray()->destroyVertexBuffer(vertices);
    device->shader()->deleteProgram(program);
    // The copy below counts on rows of exactly width * 4 bytes, so a frame of another size is
    // refused here.
    if (glError || frame.width != width || frame.height != height) {
        std::fprintf(stderr, "quillora-test-pattern: drawing the test pattern failed\n");
        return 1;
    }

    // The shader writes alpha 1 everywhere, so premultiplied and plain colour values are the same.
    auto bitmap = media::Bitmap::create(width, height, media::PixelFormat::rgbaPremultiplied());
    if (!bitmap) return 1;
    // Copied row by row, as the bitmap decides where its own rows start. In the frame they follow
    // each other directly: at width 640, row 10 begins at byte 25600.
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap->row(y), frame.rgba.data() + static_cast<std::size_t>(y) * width * 4,
                    static_cast<std::size_t>(width) * 4);
    auto image = media::Image::create(bitmap);
    if (!media::writePngRepresentationWithMetadata(*image, nullptr, out)) {
        std::fprintf(stderr, "quillora-test-pattern: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
