// The figure-of-merit fit of one counting point: the figures of merit of the
// three photomultipliers at which the computed ratios T/AB, T/BC and T/AC
// equal the measured ones, with the efficiencies there.
//
// The computing core prints nothing and keeps no state, so fits of different
// points can run side by side; the caller shows each fit's screen line in the
// order of the points.
#pragma once

#include <cstdint>

#include "efficiency/simplex.h"
#include "core/output.h"
#include "core/record.h"
#include "core/workspace.h"

namespace orv {

// The simplex every fit starts from: vertices (0.1, 0.01, 0.01),
// (0.01, 0.1, 0.01), (0.01, 0.01, 0.1) and (0.4, 0.4, 0.4), the values being
// single-precision constants widened to double.
Simplex start_simplex();

// The objective of the fit at figures of merit (E1, E2, E3):
// (d1^2 + d2^2) + d3^2 with d1 = CET/CEAB - TDCR1, d2 = CET/CEBC - TDCR2,
// d3 = CET/CEAC - TDCR3 from EFFIC2. +infinity where EFFIC2 is not defined;
// not finite where a channel efficiency is 0.
double fit_objective(double E1, double E2, double E3, double PARL, float PAR3,
                     std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double TDCR1,
                     double TDCR2, double TDCR3);

// The minimiser: the simplex search over fit_objective from P (changed in
// place), stopping when DEL > RTOL or after 500 iterations. Writes the
// centroid of the final simplex to ETA1M, ETA2M, ETA3M; prints nothing.
SearchOutcome AMOEBA(Simplex& P, double DEL, std::int32_t NCAN, const Bins& FE, const Bins& SPEB,
                     double TDCR1, double TDCR2, double TDCR3, double PARL, float PAR3,
                     double& ETA1M, double& ETA2M, double& ETA3M);

struct FitResult {
  double ETA1M = 0, ETA2M = 0, ETA3M = 0;         // fitted figures of merit
  double CEAB = 0, CEBC = 0, CEAC = 0, CET = 0, CED = 0;  // EFFIC2 at them
  float PHEL = 0;                                   // expected photoelectrons there
  std::int32_t ITER = 0;          // iterations; 500 means the limit was reached
  std::int32_t evaluations = 0;   // EFFIC2 calls, the one at the result included
  // True when the efficiencies at the result are defined, the objective there
  // is a finite number (no channel efficiency of AB, BC or AC is 0, the
  // measured ratios are finite) and CED is not 0: every ratio and activity
  // the caller forms from the result is then finite. A fit that reached the
  // iteration limit can still be finite.
  bool finite = false;
};

// One fit, without printing: the fixed start simplex, AMOEBA, and EFFIC2 at
// the centroid. TDCR1..3 are the measured T/AB, T/BC, T/AC; DEL the tolerance
// (1e-8 in every run); NCAN, FE, SPEB, PARL, PAR3 as for EFFIC2.
FitResult fit_point(std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double TDCR1,
                    double TDCR2, double TDCR3, double DEL, double PARL, float PAR3);

// The same fit from the simplex `start` instead of the fixed one: a rerun of
// the analysis on slightly changed counts can start near the figures of
// merit found before.
FitResult fit_point(const Simplex& start, std::int32_t NCAN, const Bins& FE, const Bins& SPEB,
                    double TDCR1, double TDCR2, double TDCR3, double DEL, double PARL, float PAR3);

// The screen record of a fit: " ITER =" and the iteration count, or, at the
// limit, the count, the iteration-limit message and ETA1M.
Record fit_record(const FitResult& fit);

// fit_point, then its record on the screen.
FitResult FIT(Screen& screen, std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double TDCR1,
              double TDCR2, double TDCR3, double DEL, double PARL, float PAR3);

}  // namespace orv
