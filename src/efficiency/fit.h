// Inside the figure-of-merit fit: its start simplex, its objective and the
// minimiser, for the fit itself and its tests. Callers outside this folder
// use fit_point (efficiency.h).
#pragma once

#include <cstdint>

#include "core/capacities.h"
#include "efficiency/efficiency.h"
#include "efficiency/simplex.h"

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
// `cache`, when given, holds efficiencies at these FE, SPEB, NCAN, PARL and
// PAR3 only (one kB value's fits share it); the search looks there first and
// keeps what it works out. The outcome is the same with or without it.
SearchOutcome AMOEBA(Simplex& P, double DEL, std::int32_t NCAN, const Bins& FE, const Bins& SPEB,
                     double TDCR1, double TDCR2, double TDCR3, double PARL, float PAR3,
                     double& ETA1M, double& ETA2M, double& ETA3M, EvaluationCache* cache = nullptr);

}  // namespace orv
