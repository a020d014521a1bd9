#include "core/random.h"

#include <cmath>

namespace orv {

namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Sequential search below this mean, where it needs few steps and no table.
constexpr double INVERSION_LIMIT = 10.0;

std::int64_t poisson_inversion(Xoshiro256& g, double mean) {
  const double u = g.uniform();
  std::int64_t k = 0;
  double p = std::exp(-mean);
  double F = p;
  while (u >= F) {
    ++k;
    p *= mean / double(k);
    // The sum can stop short of 1 by rounding; the tail left is far below 2^-53.
    if (p == 0.0) break;
    F += p;
  }
  return k;
}

// Hoermann's PTRS: k = floor((2a/us + b) u + mean + 0.43) maps a uniform u
// on (-1/2, 1/2) onto a hat close to the Poisson law; a quick box accepts
// most trials, the others are tested against the exact probability.
std::int64_t poisson_ptrs(Xoshiro256& g, double mean) {
  const double smu = std::sqrt(mean);
  const double log_mean = std::log(mean);
  const double b = 0.931 + 2.53 * smu;
  const double a = -0.059 + 0.02483 * b;
  const double inv_alpha = 1.1239 + 1.1328 / (b - 3.4);
  const double v_r = 0.9277 - 3.6224 / (b - 2.0);
  for (;;) {
    const double U = g.uniform() - 0.5;
    const double V = g.uniform();
    const double us = 0.5 - std::fabs(U);
    const double kk = std::floor((2.0 * a / us + b) * U + mean + 0.43);
    if (us >= 0.07 && V <= v_r) return std::int64_t(kk);
    // Values far beyond the mean have no probability the exact test could
    // accept; they are passed over before they overflow the integer.
    if (kk < 0.0 || kk > 9.0e18 || (us < 0.013 && V > us)) continue;
    const auto k = std::int64_t(kk);
    // log(0) = -inf accepts, as V = 0 must.
    if (std::log(V) + std::log(inv_alpha) - std::log(a / (us * us) + b) <=
        -mean + double(k) * log_mean - log_factorial(k))
      return k;
  }
}

}  // namespace

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

Xoshiro256::Xoshiro256(std::uint64_t seed, std::uint64_t stream) {
  std::uint64_t x = seed;
  for (std::uint64_t i = 0; i < 4 * stream; ++i) splitmix64(x);
  for (auto& s : s_) s = splitmix64(x);
  // Four successive splitmix64 outputs are never all zero (it is a bijection
  // of a counter), so the state is valid.
}

std::uint64_t Xoshiro256::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double Xoshiro256::uniform() { return double(next() >> 11) * 0x1.0p-53; }

double log_factorial(std::int64_t k) {
  static const double small[10] = {0.0,
                                   0.0,
                                   std::log(2.0),
                                   std::log(6.0),
                                   std::log(24.0),
                                   std::log(120.0),
                                   std::log(720.0),
                                   std::log(5040.0),
                                   std::log(40320.0),
                                   std::log(362880.0)};
  if (k < 10) return small[k];
  const double x = double(k) + 1.0;
  const double x2 = x * x;
  // 0.9189385332046727 = ln sqrt(2 pi)
  return (x - 0.5) * std::log(x) - x + 0.9189385332046727 +
         (1.0 / 12.0 - (1.0 / 360.0 - (1.0 / 1260.0 - 1.0 / (1680.0 * x2)) / x2) / x2) / x;
}

std::int64_t poisson(Xoshiro256& g, double mean) {
  if (!(mean > 0.0)) return 0;
  return mean < INVERSION_LIMIT ? poisson_inversion(g, mean) : poisson_ptrs(g, mean);
}

}  // namespace orv
