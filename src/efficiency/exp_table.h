// The table of the vector exponential: 2^(j/128), j = 0..127, each as a
// double head H_j nearest to it and the double nearest to 2^(j/128)/H_j - 1.
#pragma once

#include <cstdint>

namespace orv::vexp {

inline constexpr int EXP_TABLE_BITS = 7;
inline constexpr int EXP_N = 1 << EXP_TABLE_BITS;
inline constexpr int EXP_TABLE_WORDS = 2 * EXP_N;

// Word 2j: the bits of tail_j; word 2j+1: bits(H_j) - (j << 45) mod 2^64, so
// that adding k << 45 for k = 128 m + j gives the bits of 2^m H_j.
extern const std::uint64_t EXP_TABLE[EXP_TABLE_WORDS];

}  // namespace orv::vexp
