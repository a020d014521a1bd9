// Figure-of-merit fit of one counting point.
#include "efficiency/fit.h"

#include <cmath>
#include <limits>


namespace orv {

namespace {

// Divides without a guard: a zero CEAB, CEBC or CEAC gives an infinity or NaN, which
// simplex_search counts as +infinity and fit_point reports through r.finite. With CET = 0.5, CEAB
// = 0.8 and TDCR1 = 0.6, d1 is 0.625 - 0.6 = 0.025.
double ratio_misfit(double CEAB, double CEBC, double CEAC, double CET, double TDCR1, double TDCR2,
                    double TDCR3) {
  const double d1 = CET / CEAB - TDCR1;
  const double d2 = CET / CEBC - TDCR2;
  const double d3 = CET / CEAC - TDCR3;
  // The grouping fixes the order of the additions; another order could round differently and
  // change the path of a search.
  return (d1 * d1 + d2 * d2) + d3 * d3;
}

ChannelEfficiencies evaluate(double E1, double E2, double E3, double PARL, float PAR3,
                             std::int32_t NCAN, const Bins& FE, const Bins& SPEB) {
  ChannelEfficiencies e;
  double CED;
  // A null return means the model is defined here.
  e.defined = channel_efficiencies(E1, E2, E3, PARL, PAR3, NCAN, FE, SPEB, e.CEAB, e.CEBC, e.CEAC,
                                   e.CET, CED) == nullptr;
  return e;
}

// The measured ratios enter only here, after any cache lookup, so fits with different TDCR values
// can share the same cached efficiencies.
double misfit(const ChannelEfficiencies& e, double TDCR1, double TDCR2, double TDCR3) {
  if (!e.defined) return std::numeric_limits<double>::infinity();
  return ratio_misfit(e.CEAB, e.CEBC, e.CEAC, e.CET, TDCR1, TDCR2, TDCR3);
}

}  // namespace

Simplex start_simplex() {
  const double big = static_cast<double>(0.1f);
  const double small = static_cast<double>(0.01f);
  const double far = static_cast<double>(0.4f);
  Simplex P;
  // The first three vertices lie in the plane where the coordinates sum to 0.12; the fourth, with
  // sum 1.2, lies off it and gives the simplex volume, so the search can move in all three
  // directions.
  const double rows[4][3] = {
      {big, small, small}, {small, big, small}, {small, small, big}, {far, far, far}};
  for (int I = 1; I <= 4; ++I)
    for (int J = 1; J <= 3; ++J) P(I, J) = rows[I - 1][J - 1];
  return P;
}

double fit_objective(double E1, double E2, double E3, double PARL, float PAR3,
                     std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double TDCR1,
                     double TDCR2, double TDCR3) {
  return misfit(evaluate(E1, E2, E3, PARL, PAR3, NCAN, FE, SPEB), TDCR1, TDCR2, TDCR3);
}

SearchOutcome AMOEBA(Simplex& P, double DEL, std::int32_t NCAN, const Bins& FE, const Bins& SPEB,
                     double TDCR1, double TDCR2, double TDCR3, double PARL, float PAR3,
                     double& ETA1M, double& ETA2M, double& ETA3M, EvaluationCache* cache) {
  // With a cache, the efficiencies are taken from it where another fit at
  // this kB value has been before. Paths from one start part within about
  // fifty evaluations, so only the first CACHED_PER_FIT are kept.
  std::int32_t evaluations = 0;
  const auto f = [&](double E1, double E2, double E3) {
    const double eta[3] = {E1, E2, E3};
    ChannelEfficiencies e;
    if (!cache || !cache->find(eta, e)) {
      e = evaluate(E1, E2, E3, PARL, PAR3, NCAN, FE, SPEB);
      if (cache && evaluations < CACHED_PER_FIT) cache->keep(eta, e);
    }
    // Hits count too, so both the reported count and the window for keeping depend on the position
    // in the search, not on what the cache held.
    ++evaluations;
    return misfit(e, TDCR1, TDCR2, TDCR3);
  };
  return simplex_search(P, DEL, f, ETA1M, ETA2M, ETA3M);
}

FitResult fit_point(std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double TDCR1,
                    double TDCR2, double TDCR3, double DEL, double PARL, float PAR3,
                    EvaluationCache* cache) {
  FitResult r;
  Simplex P = start_simplex();
  const SearchOutcome s = AMOEBA(P, DEL, NCAN, FE, SPEB, TDCR1, TDCR2, TDCR3, PARL, PAR3, r.ETA1M, r.ETA2M,
                                 r.ETA3M, cache);
  // The centroid is generally not a point the search evaluated, so the model runs once more there,
  // after AMOEBA has written the three coordinates.
  const bool defined = EFFIC2(r.ETA1M, r.ETA2M, r.ETA3M, PARL, PAR3, NCAN, FE, SPEB, r.CEAB,
                              r.CEBC, r.CEAC, r.CET, r.CED, r.PHEL) == nullptr;
  r.ITER = s.ITER;
  r.iteration_limit = s.ITER == ITMAX;
  // The extra one is the EFFIC2 call at the centroid.
  r.evaluations = s.evaluations + 1;
  // CED needs its own test because the misfit does not involve it.
  r.finite = defined && r.CED != 0 &&
             std::isfinite(ratio_misfit(r.CEAB, r.CEBC, r.CEAC, r.CET, TDCR1, TDCR2, TDCR3));
  return r;
}

}  // namespace orv
