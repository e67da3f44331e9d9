// Smooth pseudo-random functions of the texture plane for the noise mask and the squiggle waves:
// the hash functions, the published two-dimensional simplex noise (snoise, about -1 to 1, 0 at
// the origin) and the published periodic simplex noise with rotating gradients (psrnoise, period
// `per` in x and y, gradients turned by `rot`).
//
// A program splices at most one of snoiseSource and psrnoiseSource: each brings its own copy of
// the hash functions.
#pragma once

#include <string>

namespace shaders {

// "vec3 mod289(vec3)", "vec2 mod289(vec2)", "float mod289(float)", "vec3 permute(vec3)",
// "float permute(float)", in this order.
const std::string& mod289PermuteSource();
// The hash functions, then "float snoise(vec2 v)".
const std::string& snoiseSource();
// "vec2 rgrad2(vec2 p, float rot)": a unit gradient from a hashed lattice point.
const std::string& rgrad2Source();
// The hash functions, an empty line, rgrad2, then "float psrnoise(vec2 pos, vec2 per, float rot)".
const std::string& psrnoiseSource();

}  // namespace shaders
