/*
 * Concatenates GLSL text from small pieces and turns a finished vertex and fragment pair into a
 * linked program. Generators join the words, constants, varyings and swizzles made here, then pass
 * both texts to createProgramInSlot, which needs an empty slot and a current device. The vertex
 * texts and the projection matrix are local statics built on first use, so the returned references
 * stay valid for later calls.
 */
#include "shaders/ShaderText.h"

#include "graphics/Graphics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace shaders {

namespace {

const char* const kPrecisionWords[3] = {"lowp", "mediump", "highp"};

// Deriving vTexture0 from gl_Position undoes the orthographic matrix: x = 0.25 becomes 2 * 0.25 -
// 1 = -0.5, and 0.5 * -0.5 + 0.5 is 0.25 again. With another matrix the coordinate follows the
// moved position.
std::string makeDefaultVertexShader(const char* precision) {
    std::string text;
    text += "precision ";
    text += precision;
    text +=
        " float;\n"
        "uniform mat4 uModelViewProjectionMatrix;\n"
        "attribute vec3 vaPosition;\n"
        "varying vec2 vTexture0;\n"
        "\n"
        "void main()\n"
        "{\n"
        "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n"
        "    vTexture0 = 0.5 * gl_Position.xy + 0.5;\n"
        "}\n";
    return text;
}

}  // namespace

const char* precisionQualifier(int index) {
    if (index < 0 || index > 2) return kPrecisionWords[2];
    return kPrecisionWords[index];
}

const char* precisionQualifier(Precision precision) {
    return precisionQualifier(precisionIndexOf(precision));
}

const char* vertexPrecisionQualifier(int index) {
    return index == 1 ? "mediump" : "highp";
}

std::string floatLiteral(float x) {
    if (std::isnan(x)) return "0.0";
    // to_chars would write "inf", which is no GLSL constant. The maximum prints as 3.40282e+38,
    // rounded down, so it stays finite when parsed.
    if (std::isinf(x)) x = std::copysign(std::numeric_limits<float>::max(), x);
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 6);
    if (error != std::errc()) return "0.0";
    std::string text(buffer, end);
    // GLSL ES does not convert integers to floats implicitly, so "30" would not compile in a float
    // expression. This comes before the parentheses; otherwise -2 would end as "(-2).0".
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    if (text.front() == '-') text = "(" + text + ")";
    return text;
}

std::string integerText(long long value) {
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

const std::string& defaultVertexShaderSource(int precisionIndex) {
    static const std::string highp = makeDefaultVertexShader("highp");
    static const std::string mediump = makeDefaultVertexShader("mediump");
    return precisionIndex == 1 ? mediump : highp;
}

std::string& declareTapVaryings(int taps, bool declareFirst, bool computeExtraTaps, bool twoDimensional,
                                int budget, std::string& out) {
    // With 9 taps and a budget of 8, vTexture1 to vTexture7 are declared below and tap 8 is left
    // to the fragment shader. vTexture0 depends on declareFirst alone.
    const int declared = std::min(taps, budget);
    if (taps > budget && computeExtraTaps)
        out += twoDimensional ? "uniform vec2 uInvTextureDimensions;\n"
                              : "uniform float uInvTextureDimension;\n";
    if (declareFirst) out += "varying vec2 vTexture0;\n";
    for (int i = 1; i < declared; ++i) out += "varying vec2 vTexture" + integerText(i) + ";\n";
    return out;
}

std::string& declareTapVaryings1D(int taps, bool computeExtraTaps, int budget, std::string& out) {
    return declareTapVaryings(taps, true, computeExtraTaps, false, budget, out);
}

void channelTypeAndSwizzle(const std::vector<int>& channels, bool leadingPoint, std::string& type,
                           std::string& swizzle) {
    // Filtering keeps the "rgba" lookup within its four letters. Duplicates survive and count
    // towards the type; {2, 0} gives "rb" and vec2.
    std::vector<int> sorted;
    for (int c : channels)
        if (c >= 0 && c <= 3) sorted.push_back(c);
    std::sort(sorted.begin(), sorted.end());
    if (sorted.size() > 4) sorted.resize(4);
    swizzle = leadingPoint ? "." : "";
    for (int c : sorted) swizzle += "rgba"[c];
    type = sorted.size() == 1 ? std::string("float")
                              : "vec" + integerText(static_cast<long long>(sorted.size()));
}

const CMatrix4& orthographicMatrix() {
    static const CMatrix4 matrix(2, 0, 0, -1, 0, 2, 0, -1, 0, 0, -1, 0, 0, 0, 0, 1);
    return matrix;
}

HM::Graphics::IShaderProgram* createProgramInSlot(ProgramSlot* slot, const std::string& vertex,
                                                  const std::string& fragment) {
    // Null is also the answer for a slot that is already filled, and its program is left
    // untouched.
    if (!slot || *slot) return nullptr;
    HM::Graphics::IDevice* device = HM::Graphics::currentDevice();
    if (!device || !device->shader()) return nullptr;
    HM::Graphics::IShaderProgram* program = device->shader()->createProgram();
    if (!program) return nullptr;
    *slot = program;
    const std::vector<HM::Graphics::CVertexAttribute> attributes{
        HM::Graphics::CVertexAttribute(0, "vaPosition")};
    program->link(vertex, fragment, attributes);
    // This follows the link because OpenGL assigns uniform locations when a program is linked.
    program->setUniform("uModelViewProjectionMatrix", 1, false, &orthographicMatrix());
    return program;
}

}  // namespace shaders
