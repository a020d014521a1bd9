// Activity statistics: the regression of a source's point activities on TDCR,
// the mean activity of the solution, and the Lagrange interpolation that finds
// the kB value of zero relative slope.
#pragma once

#include <cstdint>
#include <vector>

#include "core/capacities.h"
#include "core/fault.h"
#include "core/fixed.h"
#include "core/results.h"

namespace orv {

// Reduces the points 1..NP of one source at one kB value: ACT is the plain mean
// of A [kBq/g], SIGMA the standard deviation of that mean, AX and BX the
// unweighted least-squares line A = AX * TDCR + BX, SIGAX the standard
// uncertainty of AX (NP - 2 degrees of freedom). A radicand that rounding makes
// slightly negative (equal activities, points on an exact line) gives 0.
//
// The caller guarantees 3 <= NP <= MAXPOINT and two different TDCR values
// among the points (the run refuses other counting data where they come in).
// Returns no fault when every result is a finite number. Otherwise the
// fault's reason, with each result that is not finite, and each formed from
// one, set to 0 (never nan).
Fault SOURCE(std::int32_t NP, const PerPoint<double>& A, const PerPoint<double>& TDCR, double& ACT,
             double& SIGMA, double& AX, double& BX, double& SIGAX);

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
// counts. The caller guarantees 1 <= N <= MAXSLOT, the points the tables hold.
void INTRP(std::int32_t N, const Fixed<double, MAXSLOT>& X, const Fixed<double, MAXSLOT>& F,
           double XIN, double& FIN, std::vector<DroppedPoint>& dropped);

}  // namespace orv
