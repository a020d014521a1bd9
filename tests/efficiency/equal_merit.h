// Three equal photomultipliers at a given TDCR, for the tests of the model:
// the figure of merit at which the model gives that TDCR.
#pragma once

#include "core/model.h"
#include "efficiency/efficiency.h"

namespace orv::testing {

// Three equal photomultipliers at a given TDCR: the figure of merit ETA0 of
// the three together (a third each) at which CET / CED = TDCR, and EFFIC2
// there.
struct EqualMeritPoint {
  double ETA0 = 0;
  double CEAB = 0, CET = 0, CED = 0;
  float PHEL = 0;
};

// Finds ETA0 by bisection (the TDCR of the model grows with ETA0 from 0
// towards 1) to the last bit of double, under the law of PAR3. Returns a
// fault when 0 < TDCR < 1 does not hold, when the TDCR is out of reach (the
// binomial law ends at ETA0 = 3; the others are searched up to ETA0 = 1000)
// or when the efficiency of D is not defined or 0 on the way.
inline Fault equal_merit_at_tdcr(double TDCR, double PARL, float PAR3, std::int32_t NCAN, const Bins& FE,
                                 const Bins& SPEB, EqualMeritPoint& at) {
  if (!(TDCR > 0 && TDCR < 1)) return "the TDCR is not between 0 and 1";
  const char* const UNDEFINED = "the efficiency of D is not defined on the way to this TDCR";
  const auto eval = [&](double ETA0, EqualMeritPoint& p) {
    double CEBC, CEAC;
    p.ETA0 = ETA0;
    return EFFIC2(ETA0 / 3, ETA0 / 3, ETA0 / 3, PARL, PAR3, NCAN, FE, SPEB, p.CEAB, CEBC, CEAC,
                  p.CET, p.CED, p.PHEL) == nullptr &&
           p.CED > 0;
  };
  const bool binomial = PAR3 >= 0 && PAR3 != PAR3_POISSON;
  // The binomial law is defined below ETA0 = 3 only; approach the edge from
  // inside.
  double lo = 0, hi = binomial ? 3 * (1 - 1e-12) : 1;
  EqualMeritPoint p;
  while (true) {
    if (!eval(hi, p)) return UNDEFINED;
    if (p.CET / p.CED >= TDCR) break;
    if (binomial || hi >= 1000) return "the TDCR is out of reach of the photoelectron statistics";
    lo = hi;
    hi = 2 * hi;
  }
  at = p;
  for (int it = 0; it < 200; ++it) {
    const double mid = (lo + hi) / 2;
    if (!(mid > lo && mid < hi)) break;
    if (!eval(mid, p)) return UNDEFINED;
    if (p.CET / p.CED < TDCR) {
      lo = mid;
    } else {
      hi = mid;
      at = p;
    }
  }
  return nullptr;
}

}  // namespace orv::testing
