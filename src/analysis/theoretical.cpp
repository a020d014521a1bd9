/*
 * Tabulates the efficiency model for one kB: the quenched energies are computed once into the
 * spectrum, then a falling series of figures of merit gives one row each.
 */
#include <cmath>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "core/ending.h"
#include "core/format.h"
#include "efficiency/efficiency.h"
#include "quenching/quenching.h"

namespace orv {

// A power law written through logarithms: the result falls as EMAX grows, and EMAX must be above
// 0.
double starting_figure_of_merit(float EMAX) {
  return 102.1 * std::exp(std::log(10.0) * (1.335 - std::log10(static_cast<double>(EMAX))) / 0.925);
}

void theoretical_rows(const Settings& s, Spectrum& sp, double XKB, std::int32_t IX, double ETAI,
                      std::vector<TheoreticalRow>& rows) {
  // Throws before the first row is added, so `rows` keeps what it held.
  if (const char* why = FJON(s.NCAN, sp.EB, XKB, s.R, s.H, s.RO, s.ZA, s.EJ, s.model.quenched_energy, sp.FE))
    throw RunFailure("the quenched energies for kB = " + format_fixed(5, XKB) + " cm/MeV cannot be computed: " + why);
  // The divisors alternate 1.5, 1.333, 1.5, so two steps about halve the figure of merit; a single
  // row divides by 1 and keeps ETAI itself.
  const float X2 = IX == 1 ? 1.0f : 1.5f;
  const float X1 = 1.333f;
  float X0 = X1;
  double ETAX = ETAI;
  for (std::int32_t I = 1; I <= IX; ++I) {
    X0 = X0 == X2 ? X1 : X2;
    ETAX = ETAX / X0;
    const double ETA1 = ETAX / 3, ETA2 = ETAX / 3, ETA3 = ETAX / 3;
    TheoreticalRow& row = rows.emplace_back();
    double CEBC, CEAC;
    (void)EFFIC2(ETA1, ETA2, ETA3, s.PARL, s.PAR3(), s.NCAN, sp.FE, sp.SPEB, row.eff_ab, CEBC, CEAC,
                 row.eff_t, row.eff_d, row.photoelectrons);
    row.kB = XKB;
    row.eta0 = ETAX;
    row.tdcr = row.eff_t / row.eff_d;
  }
}

}  // namespace orv
