// Counting statistics for the simulator and the Monte Carlo propagation: a
// pseudo-random generator whose sequence is fixed by its own definition, and
// an exact Poisson sampler, so that one seed gives the same draws on every
// machine.
#pragma once

#include <cstdint>

namespace orv {

// splitmix64: the state advances by 0x9e3779b97f4a7c15 and is mixed into
// the result. Used only to spread a seed over the generator's state.
std::uint64_t splitmix64(std::uint64_t& state);

// xoshiro256**: 256 bits of state, period 2^256 - 1. The state is filled
// with four successive splitmix64 outputs started at `seed`; `stream` selects
// how many groups of four are passed over first, so that streams of one seed
// are distinct. Every seed gives a non-zero state.
class Xoshiro256 {
 public:
  explicit Xoshiro256(std::uint64_t seed, std::uint64_t stream = 0);
  std::uint64_t next();
  // Uniform on [0, 1): the 53 high bits of next() times 2^-53.
  double uniform();

 private:
  std::uint64_t s_[4];
};

// ln(k!) for k >= 0: exact factorials below 10, the Stirling series for
// ln Gamma(k + 1) with terms up to 1/(1680 x^7) above (error below 4e-13).
double log_factorial(std::int64_t k);

// A Poisson variate of mean `mean` (finite, 0 <= mean <= 1e15; 0 gives 0).
// Below 10: inversion, summing the probabilities from k = 0 (one uniform).
// From 10 on: the transformed rejection method PTRS of W. Hoermann (1993),
// two uniforms per trial, about 1.15 trials on average. Both are exact: the
// only departure from the Poisson law is the rounding of double arithmetic.
std::int64_t poisson(Xoshiro256& g, double mean);

}  // namespace orv
