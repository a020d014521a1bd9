// Activity statistics: the regression of a source's point activities on TDCR,
// the mean activity of the solution, and the Lagrange interpolation that finds
// the kB value of zero relative slope.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/fixed.h"
#include "core/results.h"
#include "core/workspace.h"

namespace orv {

// Why SOURCE could not form all of its results; the first that applies.
enum class SourceFault {
  kNone,
  kPointCount,  // NP outside 1..MAXPOINT: nothing is formed
  kOnePoint,    // one point: no SIGMA, no regression line
  kTwoPoints,   // two points: no SIGAX
  kOneTdcr,     // every point has the same TDCR: no AX, BX, SIGAX
  kNotFinite,   // an activity or TDCR is not a finite number, or a result overflows
};

// What SOURCE could form. A result that could not be formed is set to 0, never
// nan, and its flag is false; the caller refuses such data with a message
// naming the source (SOURCE itself prints nothing).
struct SourceStatus {
  bool ACT = false;    // NP in 1..MAXPOINT and a finite mean
  bool SIGMA = false;  // at least two points
  bool AX = false;     // at least two distinct TDCR values; BX goes with AX
  bool SIGAX = false;  // at least three points and two distinct TDCR values
  SourceFault fault = SourceFault::kNone;
  bool ok() const { return ACT && SIGMA && AX && SIGAX; }
};

// The reason for `fault` in words, for the caller's message, e.g. "two counting
// points only; the uncertainty of the slope needs at least three". Empty for
// kNone.
std::string_view describe(SourceFault fault);

// Reduces the points 1..NP of one source at one kB value: ACT is the plain mean
// of A [kBq/g], SIGMA the standard deviation of that mean, AX and BX the
// unweighted least-squares line A = AX * TDCR + BX, SIGAX the standard
// uncertainty of AX (NP - 2 degrees of freedom). A radicand that rounding makes
// slightly negative (equal activities, points on an exact line) gives 0.
[[nodiscard]] SourceStatus SOURCE(std::int32_t NP, const PerPoint<double>& A,
                                  const PerPoint<double>& TDCR, double& ACT, double& SIGMA,
                                  double& AX, double& BX, double& SIGAX);

// Activity of the solution from the sources 1..NS (1..MAXSOURCE): N0SOL1 is the
// plain mean of SACT, ER1 the standard deviation of that mean from the scatter
// of the sources alone. A single source passes on its own SACT and SSIGMA;
// with two or more, SSIGMA plays no part.
void SETSOUR(std::int32_t NS, const PerSource<double>& SACT, const PerSource<double>& SSIGMA,
             double& N0SOL1, double& ER1);

// FIN = the Lagrange polynomial through the points (X(i), F(i)), i = 1..N,
// evaluated at XIN, with no limit on extrapolation. A point whose abscissa
// occurs again later in the table is dropped and appended to `dropped`, in
// table order; of equal abscissae the last survives. Only exact equality
// counts. N must be 1..MAXSLOT, the points the tables hold; any other N raises
// RunFailure before anything is appended or FIN is changed.
void INTRP(std::int32_t N, const Fixed<double, MAXSLOT>& X, const Fixed<double, MAXSLOT>& F,
           double XIN, double& FIN, std::vector<DroppedPoint>& dropped);

}  // namespace orv
