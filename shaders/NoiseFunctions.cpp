#include "shaders/NoiseFunctions.h"

namespace shaders {

const std::string& mod289PermuteSource() {
    static const std::string text =
        "vec3 mod289(vec3 x)\n"
        "{\n"
        "    return x - floor(x * (1.0 / 289.0)) * 289.0;\n"
        "}\n"
        "\n"
        "vec2 mod289(vec2 x)\n"
        "{\n"
        "    return x - floor(x * (1.0 / 289.0)) * 289.0;\n"
        "}\n"
        "\n"
        "float mod289(float x)\n"
        "{\n"
        "    return x - floor(x * (1.0 / 289.0)) * 289.0;\n"
        "}\n"
        "\n"
        "vec3 permute(vec3 x)\n"
        "{\n"
        "    return mod289(((x * 34.0) + 1.0) * x);\n"
        "}\n"
        "\n"
        "float permute(float x)\n"
        "{\n"
        "    return mod289(((x * 34.0) + 1.0) * x);\n"
        "}\n";
    return text;
}

// Simplex noise on the skewed triangular lattice: three corners, each contributing its hashed
// gradient dotted with the offset, weighted by max(0.5 - |offset|^2, 0)^4.
const std::string& snoiseSource() {
    static const std::string text =
        mod289PermuteSource() +
        "\n"
        "float snoise(vec2 v)\n"
        "{\n"
        "    const vec4 C = vec4(0.211324865405187, 0.366025403784439,\n"
        "                        -0.577350269189626, 0.024390243902439);\n"
        "    vec2 i = floor(v + dot(v, C.yy));\n"
        "    vec2 x0 = v - i + dot(i, C.xx);\n"
        "    vec2 i1 = (x0.x > x0.y) ? vec2(1.0, 0.0) : vec2(0.0, 1.0);\n"
        "    vec4 x12 = x0.xyxy + C.xxzz;\n"
        "    x12.xy -= i1;\n"
        "    i = mod289(i);\n"
        "    vec3 p = permute(permute(i.y + vec3(0.0, i1.y, 1.0)) + i.x + vec3(0.0, i1.x, 1.0));\n"
        "    vec3 m = max(0.5 - vec3(dot(x0, x0), dot(x12.xy, x12.xy), dot(x12.zw, x12.zw)), 0.0);\n"
        "    m = m * m;\n"
        "    m = m * m;\n"
        "    vec3 x = 2.0 * fract(p * C.www) - 1.0;\n"
        "    vec3 h = abs(x) - 0.5;\n"
        "    vec3 ox = floor(x + 0.5);\n"
        "    vec3 a0 = x - ox;\n"
        "    m *= 1.79284291400159 - 0.85373472095314 * (a0 * a0 + h * h);\n"
        "    vec3 g;\n"
        "    g.x = a0.x * x0.x + h.x * x0.y;\n"
        "    g.yz = a0.yz * x12.xz + h.yz * x12.yw;\n"
        "    return 130.0 * dot(m, g);\n"
        "}\n";
    return text;
}

const std::string& rgrad2Source() {
    static const std::string text =
        "vec2 rgrad2(vec2 p, float rot)\n"
        "{\n"
        "    float u = permute(permute(p.x) + p.y) * 0.0243902439 + rot;\n"
        "    u = fract(u) * 6.28318530718;\n"
        "    return vec2(cos(u), sin(u));\n"
        "}\n";
    return text;
}

// Periodic simplex noise: the corners are wrapped to the period in (x, y) before hashing, so
// the noise repeats every per.x in x and per.y in y; surflets max(0.8 - |d|^2, 0)^4.
const std::string& psrnoiseSource() {
    static const std::string text = mod289PermuteSource() + "\n" + rgrad2Source() +
                                    "\n"
                                    "float psrnoise(vec2 pos, vec2 per, float rot)\n"
                                    "{\n"
                                    "    pos.y += 0.001;\n"
                                    "    vec2 uv = vec2(pos.x + pos.y * 0.5, pos.y);\n"
                                    "    vec2 i0 = floor(uv);\n"
                                    "    vec2 f0 = fract(uv);\n"
                                    "    vec2 i1 = (f0.x > f0.y) ? vec2(1.0, 0.0) : vec2(0.0, 1.0);\n"
                                    "    vec2 p0 = vec2(i0.x - i0.y * 0.5, i0.y);\n"
                                    "    vec2 p1 = vec2(p0.x + i1.x - i1.y * 0.5, p0.y + i1.y);\n"
                                    "    vec2 p2 = vec2(p0.x + 0.5, p0.y + 1.0);\n"
                                    "    vec2 d0 = pos - p0;\n"
                                    "    vec2 d1 = pos - p1;\n"
                                    "    vec2 d2 = pos - p2;\n"
                                    "    vec3 xw = mod(vec3(p0.x, p1.x, p2.x), per.x);\n"
                                    "    vec3 yw = mod(vec3(p0.y, p1.y, p2.y), per.y);\n"
                                    "    vec3 iuw = xw + 0.5 * yw;\n"
                                    "    vec3 ivw = yw;\n"
                                    "    vec2 g0 = rgrad2(vec2(iuw.x, ivw.x), rot);\n"
                                    "    vec2 g1 = rgrad2(vec2(iuw.y, ivw.y), rot);\n"
                                    "    vec2 g2 = rgrad2(vec2(iuw.z, ivw.z), rot);\n"
                                    "    vec3 w = vec3(dot(g0, d0), dot(g1, d1), dot(g2, d2));\n"
                                    "    vec3 t = 0.8 - vec3(dot(d0, d0), dot(d1, d1), dot(d2, d2));\n"
                                    "    t = max(t, 0.0);\n"
                                    "    vec3 t2 = t * t;\n"
                                    "    vec3 t4 = t2 * t2;\n"
                                    "    return 11.0 * dot(t4, w);\n"
                                    "}\n";
    return text;
}

}  // namespace shaders
