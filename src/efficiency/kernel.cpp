// The plain kernel, and the choice of kernel at start-up.
#include "efficiency/kernel.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orv::kernel {

// The cut-off. When X * Q[k] < -40 for all seven groups, every P_k lies in
// [0, e^-40) with e^-40 < 4.25e-18. Each bracket of the channel formulas
// below adds or subtracts at most seven of them (T's holds all seven, D's
// five terms with 2 PT), so every partial sum, rounded or not, is smaller
// in magnitude than 7 x 4.25e-18 (1 + 2^-52)^6 < 3.0e-17 < 2^-54. And 1 - s
// rounds to exactly 1.0 for |s| <= 2^-54: 1 - 2^-54 and 1 + 2^-53 are the
// midpoints to the neighbours of 1, and ties go to the even 1.0. So every
// channel probability of the bin is 1.0, its weighted term is SPEB[I] itself,
// and skipping its exponentials changes no bit of any sum.
ChannelSums channel_sums_plain(const double (&Q)[7], double scale, std::int32_t n,
                               const double* FE, const double* SPEB) {
  ChannelSums s;
  for (std::int32_t I = 0; I < n; ++I) {
    const double X1 = FE[I] * scale;
    double arg[7];
    bool cut = true;
    for (int k = 0; k < 7; ++k) {
      arg[k] = X1 * Q[k];
      cut = cut && arg[k] < CUTOFF;
    }
    if (cut) {
      s.AB += SPEB[I];
      s.BC += SPEB[I];
      s.AC += SPEB[I];
      s.T += SPEB[I];
      s.D += SPEB[I];
      continue;
    }
    const double PA = std::exp(arg[0]), PB = std::exp(arg[1]), PC = std::exp(arg[2]);
    const double PAB = std::exp(arg[3]), PAC = std::exp(arg[4]);
    const double PBC = std::exp(arg[5]), PT = std::exp(arg[6]);
    const double AB = 1 - (PA + PB - PAB);
    const double BC = 1 - (PB + PC - PBC);
    const double AC = 1 - (PA + PC - PAC);
    const double T = 1 - ((PC - PAB - PBC - PAC + PT) + (PA + PB));
    const double D = 1 - (PAB - 2 * PT + PBC + PAC);
    s.AB += SPEB[I] * AB;
    s.BC += SPEB[I] * BC;
    s.AC += SPEB[I] * AC;
    s.T += SPEB[I] * T;
    s.D += SPEB[I] * D;
  }
  return s;
}

bool cpu_has_avx2_fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool std_exp_is_fma_variant() {
  if (!cpu_has_avx2_fma()) return false;
  // Arguments on which the C library's FMA and plain variants differ by an ulp.
  static const double args[] = {-163.87237713643469,  -74.802683760111037, -0.0038390376103626272,
                                -224.08431970774933,  -6.0121284994957822, -0.011985249688054599};
  constexpr std::size_t n = sizeof args / sizeof args[0];
  double copy[n];
  exp_avx2(args, copy, n);
  for (std::size_t i = 0; i < n; ++i) {
    // Read through volatile so that the compiler cannot fold std::exp of a
    // constant with its own correctly rounded exp.
    volatile double x = args[i];
    if (std::bit_cast<std::uint64_t>(std::exp(x)) != std::bit_cast<std::uint64_t>(copy[i])) return false;
  }
  return true;
}

namespace {

bool plain_requested() {
  const char* v = std::getenv("ORVANTIS_PLAIN_EXP");
  return v && *v && std::strcmp(v, "0") != 0;
}

Path choose() {
  if (plain_requested()) return Path::plain;
  return std_exp_is_fma_variant() ? Path::avx2 : Path::plain;
}

}  // namespace

// Chosen once, before the first evaluation, and constant after: every
// evaluation of a run uses the same kernel.
Path chosen_path() {
  static const Path path = choose();
  return path;
}

Kernel chosen_kernel() {
  return chosen_path() == Path::avx2 ? channel_sums_avx2 : channel_sums_plain;
}

}  // namespace orv::kernel
