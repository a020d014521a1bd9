// The inner sum of the efficiency model over the spectrum bins, in a plain
// form on std::exp and a vector form on a copy of the C library's exp.
// Internal to the efficiency folder.
//
// Bin I of n has photon multiplier X = FE[I] * scale; group k of the seven
// groups of photomultipliers (A, B, C, AB, AC, BC, ABC, in that order) fails
// to respond with probability P_k = exp(X * Q[k]). The channel probabilities
// AB, BC, AC, T and D follow by inclusion and exclusion, and each is summed,
// weighted by SPEB[I], in bin order. A photoelectron law only changes how Q
// and scale are formed, so every law shares these kernels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::kernel {

struct ChannelSums {
  double AB = 0, BC = 0, AC = 0, T = 0, D = 0;
};

// Every exponent of a bin below this makes every channel probability exactly
// 1.0 (the proof is beside the plain kernel), so its exponentials are skipped.
inline constexpr double CUTOFF = -40;

using Kernel = ChannelSums (*)(const double (&Q)[7], double scale, std::int32_t n,
                               const double* FE, const double* SPEB);

// The sums with std::exp, bin by bin.
ChannelSums channel_sums_plain(const double (&Q)[7], double scale, std::int32_t n,
                               const double* FE, const double* SPEB);

// The same sums, bit for bit when std::exp is the C library's FMA variant,
// four bins at a time with AVX2 and FMA. Only on a CPU that has both.
ChannelSums channel_sums_avx2(const double (&Q)[7], double scale, std::int32_t n,
                              const double* FE, const double* SPEB);

// y[i] = exp(x[i]) by the vector algorithm, for the checks; AVX2 and FMA only.
void exp_avx2(const double* x, double* y, std::size_t n);

// True when the CPU has AVX2 and FMA.
bool cpu_has_avx2_fma();

// True when std::exp gives the results of the C library's FMA variant on
// arguments where its variants differ (which the vector kernel copies).
bool std_exp_is_fma_variant();

enum class Path { plain, avx2 };

// The kernel of this process, chosen once: the vector one when the CPU has
// it and std::exp is the variant it copies, unless ORVANTIS_PLAIN_EXP is set
// to anything but "" or "0".
Path chosen_path();
Kernel chosen_kernel();

}  // namespace orv::kernel
