// The downhill simplex search (Nelder and Mead, three dimensions) of the
// figure-of-merit fit, generic over the objective so that its rules can be
// seen on simple functions. Its stopping test is absolute: the root of the
// summed squares of the four vertex values, in single precision, must fall
// below the tolerance. The result is the centroid of the final simplex.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/fixed.h"

namespace orv {

// P(I, J): coordinate J of vertex I; Y(I): objective value at vertex I.
using Simplex = Fixed<double, 4, 3>;
using SimplexValues = Fixed<double, 4>;

inline constexpr std::int32_t ITMAX = 500;

// Best (ILO), worst (IHI) and second-worst (INHI) vertex. Comparisons are
// strict: among equal lowest values ILO is the lowest index; with Y(1) = Y(2)
// vertex 2 is the first candidate for the worst; a vertex whose value only
// equals that of the current IHI or INHI does not take its place.
struct Ranking {
  std::int32_t ILO, IHI, INHI;
};
Ranking rank_vertices(const SimplexValues& Y);

// sqrt(Y(1)^2 + ... + Y(4)^2), the sum rounded to single precision after each
// addition and the root rounded to single precision.
float simplex_rtol(const SimplexValues& Y);

struct SearchOutcome {
  std::int32_t ITER;         // iterations made; ITMAX when the limit stopped the search
  std::int32_t evaluations;  // calls of the objective
};

// Searches from the simplex P (changed in place; on return the final simplex)
// for a minimum of f(x1, x2, x3) -> double, until DEL > RTOL or ITMAX
// iterations, and writes the centroid of the final simplex to E1M, E2M, E3M.
// A value of f that is not a finite number counts as +infinity: the search
// moves away from such a point. Values at reflected, expanded and contracted
// points are rounded to single precision; values after a shrink are kept.
template <class F>
SearchOutcome simplex_search(Simplex& P, double DEL, F&& f, double& E1M, double& E2M,
                             double& E3M) {
  std::int32_t evaluations = 0;
  const auto value = [&](double x1, double x2, double x3) {
    ++evaluations;
    const double v = f(x1, x2, x3);
    return std::isfinite(v) ? v : std::numeric_limits<double>::infinity();
  };
  const auto vertex_value = [&](std::int32_t I) { return value(P(I, 1), P(I, 2), P(I, 3)); };
  const auto single_value = [&](const double (&X)[3]) {
    return static_cast<double>(static_cast<float>(value(X[0], X[1], X[2])));
  };
  const auto replace_worst = [&](std::int32_t IHI, const double (&X)[3], double v, SimplexValues& Y) {
    for (int J = 1; J <= 3; ++J) P(IHI, J) = X[J - 1];
    Y(IHI) = v;
  };

  SimplexValues Y;
  for (std::int32_t I = 1; I <= 4; ++I) Y(I) = vertex_value(I);
  std::int32_t ITER = 0;
  for (;;) {
    const Ranking rk = rank_vertices(Y);
    const std::int32_t ILO = rk.ILO, IHI = rk.IHI, INHI = rk.INHI;
    if (DEL > simplex_rtol(Y)) break;
    if (ITER == ITMAX) break;
    ITER = ITER + 1;

    double PBAR[3], PR[3], PRR[3];
    for (int J = 1; J <= 3; ++J) {
      double s = 0;
      for (std::int32_t I = 1; I <= 4; ++I)
        if (I != IHI) s = s + P(I, J);
      PBAR[J - 1] = s / 3;
      PR[J - 1] = 2 * PBAR[J - 1] - P(IHI, J);
    }
    const double YPR = single_value(PR);
    if (YPR <= Y(ILO)) {
      // Expansion.
      for (int J = 0; J < 3; ++J) PRR[J] = 2 * PR[J] - PBAR[J];
      const double YPRR = single_value(PRR);
      if (YPRR < Y(ILO))
        replace_worst(IHI, PRR, YPRR, Y);
      else
        replace_worst(IHI, PR, YPR, Y);
    } else if (YPR >= Y(INHI)) {
      // Contraction, from the reflected point when it is better than the worst.
      if (YPR < Y(IHI)) replace_worst(IHI, PR, YPR, Y);
      for (int J = 1; J <= 3; ++J) PRR[J - 1] = 0.5 * P(IHI, J) + 0.5 * PBAR[J - 1];
      const double YPRR = single_value(PRR);
      if (YPRR < Y(IHI)) {
        replace_worst(IHI, PRR, YPRR, Y);
      } else {
        // Shrink towards the best vertex.
        for (std::int32_t I = 1; I <= 4; ++I) {
          if (I == ILO) continue;
          for (int J = 1; J <= 3; ++J) P(I, J) = 0.5 * (P(ILO, J) + P(I, J));
          Y(I) = vertex_value(I);
        }
      }
    } else {
      replace_worst(IHI, PR, YPR, Y);
    }
  }
  E1M = (P(1, 1) + P(2, 1) + P(3, 1) + P(4, 1)) / 4;
  E2M = (P(1, 2) + P(2, 2) + P(3, 2) + P(4, 2)) / 4;
  E3M = (P(1, 3) + P(2, 3) + P(3, 3) + P(4, 3)) / 4;
  return {ITER, evaluations};
}

}  // namespace orv
