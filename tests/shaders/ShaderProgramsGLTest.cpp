// The generated programs on the real graphics device (Mesa): every option set compiles and links,
// and the blur, copy and resampling programs compute what they should on tiny float pictures.
#include "graphics/Device.h"
#include "graphics/Graphics.h"
#include "graphics/Shader.h"
#include "shaders/GaussianBlur.h"
#include "shaders/Kernels.h"
#include "shaders/OutputPrograms.h"
#include "shaders/ShaderText.h"
#include "shaders/SharedVertexShaders.h"
#include "shaders/ToneCurveSnippets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <numeric>

namespace {

using namespace HM::Graphics;
using shaders::Precision;
using shaders::ProgramSlot;

constexpr int kBudget = 64;  // what the engine's rule gives on Mesa: 32 varying vectors x 4 / 2

// Sets up a device with a unit quad and one framebuffer object, and owns every slot and texture
// the tests ask for. Tests take these from slot and texture, build a program, and pass it to draw,
// which renders and returns the pixels. Nothing is released before TearDown, so pointers to slots
// and textures stay usable through the whole test.
class ShaderProgramsGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = createDevice(nullptr, true, false, false, false);
        ASSERT_TRUE(device) << "no graphics device";
        ASSERT_TRUE(device->makeCurrent());
        setCurrentDevice(device.get());
        // Four corners as x, y, z in triangle-strip order: (0,0), (1,0), (0,1), (1,1). Each vertex
        // takes three floats, hence the 12 bytes of stride used for the buffer and for the
        // attribute.
        const float quad[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        buffer = device->vertexArray()->createVertexBuffer(true, 4, 12, quad);
        vao = device->vertexArray()->createVertexArrayObject();
        ASSERT_TRUE(buffer && vao);
        vao->setAttribute(buffer, 0, 3, VertexComponentType::FLOAT, false, 12, 0);
        fbo = device->framebuffer()->createFramebufferObject();
        device->setClearColor(0, 0, 0, 0);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp has failed, so the device may be missing here.
        if (!device) return;
        // GL objects have to go while the device still exists and is current, so programs and
        // textures come first and the device itself last.
        for (ProgramSlot& slot : slots) device->shader()->deleteProgram(slot);
        for (ITexture2D* t : textures) device->texture()->destroyTexture(t);
        // Unbinds the framebuffer object before it is destroyed, so that the deleted object is not
        // the one in use.
        device->framebuffer()->bind(nullptr);
        device->framebuffer()->destroyFramebufferObject(fbo);
        device->vertexArray()->destroyVertexArrayObject(vao);
        device->vertexArray()->destroyVertexBuffer(buffer);
        // The current device is a global pointer set in SetUp. It is cleared before the reset so
        // that it never points to a destroyed device.
        setCurrentDevice(nullptr);
        device.reset();
    }

    // A new empty slot owned by the fixture.
    ProgramSlot* slot() {
        // Callers keep the returned address while further slots are added. A deque leaves its
        // existing elements in place on push_back; a vector could move them and leave those
        // pointers dangling.
        slots.push_back(nullptr);
        return &slots.back();
    }

    // An RGBA float texture, linear filtering, clamped (pixels row by row from the bottom).
    ITexture2D* texture(int width, int height, const std::vector<float>& rgba = {}) {
        const CTextureTemplate linear(MinFilter::LINEAR, MagFilter::LINEAR, WrapMode::CLAMP_TO_EDGE,
                                      WrapMode::CLAMP_TO_EDGE);
        // Without pixels a null pointer is passed, which allocates the storage but leaves its
        // contents undefined. draw therefore clears the targets it makes itself.
        ITexture2D* t = device->texture()->createTexture2D(linear, width, height, TextureFormat::RGBA32F,
                                                           PixelFormat::RGBA, PixelType::FLOAT, 4, false,
                                                           false, rgba.empty() ? nullptr : rgba.data());
        textures.push_back(t);
        return t;
    }

    // Draws the program into target (a new width x height texture unless given; a given target
    // keeps its contents) with the inputs on units 0, 1, ... and reads the result back.
    std::vector<float> draw(IShaderProgram* program, std::vector<ITexture2D*> inputs, int width, int height,
                            ITexture2D* target = nullptr) {
        // Has to be read before the next line replaces a null target. Only a target made here is
        // cleared: one handed in carries the picture that a framebuffer-fetch program reads.
        const bool clear = target == nullptr;
        if (!target) target = texture(width, height);
        // All draws share one framebuffer object, so each attaches its own target in place of the
        // previous one.
        fbo->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
        device->framebuffer()->bind(fbo);
        // The viewport equals the target size, so the unit quad yields one fragment per texel,
        // sampled at the texel's centre. The expected values in the tests rely on this.
        device->setViewport(0, 0, width, height);
        if (clear) device->clear(true, false);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            device->texture()->bind(static_cast<int>(i), inputs[i]);
        device->draw(program, vao, PrimitiveType::TRIANGLE_STRIP);
        std::vector<float> out(static_cast<std::size_t>(width) * height * 4);
        // A failed read is recorded without stopping, and the caller still receives a vector of
        // full length, so indexing into the result stays within bounds.
        EXPECT_TRUE(device->framebuffer()->readPixels(0, 0, width, height, PixelFormat::RGBA,
                                                      ReadPixelType::FLOAT, 4, out.data(),
                                                      out.size() * sizeof(float)));
        return out;
    }

    // dynamic_cast turns a null pointer into null, so an empty slot counts as not linked. A GL
    // name of 0 marks a program that was not created or did not link.
    static bool linked(IShaderProgram* program) {
        auto* p = dynamic_cast<CShaderProgram*>(program);
        return p && p->glName() != 0;
    }

    std::unique_ptr<IDevice> device;
    IVertexBuffer* buffer = nullptr;
    IVertexArrayObject* vao = nullptr;
    IFramebufferObject* fbo = nullptr;
    // A deque, not a vector, because slot hands out addresses of its elements.
    std::deque<ProgramSlot> slots;
    std::vector<ITexture2D*> textures;
};

// The driver's own capability record, and records of drivers without framebuffer fetch (with and
// without filtering of float textures): there every program that reads its target is made in the
// form that reads a copy of it, and must compile and link just the same.
enum class Record { Driver, WithoutFetch, WithoutFetchOrFloatFiltering };

// Joins the device fixture with a parameter, so every run of the test gets a new device whose
// capability record can be changed without touching the other runs.
class EveryGeneratedProgram : public ShaderProgramsGLTest, public ::testing::WithParamInterface<Record> {};

TEST_P(EveryGeneratedProgram, CompilesAndLinks) {
    // Works on a copy of the record and installs it before the first program is built. The
    // builders choose between fetching and reading a copy from this record, so a later change
    // would miss the programs already made.
    CDeviceCapabilities record = capabilitiesOf(*device);
    if (GetParam() != Record::Driver) record.flags[CDeviceCapabilities::kFramebufferFetch] = false;
    if (GetParam() == Record::WithoutFetchOrFloatFiltering) record.floatFilterable = false;
    static_cast<CDevice*>(device.get())->setCapabilities(record);
    int built = 0;
    int copies = 0;
    // Checks the program in the slot and then empties the slot for the next one. The texts come as
    // a function, so they are generated again only when a link fails and they are needed for the
    // message. The ASSERT inside leaves just this lambda; the loops carry on with the next
    // options.
    auto expectLinked = [&](ProgramSlot* s, const std::string& what,
                            const std::function<shaders::ProgramTexts()>& texts) {
        ++built;
        ASSERT_NE(*s, nullptr) << what;
        if (static_cast<CShaderProgram*>(*s)->readsTargetCopy()) ++copies;
        if (!linked(*s)) {
            const shaders::ProgramTexts t = texts();
            ADD_FAILURE() << what << "\n"
                          << (*s)->infoLog() << "\n--- vertex\n"
                          << t.vertex << "--- fragment\n"
                          << t.fragment;
        }
        // Emptying the slot is essential: a builder does nothing when its slot is filled, so
        // without this every later check would look at the first program again.
        device->shader()->deleteProgram(*s);
        *s = nullptr;
    };
    ProgramSlot* s = slot();

    // The output copies: every alpha mode with each colour space it can use, with and without
    // the swap and the linearisation, on each route (plain, texture matrix, framebuffer fetch and
    // both together). The sign-preserving form and the white alternate. The engine's entries
    // (modes 5, 9 and 0 in colour space 4, mode 4 in colour space 0) are among them.
    for (bool swap : {false, true})
        for (int mode : {0, 1, 2, 3, 4, 5, 9})
            for (int space : {0, 1, 4})
                for (bool linearise : {false, true})
                    for (int route = 0; route < 4; ++route) {
                        // Leaves 7 * 3 - 4 = 17 pairs of mode and colour space. With the swap, the
                        // linearisation and the four routes that makes 17 * 2 * 2 * 4 = 272
                        // programs.
                        if (space == 4 && mode >= 1 && mode <= 4) continue;  // no such functions in space 4
                        // The two low bits of route are the two switches: 0 is plain, 1 the
                        // texture matrix, 2 the framebuffer fetch and 3 both.
                        const bool matrix = route & 1, fetch = route & 2;
                        // The sign-preserving form is asked for only together with the
                        // linearisation, and then when exactly one of swap and matrix is on. Both
                        // forms thus occur on every route without doubling the number of programs.
                        const bool sign = linearise && (swap != matrix);
                        const auto white = shaders::whitePointOf((mode + route) % 2);
                        // Routes 0, 1, 2 and 3 give precisions 0, 1, 2 and 0, so the sampler goes
                        // through all three.
                        const Precision img0 = static_cast<Precision>(route % 3);
                        const shaders::OutputCopyOptions options{.swapRedBlue = swap,
                                                                 .alphaMode = mode,
                                                                 .colorSpace = space,
                                                                 .linearise = linearise,
                                                                 .signPreserving = sign,
                                                                 .white = white,
                                                                 .textureMatrix = matrix,
                                                                 .framebufferFetch = fetch,
                                                                 .budget = kBudget,
                                                                 .img0Precision = img0,
                                                                 .floatPrecision = Precision::High};
                        auto texts = [=] { return shaders::outputCopyProgramTexts(options); };
                        shaders::buildOutputCopyProgram(s, options);
                        expectLinked(s, "output copy", texts);
                    }

    // The resamplers: every output kind; kind 3 (the only one that writes a luminance) with every
    // luminance type, the others with the types the engine passes (0, 9) and one that splices
    // functions (4); the slower Lanczos text with luminance variants for kind 3 only.
    for (int kind : {0, 1, 3, 4, 5, 7})
        for (int type : {0, 1, 2, 3, 4, 9})
            for (bool linearise : {false, true})
                for (bool matrix : {false, true}) {
                    // Kind 3 keeps types 0 to 4 and the other five kinds keep 0, 4 and 9. With the
                    // two flags that makes 5 * 4 + 5 * 3 * 4 = 80 bicubic programs.
                    if (kind == 3 ? type == 9 : (type != 0 && type != 4 && type != 9)) continue;
                    // Types 0 and 9 use colour space 4. The others alternate between spaces 0 and
                    // 1: kind 3 takes space 1 without the matrix and space 0 with it.
                    const int space = type == 0 || type == 9 ? 4 : (kind + matrix) % 2;
                    const bool sign = linearise && matrix;
                    const shaders::BicubicResampleOptions options{
                        .outputKind = static_cast<shaders::OutputKind>(kind),
                        .luminanceType = type,
                        .colorSpace = space,
                        .linearise = linearise,
                        .signPreserving = sign,
                        .white = shaders::WhitePoint::D65,
                        .textureMatrix = matrix,
                        .budget = kBudget,
                        .img0Precision = Precision::Low,
                        .floatPrecision = Precision::High};
                    auto bicubic = [=] { return shaders::bicubicResampleProgramTexts(options); };
                    shaders::buildBicubicResampleProgram(s, options);
                    expectLinked(s, "bicubic", bicubic);
                    // Jumps to the next value of matrix. Kinds 0 and 7 get no Lanczos program,
                    // kind 3 gets one for every set that reached this point, and kinds 1, 4 and 5
                    // only for type 0 without linearisation. Over both directions that is 40 + 12
                    // = 52 programs.
                    if (kind == 0 || kind == 7 || (kind != 3 && (type != 0 || linearise))) continue;
                    for (bool vertical : {false, true}) {
                        // The bools count as 0 or 1 in the sum. Changing vertical flips its
                        // parity, so of each pair of directions one has 4 taps per side and the
                        // other 2.
                        const int taps = (kind + type + linearise + matrix + vertical) % 2 ? 4 : 2;
                        const shaders::LanczosResampleOptions lanczosOptions{
                            .tapsPerSide = taps,
                            .vertical = vertical,
                            .outputKind = static_cast<shaders::OutputKind>(kind),
                            .luminanceType = type,
                            .colorSpace = space,
                            .linearise = linearise,
                            .signPreserving = sign,
                            .white = shaders::WhitePoint::D65,
                            .textureMatrix = matrix,
                            .budget = kBudget,
                            .img0Precision = Precision::Low,
                            .floatPrecision = Precision::High};
                        auto lanczos = [=] { return shaders::lanczosResampleProgramTexts(lanczosOptions); };
                        shaders::buildLanczosResampleProgram(s, lanczosOptions);
                        expectLinked(s, "lanczos", lanczos);
                    }
                }

    // The engine's own option sets of these generators, exactly.
    for (int mode : {5, 9, 0}) {
        for (bool matrix : {false, true}) {
            // Only mode 0 reads through the framebuffer fetch, and it is not combined with the
            // matrix. Modes 5 and 9 give four programs each and mode 0 gives two.
            const bool fetch = mode == 0;
            if (fetch && matrix) continue;
            for (Precision img0 : {Precision::Low, Precision::Medium}) {
                shaders::buildOutputCopyProgram(s, {.alphaMode = mode,
                                                    .colorSpace = 4,
                                                    .linearise = true,
                                                    .white = shaders::WhitePoint::D65,
                                                    .textureMatrix = matrix,
                                                    .framebufferFetch = fetch,
                                                    .budget = kBudget,
                                                    .img0Precision = img0,
                                                    .floatPrecision = Precision::High});
                // No texts are supplied for these fixed option sets, so a failure prints the info
                // log with empty sources below it.
                expectLinked(s, "engine output copy", [] { return shaders::ProgramTexts{}; });
            }
        }
    }
    shaders::buildOutputCopyProgram(s, {.alphaMode = 4,
                                        .colorSpace = 0,
                                        .linearise = true,
                                        .white = shaders::WhitePoint::D65,
                                        .framebufferFetch = true,
                                        .budget = kBudget,
                                        .img0Precision = Precision::Low,
                                        .floatPrecision = Precision::High});
    expectLinked(s, "engine output copy with L*", [] { return shaders::ProgramTexts{}; });
    shaders::buildBicubicResampleProgram(s, {.outputKind = shaders::OutputKind::RgbLuminance,
                                             .luminanceType = 0,
                                             .colorSpace = 4,
                                             .linearise = true,
                                             .white = shaders::WhitePoint::D65,
                                             .budget = kBudget,
                                             .img0Precision = Precision::Low,
                                             .floatPrecision = Precision::High});
    expectLinked(s, "engine bicubic colour", [] { return shaders::ProgramTexts{}; });
    shaders::buildBicubicResampleProgram(s, {.outputKind = shaders::OutputKind::Alpha,
                                             .luminanceType = 9,
                                             .colorSpace = 4,
                                             .linearise = true,
                                             .white = shaders::WhitePoint::D65,
                                             .budget = kBudget,
                                             .img0Precision = Precision::Low,
                                             .floatPrecision = Precision::High});
    expectLinked(s, "engine bicubic alpha", [] { return shaders::ProgramTexts{}; });
    for (bool vertical : {true, false}) {
        shaders::buildLanczosResampleProgram(s, {.tapsPerSide = 4,
                                                 .vertical = vertical,
                                                 .outputKind = shaders::OutputKind::RgbOpaque,
                                                 .luminanceType = 0,
                                                 .colorSpace = 4,
                                                 .linearise = true,
                                                 .white = shaders::WhitePoint::D65,
                                                 .budget = kBudget,
                                                 .img0Precision = Precision::Low,
                                                 .floatPrecision = Precision::High});
        expectLinked(s, "engine Lanczos", [] { return shaders::ProgramTexts{}; });
    }

    // The blur: every channel list, flag and direction, kernels from the unchanged copy up to
    // ones with more tap coordinates than the budget, at the smallest and the engine's budget.
    const std::vector<std::vector<int>> channelLists = {{0}, {3}, {0, 1, 2}, {1, 2}, {0, 1}, {0, 1, 2, 3}};
    // Sizes 3 and 19 at both budgets give 6 * 8 * 4 = 192 programs. Size 131 passes the filter
    // only at the larger budget and for three of the channel lists, which adds 24.
    for (const auto& channels : channelLists)
        for (bool keep : {false, true})
            for (bool vertical : {false, true})
                for (bool edge : {false, true})
                    for (int size : {3, 19, 131})
                        for (int budget : {8, kBudget}) {
                            // The long kernel (more coordinates than the engine's budget) compiles
                            // slowly: one and four channels are enough for it.
                            if (size == 131 &&
                                (budget == 8 || (channels.size() != 1 && channels.size() != 4)))
                                continue;
                            // Sigma grows with the size: 0.75, 4.75 and 32.75 for the three
                            // kernels.
                            const double sigma = size / 4.0;
                            // Spreads the sampler precisions over the sizes and budgets instead of
                            // adding a loop: 3 + 8 = 11 gives 2, 3 + 64 = 67 gives 1 and 19 + 8 =
                            // 27 gives 0.
                            const Precision img0 = static_cast<Precision>((size + budget) % 3);
                            const Precision precision = edge && keep ? Precision::Medium : Precision::High;
                            const shaders::GaussianBlurOptions options{.kernelSize = size,
                                                                       .channels = channels,
                                                                       .keepRGBA = keep,
                                                                       .vertical = vertical,
                                                                       .edge = edge,
                                                                       .img0Precision = img0,
                                                                       .budget = budget,
                                                                       .sigma = sigma,
                                                                       .scale = 1.0,
                                                                       .floatPrecision = precision};
                            auto texts = [=] { return shaders::gaussianBlurProgramTexts(options); };
                            shaders::buildGaussianBlurProgram(s, options);
                            expectLinked(s, "gaussian", texts);
                        }

    // The shared vertex texts with a fragment shader that reads their varyings.
    const std::string fragment =
        "precision highp float;\nuniform vec2 uCenter;\nvarying vec2 vTexture0;\n\n" +
        shaders::sharedFeatureMaskShaderFunction() +
        "\nvoid main()\n{\n    gl_FragColor = "
        "vec4(recomputeTextureCoordinateAroundCenterCoordinate(vTexture0), 0.0, "
        "1.0);\n}\n";
    for (int precision : {0, 1, 2}) {
        // Taking these addresses requires the functions to return references to strings that live
        // on after the call; a function returning by value would not compile here.
        for (const std::string* vertex :
             {&shaders::defaultVertexShaderSource(precision), &shaders::defaultVertexShader(precision),
              &shaders::dualTextureVertexShader(precision), &shaders::textureMatrixVertexShader(precision)}) {
            shaders::createProgramInSlot(s, *vertex, fragment);
            expectLinked(s, "shared vertex shader", [&] { return shaders::ProgramTexts{*vertex, fragment}; });
        }
    }
    // The sections add up to 272 + 80 + 52 + 15 + 216 + 12 = 647 programs, so the bound allows
    // some trimming but notices when a whole large section stops running.
    EXPECT_GT(built, 500);
    if (record.readsTargetByCopy()) {
        // Half of the 272 output copies ask for the framebuffer fetch, 136 in all, which is far
        // above this bound. With a record that has the fetch, not a single program may fall back
        // to the copy.
        EXPECT_GT(copies, 50);
    } else {
        EXPECT_EQ(copies, 0);
    }
}

// Three complete runs of the test, one for each capability record.
INSTANTIATE_TEST_SUITE_P(Capabilities, EveryGeneratedProgram,
                         ::testing::Values(Record::Driver, Record::WithoutFetch, Record::WithoutFetchOrFloatFiltering));

TEST_F(ShaderProgramsGLTest, ABuilderLeavesAFilledSlotAlone) {
    ProgramSlot* s = slot();
    shaders::buildGaussianBlurProgram(s, {.kernelSize = 9,
                                          .channels = {0},
                                          .vertical = false,
                                          .img0Precision = Precision::Low,
                                          .budget = 8,
                                          .sigma = 1.5,
                                          .scale = 1.0,
                                          .floatPrecision = Precision::High});
    // Remembers the first program's address. The later calls differ in size, channels and
    // direction, and the last even uses another builder, so any rebuild would show as a changed
    // pointer. Callers can thus call a builder each time they need a program, but have to empty
    // the slot themselves to get different options.
    IShaderProgram* first = *s;
    ASSERT_NE(first, nullptr);
    shaders::buildGaussianBlurProgram(s, {.kernelSize = 19,
                                          .channels = {0, 1, 2},
                                          .keepRGBA = true,
                                          .vertical = true,
                                          .img0Precision = Precision::Low,
                                          .budget = 8,
                                          .sigma = 4.0,
                                          .scale = 1.0,
                                          .floatPrecision = Precision::High});
    shaders::buildOutputCopyProgram(s, {.alphaMode = 9,
                                        .colorSpace = 4,
                                        .linearise = true,
                                        .white = shaders::WhitePoint::D65,
                                        .budget = kBudget,
                                        .img0Precision = Precision::Low,
                                        .floatPrecision = Precision::High});
    EXPECT_EQ(*s, first);
}

// The blur's response to a single lit texel is its kernel, in both directions and whether the
// tap coordinates travel as varyings or are computed per fragment; the weights sum to 1.
TEST_F(ShaderProgramsGLTest, GaussianImpulseResponseIsItsKernel) {
    // The cases pair both directions with a small and a large coordinate budget. The largest
    // kernel, 41, reaches 20 texels to each side of texel 30, so it stays within the row of 61 and
    // nothing is lost at the borders.
    struct Case {
        int size;
        double sigma;
        bool vertical;
        int budget;
    } cases[] = {{9, 1.2, false, kBudget},
                 {9, 1.2, true, 8},
                 {19, 4.0, false, 8},
                 {19, 4.0, true, kBudget},
                 {41, 9.0, false, 8}};
    const int length = 61, middle = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " sigma " << c.sigma << " vertical "
                                          << c.vertical << " budget " << c.budget);
        std::vector<double> kernel;
        // Computed from the same size, sigma and scale that the program gets, so the test compares
        // the shader with the kernel generator and not with a second formula of its own.
        ASSERT_TRUE(shaders::gaussianKernelWeights(c.size, true, kernel, c.sigma, 1.0, 1.0 / 510.0));
        // Taken from the length of the returned kernel and not from c.size, so the comparison
        // follows what the generator produced. An odd length 2r + 1 gives r.
        const int radius = static_cast<int>(kernel.size() / 2);

        std::vector<float> pixels(length * 4, 0.0f);
        for (int k = 0; k < 4; ++k) pixels[middle * 4 + k] = 1.0f;
        // The row becomes a column for the vertical case. The pixel data needs no change, since
        // one row of 61 and 61 rows of one have the same order in memory.
        const int width = c.vertical ? 1 : length, height = c.vertical ? length : 1;
        ITexture2D* input = texture(width, height, pixels);

        ProgramSlot* s = slot();
        auto* blur = shaders::buildGaussianBlurProgram(s, {.kernelSize = c.size,
                                                           .channels = {0, 1, 2},
                                                           .vertical = c.vertical,
                                                           .img0Precision = Precision::High,
                                                           .budget = c.budget,
                                                           .sigma = c.sigma,
                                                           .scale = 1.0,
                                                           .floatPrecision = Precision::High});
        ASSERT_TRUE(linked(*s));
        // The step between neighbouring texels along the blurred direction. That side has 61
        // texels in both cases, so the value does not depend on vertical.
        blur->inverseTextureDimension.set(1.0f / length);
        const std::vector<float> out = draw(*s, {input}, width, height);

        double total = 0.0;
        for (int x = 0; x < length; ++x) {
            const int d = x - middle;
            const double expected =
                std::abs(d) <= radius ? kernel[static_cast<std::size_t>(d + radius)] : 0.0;
            // Texel x takes the weight at its distance from the lit texel: x = 32 has d = 2 and
            // expects kernel[radius + 2]. Beyond the radius the result has to be 0.
            EXPECT_NEAR(out[x * 4 + 0], expected, 2e-6) << "at " << d;
            EXPECT_EQ(out[x * 4 + 1], out[x * 4 + 0]);
            // Alpha is not among the blurred channels and keepRGBA is not set, so the output is
            // opaque everywhere, although the input alpha is 0 away from the middle.
            EXPECT_EQ(out[x * 4 + 3], 1.0f);
            total += out[x * 4];
        }
        EXPECT_NEAR(total, 1.0, 1e-5);
    }
}

TEST_F(ShaderProgramsGLTest, GaussianVaryingBudgetDoesNotChangeThePicture) {
    const int width = 40, height = 24;
    std::vector<float> pixels(width * height * 4);
    // A linear congruential generator with a constant seed gives the same noise on every run.
    // Unsigned overflow wraps by definition, so the sequence does not depend on the compiler.
    unsigned state = 12345;
    for (float& p : pixels) {
        state = state * 1103515245u + 12345u;
        // Takes 16 bits from the middle of the state and scales them to the range 0 to 1, both
        // ends included.
        p = static_cast<float>((state >> 8) & 0xffff) / 65535.0f;
    }
    ITexture2D* input = texture(width, height, pixels);
    for (bool vertical : {false, true}) {
        // Index 0 holds the picture for budget 8 and index 1 the one for the larger budget, in the
        // order of the loop below.
        std::vector<float> pictures[2];
        int i = 0;
        for (int budget : {8, kBudget}) {
            ProgramSlot* s = slot();
            auto* blur = shaders::buildGaussianBlurProgram(s, {.kernelSize = 19,
                                                               .channels = {0, 1, 2, 3},
                                                               .vertical = vertical,
                                                               .img0Precision = Precision::High,
                                                               .budget = budget,
                                                               .sigma = 4.0,
                                                               .scale = 1.0,
                                                               .floatPrecision = Precision::High});
            ASSERT_TRUE(linked(*s));
            // Must be the inverse of the side that is blurred, 1/24 for vertical and 1/40 for
            // horizontal. As the picture is not square, mixing them up would change the spacing of
            // the taps.
            blur->inverseTextureDimension.set(1.0f / (vertical ? height : width));
            pictures[i++] = draw(*s, {input}, width, height);
        }
        for (std::size_t k = 0; k < pictures[0].size(); ++k)
            ASSERT_NEAR(pictures[0][k], pictures[1][k], 1e-5) << "vertical " << vertical << " index " << k;
        // And the picture did change: it is blurred, not copied.
        double change = 0.0;
        for (std::size_t k = 0; k < pixels.size(); ++k) change += std::abs(pictures[0][k] - pixels[k]);
        // The mean change per channel value. Two programs that both returned their input would
        // agree perfectly above, and this is what tells them from a real blur.
        EXPECT_GT(change / pixels.size(), 0.05);
    }
}

TEST_F(ShaderProgramsGLTest, GaussianKeepsTheChannelsItDoesNotBlur) {
    const int width = 21;
    std::vector<float> pixels(width * 4);
    // Red climbs from 0.1 to 0.5, green stays at 0.5 and blue falls from 0.9 to 0.3, while alpha
    // is a single lit texel at 10. A wrongly blurred ramp would give itself away at the clamped
    // ends, and alpha has to turn into the kernel.
    for (int x = 0; x < width; ++x) {
        pixels[x * 4 + 0] = 0.1f + 0.02f * x;
        pixels[x * 4 + 1] = 0.5f;
        pixels[x * 4 + 2] = 0.9f - 0.03f * x;
        pixels[x * 4 + 3] = x == 10 ? 1.0f : 0.0f;
    }
    ITexture2D* input = texture(width, 1, pixels);
    ProgramSlot* s = slot();
    auto* blur = shaders::buildGaussianBlurProgram(s, {.kernelSize = 5,
                                                       .channels = {3},
                                                       .keepRGBA = true,
                                                       .vertical = false,
                                                       .img0Precision = Precision::High,
                                                       .budget = 8,
                                                       .sigma = 1.0,
                                                       .scale = 1.0,
                                                       .floatPrecision = Precision::High});
    blur->inverseTextureDimension.set(1.0f / width);
    const std::vector<float> out = draw(*s, {input}, width, 1);
    std::vector<double> kernel;
    shaders::gaussianKernelWeights(5, true, kernel, 1.0, 1.0, 1.0 / 510.0);
    for (int x = 0; x < width; ++x) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[x * 4 + k], pixels[x * 4 + k], 1e-6);
        const int d = std::abs(x - 10);
        // The kernel has five weights with the centre at index 2, and its symmetry lets the
        // absolute distance serve for both sides: texels 8 and 12 both expect kernel[4].
        EXPECT_NEAR(out[x * 4 + 3], d <= 2 ? kernel[static_cast<std::size_t>(d + 2)] : 0.0, 2e-6);
    }
}

// Resampling a constant picture to another size keeps it constant (weights divided by their sum).
// The sampler is highp here: Mesa returns lowp and mediump samples of a float texture at half
// precision, which would hide the filter's own error.
TEST_F(ShaderProgramsGLTest, ResamplersKeepAConstantPicture) {
    // From 16 x 12 to 23 x 7 enlarges one axis and shrinks the other, both by ratios that are not
    // whole, so samples fall at many different positions between the texels.
    const int sw = 16, sh = 12, dw = 23, dh = 7;
    std::vector<float> pixels;
    for (int i = 0; i < sw * sh; ++i) pixels.insert(pixels.end(), {0.3f, 0.6f, 0.9f, 0.5f});
    ITexture2D* input = texture(sw, sh, pixels);
    // The dimensions are those of the source, not of the target: they turn a texture coordinate
    // into texels and back.
    auto setSize = [&](IShaderProgram* p) {
        p->setUniform2f("uTextureDimensions", CVector2<float>(sw, sh));
        p->setUniform2f("uInvTextureDimensions", CVector2<float>(1.0f / sw, 1.0f / sh));
    };
    for (bool vertical : {false, true}) {
        ProgramSlot* s = slot();
        shaders::buildLanczosResampleProgram(s, {.tapsPerSide = 4,
                                                 .vertical = vertical,
                                                 .outputKind = shaders::OutputKind::RgbOpaque,
                                                 .luminanceType = 0,
                                                 .colorSpace = 4,
                                                 .linearise = true,
                                                 .white = shaders::WhitePoint::D65,
                                                 .budget = kBudget,
                                                 .img0Precision = Precision::High,
                                                 .floatPrecision = Precision::High});
        ASSERT_TRUE(linked(*s));
        setSize(*s);
        const std::vector<float> out = draw(*s, {input}, dw, dh);
        for (int i = 0; i < dw * dh; ++i) {
            ASSERT_NEAR(out[i * 4 + 0], 0.3f, 1e-5) << "vertical " << vertical << " pixel " << i;
            ASSERT_NEAR(out[i * 4 + 1], 0.6f, 1e-5);
            ASSERT_NEAR(out[i * 4 + 2], 0.9f, 1e-5);
            // RgbOpaque writes alpha 1 exactly, although the source has 0.5.
            ASSERT_EQ(out[i * 4 + 3], 1.0f);
        }
    }
    ProgramSlot* s = slot();
    shaders::buildBicubicResampleProgram(s, {.outputKind = shaders::OutputKind::Rgba,
                                             .luminanceType = 0,
                                             .colorSpace = 4,
                                             .linearise = true,
                                             .white = shaders::WhitePoint::D65,
                                             .budget = kBudget,
                                             .img0Precision = Precision::High,
                                             .floatPrecision = Precision::High});
    setSize(*s);
    const std::vector<float> out = draw(*s, {input}, dw, dh);
    // The Rgba kind filters alpha like the colours, so the source's 0.5 has to come through here,
    // unlike in the Lanczos programs above.
    for (int i = 0; i < dw * dh; ++i) ASSERT_NEAR(out[i * 4 + 3], 0.5f, 1e-5);
}

// The Lanczos filter interpolates: upsampling a linear ramp by two keeps it a ramp inside.
TEST_F(ShaderProgramsGLTest, LanczosFollowsARamp) {
    const int sw = 16, dw = 32;
    std::vector<float> pixels;
    for (int x = 0; x < sw; ++x) pixels.insert(pixels.end(), {x / 16.0f, 0.0f, 0.0f, 1.0f});
    ITexture2D* input = texture(sw, 1, pixels);
    ProgramSlot* s = slot();
    shaders::buildLanczosResampleProgram(s, {.tapsPerSide = 4,
                                             .vertical = false,
                                             .outputKind = shaders::OutputKind::Red,
                                             .luminanceType = 0,
                                             .colorSpace = 4,
                                             .linearise = true,
                                             .white = shaders::WhitePoint::D65,
                                             .budget = kBudget,
                                             .img0Precision = Precision::Low,
                                             .floatPrecision = Precision::High});
    (*s)->setUniform2f("uTextureDimensions", CVector2<float>(sw, 1));
    (*s)->setUniform2f("uInvTextureDimensions", CVector2<float>(1.0f / sw, 1.0f));
    const std::vector<float> out = draw(*s, {input}, dw, 1);
    // Skips 8 target pixels at each end, which are 4 source texels and so the reach of the filter.
    // The first pixel checked, x = 8, samples at 4.25 and its four taps to the left end at texel
    // 0; x = 23 samples at 11.75 and ends at texel 15. No tap is clamped.
    for (int x = 8; x < dw - 8; ++x) {
        // Texel n has its centre at n + 0.5 and holds n / 16, so position p expects (p - 0.5) /
        // 16. For x = 8, p is 4.25 and the value 0.234375, three quarters of the way from texel 3
        // to texel 4.
        const double p = (x + 0.5) / 2.0;  // sample position in source texels
        // The tolerance is loose because normalised Lanczos weights reproduce a slope only
        // approximately, and the lowp sampler may deliver samples at half precision.
        EXPECT_NEAR(out[x * 4], (p - 0.5) / 16.0, 2e-3) << x;
    }
}

// The copy's alpha by mode, through img0 and through framebuffer fetch.
TEST_F(ShaderProgramsGLTest, OutputCopyWritesTheChosenAlpha) {
    // A tolerance of 0 demands the exact value, which a plain or swapped copy can meet. In the row
    // with both swap and fetch, blue comes in and alpha is 0.299, the weight of red: the luminance
    // is taken from the colour after the swap.
    struct Case {
        int mode, space;
        bool swap, fetch;
        CVector4 in;
        CVector4 out;
        float tolerance;
    } cases[] = {
        {9, 4, false, false, {0.2f, 0.4f, 0.6f, 0.8f}, {0.2f, 0.4f, 0.6f, 0.8f}, 0.0f},
        {9, 4, true, false, {0.2f, 0.4f, 0.6f, 0.8f}, {0.6f, 0.4f, 0.2f, 0.8f}, 0.0f},
        {5, 4, false, false, {0.2f, 0.4f, 0.6f, 0.3f}, {0.2f, 0.4f, 0.6f, 1.0f}, 0.0f},
        {0, 4, false, false, {1.0f, 0.0f, 0.0f, 0.3f}, {1.0f, 0.0f, 0.0f, 0.299f}, 1e-6f},
        {0, 4, true, true, {0.0f, 0.0f, 1.0f, 0.3f}, {1.0f, 0.0f, 0.0f, 0.299f}, 1e-6f},
        // sRGB grey 0.5 is linear 0.214; its nonlinear luminance is 0.5 again.
        {2, 0, false, false, {0.5f, 0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.214041f}, 1e-4f},
        {1, 0, false, false, {0.5f, 0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, 1e-4f},
        {3, 0, false, false, {0.5f, 0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, 1e-5f},
        // L* / 100 of white is 1 and of black 0 (the linear branch meets the origin).
        {4, 0, false, true, {1.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, 1e-4f},
        {4, 0, false, false, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " swap " << c.swap << " fetch " << c.fetch);
        // The same pixel twice, for a picture of 2 x 1; the checks below look at the first one.
        const std::vector<float> pixels = {c.in.x, c.in.y, c.in.z, c.in.w, c.in.x, c.in.y, c.in.z, c.in.w};
        ProgramSlot* s = slot();
        shaders::buildOutputCopyProgram(s, {.swapRedBlue = c.swap,
                                            .alphaMode = c.mode,
                                            .colorSpace = c.space,
                                            .linearise = true,
                                            .white = shaders::WhitePoint::D65,
                                            .framebufferFetch = c.fetch,
                                            .budget = kBudget,
                                            .img0Precision = Precision::High,
                                            .floatPrecision = Precision::High});
        ASSERT_TRUE(linked(*s));
        // With the fetch the picture is the target itself and no input is bound. Otherwise it is
        // bound as the input and the output goes to a new, cleared target.
        const std::vector<float> out =
            c.fetch ? draw(*s, {}, 2, 1, texture(2, 1, pixels)) : draw(*s, {texture(2, 1, pixels)}, 2, 1);
        EXPECT_NEAR(out[0], c.out.x, c.tolerance);
        EXPECT_NEAR(out[1], c.out.y, c.tolerance);
        EXPECT_NEAR(out[2], c.out.z, c.tolerance);
        EXPECT_NEAR(out[3], c.out.w, c.tolerance);
    }
}

// The input copy samples through its texture matrix: a matrix that mirrors x reverses a row.
TEST_F(ShaderProgramsGLTest, OutputCopyFollowsTheTextureMatrix) {
    std::vector<float> pixels;
    for (int x = 0; x < 4; ++x) pixels.insert(pixels.end(), {x / 4.0f, 0.0f, 0.0f, 1.0f});
    ITexture2D* input = texture(4, 1, pixels);
    ProgramSlot* s = slot();
    shaders::buildOutputCopyProgram(s, {.alphaMode = 5,
                                        .colorSpace = 4,
                                        .linearise = true,
                                        .white = shaders::WhitePoint::D65,
                                        .textureMatrix = true,
                                        .budget = kBudget,
                                        .img0Precision = Precision::Low,
                                        .floatPrecision = Precision::High});
    // Scales first and then translates, so x becomes 1 - x: the centre of the first of four
    // texels, 0.125, is sampled at 0.875, the centre of the last.
    const CMatrix4 mirror = CMatrix4::translation(1, 0, 0) * CMatrix4::scale(-1, 1, 1);
    (*s)->setUniform("uModelViewProjectionTextureMatrix", 1, false, &mirror);
    const CTextureTemplate nearest(MinFilter::NEAREST, MagFilter::NEAREST, WrapMode::CLAMP_TO_EDGE,
                                   WrapMode::CLAMP_TO_EDGE);
    // Nearest filtering returns a texel's value unmixed, which the near-exact comparison below
    // needs. The template is replaced before the draw, as the texture was created with linear
    // filtering.
    input->setTemplate(nearest);
    const std::vector<float> out = draw(*s, {input}, 4, 1);
    for (int x = 0; x < 4; ++x) EXPECT_FLOAT_EQ(out[x * 4], (3 - x) / 4.0f) << x;
}

}  // namespace

// The tone-curve snippets evaluated by the device: 1 maps to 1, sRGB grey 0.5 to 0.214 (gamma
// 2.2: 0.2176), the sign-preserving forms mirror negative values, and the inverse curve returns
// to 0.5.
TEST_F(ShaderProgramsGLTest, ToneCurveSnippetsOnTheDevice) {
    // Each row gives the inputs 1, 0.5 and third to the decoding curve. The first three expected
    // values are its results; the fourth is the green result encoded again. Only the
    // sign-preserving rows use a negative third input.
    struct Case {
        bool gamma22, sign;
        float third;  // input of the blue channel
        CVector4 out;
    } cases[] = {
        {false, false, 0.5f, {1.0f, 0.214041f, 0.214041f, 0.5f}},
        {false, true, -0.5f, {1.0f, 0.214041f, -0.214041f, 0.5f}},
        {true, false, 0.5f, {1.0f, 0.217638f, 0.217638f, 0.5f}},
        {true, true, -0.5f, {1.0f, 0.217638f, -0.217638f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gamma22 " << c.gamma22 << " sign " << c.sign);
        // The snippets are spliced in ahead of main, which calls them. The inputs are literals in
        // the text, with floatLiteral writing the third one, so the program needs neither a
        // texture nor a uniform.
        const std::string fragment =
            "precision highp float;\nvarying vec2 vTexture0;\n\n" +
            shaders::nonlinearToLinearToneCurveVec3Source(c.gamma22, c.sign) + "\n" +
            shaders::linearToNonlinearToneCurveFloatSource(c.gamma22) +
            "\nvoid main()\n{\n    vec3 l = nonlinearToLinearToneCurve(vec3(1.0, 0.5, " +
            shaders::floatLiteral(c.third) +
            "));\n    gl_FragColor = vec4(l, linearToNonlinearToneCurve(l.g));\n}\n";
        ProgramSlot* s = slot();
        shaders::createProgramInSlot(s, shaders::defaultVertexShaderSource(2), fragment);
        ASSERT_TRUE(linked(*s)) << (*s)->infoLog();
        // The result is the same at every fragment, so one pixel is enough.
        const std::vector<float> out = draw(*s, {}, 1, 1);
        EXPECT_NEAR(out[0], c.out.x, 1e-5);
        EXPECT_NEAR(out[1], c.out.y, 1e-5);
        EXPECT_NEAR(out[2], c.out.z, 1e-5);
        // Decoding 0.5 and encoding it again must return 0.5, which ties the two separately
        // generated curves together as inverses for each gamma.
        EXPECT_NEAR(out[3], c.out.w, 1e-5);
    }
}
