#include <cmath>

#include "statistics/statistics.h"

namespace orv {

namespace {

// A sum of squared deviations formed by difference can come out a few ulps
// below zero when the true value is zero; the deviation is then zero. A nan
// stays nan, to be caught as not finite.
double root_of(double radicand) { return radicand <= 0 ? 0.0 : std::sqrt(radicand); }

// Keeps `value` if it could be formed and is finite; otherwise sets it to 0.
// Returns whether it was kept, noting an overflow or non-finite input in `st`.
bool keep(bool formed, double& value, SourceStatus& st) {
  if (formed && std::isfinite(value)) return true;
  if (formed && st.fault == SourceFault::kNone) st.fault = SourceFault::kNotFinite;
  value = 0;
  return false;
}

}  // namespace

static_assert(MAXPOINT == 30, "the text of kPointCount names the capacity");

std::string_view describe(SourceFault fault) {
  switch (fault) {
    case SourceFault::kNone:
      return "";
    case SourceFault::kPointCount:
      return "the number of counting points is not between 1 and 30";
    case SourceFault::kOnePoint:
      return "one counting point only; the regression on TDCR needs at least three";
    case SourceFault::kTwoPoints:
      return "two counting points only; the uncertainty of the slope needs at least three";
    case SourceFault::kOneTdcr:
      return "every counting point has the same TDCR; the slope needs two different values";
    case SourceFault::kNotFinite:
      return "the point activities and TDCR values give no finite mean, deviation or slope";
  }
  return "";
}

SourceStatus SOURCE(std::int32_t NP, const PerPoint<double>& A, const PerPoint<double>& TDCR,
                    double& ACT, double& SIGMA, double& AX, double& BX, double& SIGAX) {
  SourceStatus st;
  ACT = SIGMA = AX = BX = SIGAX = 0;
  if (NP < 1 || NP > MAXPOINT) {
    st.fault = SourceFault::kPointCount;
    return st;
  }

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

  // Structural conditions first: they name the fault the user can mend.
  const bool two_points = NP >= 2;
  const bool three_points = NP >= 3;
  // A non-finite SUMT2 goes on and is caught below as not finite.
  const bool spread = !(SUMT2 == 0);
  if (!two_points) {
    st.fault = SourceFault::kOnePoint;
  } else if (!three_points) {
    st.fault = SourceFault::kTwoPoints;
  } else if (!spread) {
    st.fault = SourceFault::kOneTdcr;
  }

  if (two_points) {
    // The divisor is the integer product NP (NP - 1): the sample variance
    // divided by NP, i.e. the variance of the mean.
    SIGMA = root_of((SUMA2 - NP * ACT2) / static_cast<double>(NP * (NP - 1)));
  }
  if (spread) {
    AX = SUMAT / SUMT2;
    BX = ACT - AX * TD;
  }
  if (three_points && spread) {
    // Residual sum of squares over NP - 2 degrees of freedom, the
    // subtractions in this order.
    SIGAX = root_of(((SUMA2 - AX * SUMAT) - SUMA * ACT) / ((NP - 2) * SUMT2));
  }

  st.ACT = keep(true, ACT, st);
  st.SIGMA = keep(two_points && st.ACT, SIGMA, st);
  const bool line = keep(spread && st.ACT, AX, st);
  st.AX = keep(line, BX, st);
  if (!st.AX) AX = 0;
  st.SIGAX = keep(three_points && st.AX, SIGAX, st);
  return st;
}

}  // namespace orv
