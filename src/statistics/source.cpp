#include <cmath>

#include "statistics/statistics.h"

namespace orv {

namespace {

// A sum of squared deviations formed by difference can come out a few ulps
// below zero when the true value is zero; the deviation is then zero. A nan
// stays nan, to be caught as not finite.
double root_of(double radicand) { return radicand <= 0 ? 0.0 : std::sqrt(radicand); }

// Keeps `value` if it could be formed from finite results and is finite
// itself; otherwise sets it to 0. Returns whether it was kept.
bool keep(bool formed, double& value) {
  if (formed && std::isfinite(value)) return true;
  value = 0;
  return false;
}

}  // namespace

Fault SOURCE(std::int32_t NP, const PerPoint<double>& A, const PerPoint<double>& TDCR, double& ACT,
             double& SIGMA, double& AX, double& BX, double& SIGAX) {
  ORVANTIS_EXPECTS(NP >= 3 && NP <= MAXPOINT);
  double SUMTD = 0, SUMA = 0, SUMA2 = 0;
  for (std::int32_t L = 1; L <= NP; ++L) {
    SUMTD = SUMTD + TDCR(L);
    SUMA = SUMA + A(L);
    SUMA2 = SUMA2 + A(L) * A(L);
  }
  const double TD = SUMTD / NP;
  ACT = SUMA / NP;

  double SUMAT = 0, SUMT2 = 0;
  for (std::int32_t L = 1; L <= NP; ++L) {
    const double TT = TDCR(L) - TD;
    SUMAT = SUMAT + A(L) * TT;
    SUMT2 = SUMT2 + TT * TT;
  }
  const double ACT2 = ACT * ACT;

  // The divisor is the integer product NP (NP - 1): the sample variance
  // divided by NP, i.e. the variance of the mean.
  SIGMA = root_of((SUMA2 - NP * ACT2) / static_cast<double>(NP * (NP - 1)));
  AX = SUMAT / SUMT2;
  BX = ACT - AX * TD;
  // Residual sum of squares over NP - 2 degrees of freedom, the subtractions
  // in this order.
  SIGAX = root_of(((SUMA2 - AX * SUMAT) - SUMA * ACT) / ((NP - 2) * SUMT2));

  const bool mean = keep(true, ACT);
  const bool deviation = keep(mean, SIGMA);
  const bool slope = keep(mean, AX);
  const bool line = keep(slope, BX);
  if (!line) AX = 0;
  const bool uncertainty = keep(line, SIGAX);
  if (mean && deviation && line && uncertainty) return nullptr;
  return "the point activities and TDCR values give no finite mean, deviation or slope";
}

}  // namespace orv
