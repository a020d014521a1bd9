// The vector kernel for AVX2 and FMA: four bins at a time, on an exp that
// copies the C library's FMA exp lane for lane (x = k ln2/128 + r; 2^(k/128)
// from the table; exp(r) - 1 by a degree-5 polynomial), so that every result
// has the bits std::exp gives. Only the fused operations written here are
// fused; the file is built with -ffp-contract=off like the rest.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "efficiency/exp_table.h"
#include "efficiency/kernel.h"

// GCC takes the target from a pragma; Clang, which ignores that pragma
// (the fuzz build), from an attribute on every function below.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC target("avx2,fma")
#endif

namespace orv::kernel {

namespace {

using vexp::EXP_N;
using vexp::EXP_TABLE;
using vexp::EXP_TABLE_BITS;

constexpr double InvLn2N = 0x1.71547652b82fep7;
constexpr double NegLn2hiN = -0x1.62e42fefa0000p-8;
constexpr double NegLn2loN = -0x1.cf79abc9e3b3ap-47;
constexpr double Shift = 0x1.8p52;
constexpr double C2 = 0x1.ffffffffffdbdp-2;
constexpr double C3 = 0x1.555555555543cp-3;
constexpr double C4 = 0x1.55555cf172b91p-5;
constexpr double C5 = 0x1.1111167a4d017p-7;

inline __m256d all(double v) { return _mm256_set1_pd(v); }
inline __m256i all64(long long v) { return _mm256_set1_epi64x(v); }

// What every lane computes: the polynomial tmp ~ tail + exp(r) - 1, the bits
// of the scale 2^(k/128) before any exponent range check, and k's bits.
struct Reduced {
  __m256d tmp;
  __m256i sbits, ki;
};

[[gnu::always_inline]] inline Reduced reduce(__m256d x) {
  const __m256d kd0 = _mm256_fmadd_pd(x, all(InvLn2N), all(Shift));
  const __m256i ki = _mm256_castpd_si256(kd0);
  const __m256d kd = _mm256_sub_pd(kd0, all(Shift));
  __m256d r = _mm256_fmadd_pd(kd, all(NegLn2hiN), x);
  r = _mm256_fmadd_pd(kd, all(NegLn2loN), r);
  const __m256i idx = _mm256_slli_epi64(_mm256_and_si256(ki, all64(EXP_N - 1)), 1);
  const __m256i top = _mm256_slli_epi64(ki, 52 - EXP_TABLE_BITS);
  const auto* words = reinterpret_cast<const long long*>(EXP_TABLE);
  const __m256d tail = _mm256_castsi256_pd(_mm256_i64gather_epi64(words, idx, 8));
  const __m256i sbits = _mm256_add_epi64(_mm256_i64gather_epi64(words + 1, idx, 8), top);
  const __m256d p23 = _mm256_fmadd_pd(r, all(C3), all(C2));
  const __m256d tr = _mm256_add_pd(r, tail);
  const __m256d r2 = _mm256_mul_pd(r, r);
  const __m256d p45 = _mm256_fmadd_pd(r, all(C5), all(C4));
  const __m256d t1 = _mm256_fmadd_pd(p23, r2, tr);
  const __m256d tmp = _mm256_fmadd_pd(_mm256_mul_pd(r2, r2), p45, t1);
  return {tmp, sbits, ki};
}

// Lanes off the main path: |x| < 2^-54 gives 1 + x; 512 <= |x| < 1024 forms
// the scale with an exponent offset that keeps it a normal number and scales
// back at the end (below 2^-1022 in two parts, so that the subnormal result
// is rounded once); |x| >= 1024 and NaN go to 0, inf or 1 + x.
[[gnu::noinline]] __m256d off_main_path(__m256d x, __m256d y, const Reduced& z) {
  const __m256d ax = _mm256_andnot_pd(all(-0.0), x);
  const __m256d one_plus_x = _mm256_add_pd(all(1.0), x);

  // k > 0 (bit 31 of k clear): the scale 2^-1009 too small, times 2^1009.
  const __m256d sp = _mm256_castsi256_pd(_mm256_sub_epi64(z.sbits, all64(1009LL << 52)));
  const __m256d yp = _mm256_mul_pd(all(0x1p1009), _mm256_fmadd_pd(sp, z.tmp, sp));
  // k < 0: the scale 2^1022 too large, times 2^-1022.
  const __m256d sn = _mm256_castsi256_pd(_mm256_add_epi64(z.sbits, all64(1022LL << 52)));
  const __m256d prod = _mm256_mul_pd(sn, z.tmp);
  const __m256d yn = _mm256_add_pd(sn, prod);
  __m256d lo = _mm256_add_pd(_mm256_sub_pd(sn, yn), prod);
  const __m256d hi = _mm256_add_pd(all(1.0), yn);
  lo = _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(all(1.0), hi), yn), lo);
  __m256d ys = _mm256_sub_pd(_mm256_add_pd(hi, lo), all(1.0));
  ys = _mm256_andnot_pd(_mm256_cmp_pd(ys, _mm256_setzero_pd(), _CMP_EQ_OQ), ys);  // -0 to +0
  const __m256d below_one = _mm256_cmp_pd(yn, all(1.0), _CMP_LT_OQ);
  const __m256d yneg = _mm256_mul_pd(all(0x1p-1022), _mm256_blendv_pd(yn, ys, below_one));
  const __m256d k_negative =
      _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(z.ki, all64(0x80000000LL)), all64(0x80000000LL)));
  const __m256d mid = _mm256_blendv_pd(yp, yneg, k_negative);

  const __m256d inf = all(__builtin_inf());
  __m256d huge = _mm256_blendv_pd(inf, _mm256_setzero_pd(), _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LT_OQ));
  const __m256d not_finite = _mm256_cmp_pd(ax, inf, _CMP_NLT_UQ);
  const __m256d not_minus_inf = _mm256_cmp_pd(x, all(-__builtin_inf()), _CMP_NEQ_UQ);
  huge = _mm256_blendv_pd(huge, one_plus_x, _mm256_and_pd(not_finite, not_minus_inf));

  __m256d out = y;
  out = _mm256_blendv_pd(out, mid, _mm256_cmp_pd(ax, all(512.0), _CMP_GE_OQ));
  out = _mm256_blendv_pd(out, huge, _mm256_cmp_pd(ax, all(1024.0), _CMP_NLT_UQ));
  out = _mm256_blendv_pd(out, one_plus_x, _mm256_cmp_pd(ax, all(0x1p-54), _CMP_LT_OQ));
  return out;
}

[[gnu::always_inline]] inline __m256d exp4(__m256d x) {
  const Reduced z = reduce(x);
  const __m256d scale = _mm256_castsi256_pd(z.sbits);
  const __m256d y = _mm256_fmadd_pd(scale, z.tmp, scale);
  const __m256d ax = _mm256_andnot_pd(all(-0.0), x);
  const __m256d main_path =
      _mm256_and_pd(_mm256_cmp_pd(ax, all(0x1p-54), _CMP_GE_OQ), _mm256_cmp_pd(ax, all(512.0), _CMP_LT_OQ));
  if (_mm256_movemask_pd(main_path) == 0xF) return y;
  return off_main_path(x, y, z);
}

// Lanes 0..m-1 of a partial group; the others read as 0.
inline __m256i first_lanes(int m) {
  return _mm256_cmpgt_epi64(_mm256_set1_epi64x(m), _mm256_setr_epi64x(0, 1, 2, 3));
}

}  // namespace

void exp_avx2(const double* x, double* y, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, exp4(_mm256_loadu_pd(x + i)));
  if (i < n) {
    const __m256i lanes = first_lanes(static_cast<int>(n - i));
    _mm256_maskstore_pd(y + i, lanes, exp4(_mm256_maskload_pd(x + i, lanes)));
  }
}

ChannelSums channel_sums_avx2(const double (&Q)[7], double scale, std::int32_t n, const double* FE,
                              const double* SPEB) {
  __m256d q[7];
  for (int k = 0; k < 7; ++k) q[k] = all(Q[k]);
  const __m256d vscale = all(scale);
  const __m256d one = all(1.0);
  ChannelSums s;
  alignas(32) double w[5][4];
  for (std::int32_t I = 0; I < n; I += 4) {
    const int m = n - I < 4 ? n - I : 4;
    __m256d fe, speb;
    if (m == 4) {
      fe = _mm256_loadu_pd(FE + I);
      speb = _mm256_loadu_pd(SPEB + I);
    } else {
      const __m256i lanes = first_lanes(m);
      fe = _mm256_maskload_pd(FE + I, lanes);
      speb = _mm256_maskload_pd(SPEB + I, lanes);
    }
    const __m256d X1 = _mm256_mul_pd(fe, vscale);
    __m256d arg[7];
    __m256d cut = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    for (int k = 0; k < 7; ++k) {
      arg[k] = _mm256_mul_pd(X1, q[k]);
      cut = _mm256_and_pd(cut, _mm256_cmp_pd(arg[k], all(CUTOFF), _CMP_LT_OQ));
    }
    if (_mm256_movemask_pd(cut) == 0xF) {
      // Every channel probability is 1.0 (see the plain kernel).
      for (int c = 0; c < 5; ++c) _mm256_store_pd(w[c], speb);
    } else {
      // A lane past the cut-off gives exactly 1.0 here too.
      const __m256d PA = exp4(arg[0]), PB = exp4(arg[1]), PC = exp4(arg[2]);
      const __m256d PAB = exp4(arg[3]), PAC = exp4(arg[4]);
      const __m256d PBC = exp4(arg[5]), PT = exp4(arg[6]);
      const __m256d AB = _mm256_sub_pd(one, _mm256_sub_pd(_mm256_add_pd(PA, PB), PAB));
      const __m256d BC = _mm256_sub_pd(one, _mm256_sub_pd(_mm256_add_pd(PB, PC), PBC));
      const __m256d AC = _mm256_sub_pd(one, _mm256_sub_pd(_mm256_add_pd(PA, PC), PAC));
      const __m256d inner =
          _mm256_add_pd(_mm256_sub_pd(_mm256_sub_pd(_mm256_sub_pd(PC, PAB), PBC), PAC), PT);
      const __m256d T = _mm256_sub_pd(one, _mm256_add_pd(inner, _mm256_add_pd(PA, PB)));
      const __m256d D = _mm256_sub_pd(
          one, _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(PAB, _mm256_mul_pd(all(2.0), PT)), PBC), PAC));
      _mm256_store_pd(w[0], _mm256_mul_pd(speb, AB));
      _mm256_store_pd(w[1], _mm256_mul_pd(speb, BC));
      _mm256_store_pd(w[2], _mm256_mul_pd(speb, AC));
      _mm256_store_pd(w[3], _mm256_mul_pd(speb, T));
      _mm256_store_pd(w[4], _mm256_mul_pd(speb, D));
    }
    // The sums in bin order, as the plain kernel adds them.
    for (int j = 0; j < m; ++j) {
      s.AB += w[0][j];
      s.BC += w[1][j];
      s.AC += w[2][j];
      s.T += w[3][j];
      s.D += w[4][j];
    }
  }
  return s;
}

}  // namespace orv::kernel

#ifdef __clang__
#pragma clang attribute pop
#endif
