// Gaussian and box kernels whose weights and offsets the blur, edge, line-integral and
// guided-filter generators write into program text as constants, and the merge of neighbouring
// taps into bilinear fetches (each fetch placed between two taps so that linear filtering
// returns their weighted sum).
//
// A kernel runs from the outermost tap on one side through the centre to the other side; it is
// symmetric with an odd tap count. A linear-sampled kernel is a list of merged weights and a
// list of offsets (texel distances from the centre, never negative) that read the same in both
// directions: the consumer gives the first half the negative direction. Every function first
// empties its output lists.
#pragma once

#include <vector>

namespace shaders {

// The most taps any kernel has, whatever sigma, width or scale ask for: a program with more
// fetches than this takes the shader compiler minutes or its whole stack. Values in their
// parameter ranges stay far below it.
inline constexpr int kMaxKernelTaps = 255;

// Odd tap count covering four sigmas: ceil(4 * sigma * scale), plus one when even, at most
// kMaxKernelTaps; 1 for a result that is negative or not a number.
int gaussianKernelSize(double sigma, double scale);

// The weights of an n-tap Gaussian of sigma * scale. Taps whose weight is not above cutoff are
// dropped from the outside, so the kernel may be shorter than n. With normalise the weights sum
// to 1 (and the cutoff is applied again after each normalisation); without, they are the
// continuous Gaussian's density. A sigma that is negative, infinite, not a number or the
// largest finite double gives a box of n taps of 1/n; a sigma of 0 (or a sigma * scale too
// small to divide by) gives the identity kernel 0 ... 0 1 0 ... 0. False, with an empty output,
// when n is not positive and odd. An n above kMaxKernelTaps counts as kMaxKernelTaps.
bool gaussianKernelWeights(int n, bool normalise, std::vector<double>& weights, double sigma, double scale,
                           double cutoff);

// A box of fractional width * scale: an odd number of taps of 1 / (width * scale) whose two end
// taps share the fractional rest, so the weights sum to 1 (width 3.5: 1/14, 2/7, 2/7, 2/7, 1/14).
// A width of at most one tap gives the single weight 1.0; a width above kMaxKernelTaps taps counts
// as kMaxKernelTaps. Always true.
bool boxKernelWeights(std::vector<double>& weights, double width, double scale);

// Merges neighbouring taps of a kernel into bilinear fetches. An even number of taps per side
// keeps the centre as a fetch of its own at offset 0; an odd number splits the centre between
// the two innermost fetches. A pair of zero weights gets the offset midway between its taps.
void mergeTapsForLinearSampling(const std::vector<double>& weights, std::vector<double>& mergedWeights,
                                std::vector<double>& offsets);

// gaussianKernelWeights then mergeTapsForLinearSampling; a sigma equal to the largest finite
// double makes a box of width n instead. False (outputs empty) when n is not positive and odd.
bool linearSampledGaussianKernel(int n, bool normalise, std::vector<double>& mergedWeights,
                                 std::vector<double>& offsets, double sigma, double scale, double cutoff);

// boxKernelWeights then mergeTapsForLinearSampling (the guided filter's box mean).
void linearSampledKernelFromWeights(std::vector<double>& mergedWeights, std::vector<double>& offsets,
                                    double width, double scale);

}  // namespace shaders
