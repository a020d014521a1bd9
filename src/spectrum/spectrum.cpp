// Beta spectrum on equal energy bins.
#include "spectrum/spectrum.h"

#include <cmath>

namespace orv {

namespace {

constexpr double ALPHA_FS = 0.007297353079644819;  // 1/137.0359895
constexpr double EM_MEV = 0.51099906;               // electron rest energy in the spectrum
// pi and the keV -> MeV factor as the single-precision constants they always were.
constexpr double PI_SINGLE = static_cast<double>(3.14159265358979f);
constexpr double KEV_TO_MEV = static_cast<double>(0.001f);

const char* check_inputs(float NA, float NM, std::int32_t ISIGNE, float EMAX, std::int32_t NCAN) {
  if (NCAN < 1 || NCAN > MAXBIN) return "the number of spectrum bins is not between 1 and 10000";
  if (ISIGNE != -1 && ISIGNE != 1) return "the charge sign of the beta particle is neither -1 nor +1";
  if (!(EMAX > 0)) return "the maximum beta energy is not positive";
  if (!std::isfinite(EMAX)) return "the maximum beta energy is not finite";
  if (!(NM >= 1)) return "the mass number is below 1";
  const double Z = static_cast<double>(NA) - ISIGNE;
  if (!(Z >= 0)) return "the daughter atomic number is negative";
  // sqrt(1 - (alpha Z)^2) must be real and positive.
  if (!(ALPHA_FS * Z < 1)) return "the daughter atomic number is above 137";
  return nullptr;
}

}  // namespace

double DNSDW(double Z, std::int32_t NSIGNE, double WMA, double W, double ALPHA, double PI,
             double GAMMA, double R, std::int32_t IFORBN) {
  const double ETAEL = std::sqrt(W * W - 1);
  const double ETANU = WMA - W;
  const float STAT = static_cast<float>(ETANU * ETANU * ETAEL * W);
  const double DELTA = ALPHA * Z * W / ETAEL;
  const double COUL = FERMI(NSIGNE, ETAEL, PI, R, GAMMA, DELTA);
  float FORM;
  switch (IFORBN) {
    case 2:
      FORM = static_cast<float>(ETAEL * ETAEL + ETANU * ETANU);
      break;
    case 3:
      FORM = static_cast<float>(std::pow(ETAEL, 4.0) + (10.0 / 3.0) * (ETAEL * ETAEL) * (ETANU * ETANU) +
                                std::pow(ETANU, 4.0));
      break;
    case 4: {
      const double P2 = static_cast<float>(ETAEL * ETAEL);
      const double Q2 = static_cast<float>(ETANU * ETANU);
      FORM = static_cast<float>(P2 * P2 * P2 + 7 * P2 * Q2 * (P2 + Q2) + Q2 * Q2 * Q2);
      break;
    }
    default:
      FORM = 1;
      break;
  }
  return static_cast<double>(STAT) * FORM * COUL;
}

Fault SPECTB(float NA, float NM, std::int32_t ISIGNE, float EMAX, std::int32_t IFORBN,
             std::int32_t NCAN, Bins& EB, Bins& SPEB) {
  return SPECTB(NA, NM, ISIGNE, EMAX, IFORBN, ShapeFactor{}, NCAN, EB, SPEB);
}

double bin_width_keV(float EMAX, std::int32_t NCAN) {
  const double EMA = EMAX * KEV_TO_MEV;
  return EMA * 1000 / NCAN;
}

double shape_factor_at(const ShapeFactor& C, double W) {
  return C.a0 + C.a1 * W + C.a2 * (W * W) + C.a3 / W;
}

double shape_factor_minimum(const ShapeFactor& C, float EMAX, double& at_keV) {
  const double WMA = EMAX * KEV_TO_MEV / EM_MEV + 1;
  // The smallest value on [1, WMA] is at an end or where the slope
  // a1 + 2 a2 W - a3 / W^2 vanishes, that is at a root of
  // g(W) = 2 a2 W^3 + a1 W^2 - a3. g itself turns only at W = 0 and at
  // W = -a1 / (3 a2), so it is monotone on the pieces between them.
  double best_W = 1, best = shape_factor_at(C, 1);
  const auto consider = [&](double W) {
    const double v = shape_factor_at(C, W);
    if (v < best) best = v, best_W = W;
  };
  consider(WMA);
  const auto g = [&](double W) { return (2 * C.a2 * W + C.a1) * W * W - C.a3; };
  double cuts[3] = {1, WMA, WMA};
  int n = 2;
  if (C.a2 != 0) {
    const double turn = -C.a1 / (3 * C.a2);
    if (turn > 1 && turn < WMA) cuts[1] = turn, cuts[2] = WMA, n = 3;
  }
  for (int k = 0; k + 1 < n; ++k) {
    double lo = cuts[k], hi = cuts[k + 1];
    double glo = g(lo);
    if ((glo < 0) == (g(hi) < 0)) continue;
    for (int it = 0; it < 200 && hi - lo > 1e-15 * hi; ++it) {
      const double mid = (lo + hi) / 2;
      if ((g(mid) < 0) == (glo < 0)) lo = mid;
      else hi = mid;
    }
    consider(lo);
    consider(hi);
  }
  at_keV = (best_W - 1) * EM_MEV / KEV_TO_MEV;
  return best;
}

Fault SPECTB(float NA, float NM, std::int32_t ISIGNE, float EMAX, std::int32_t IFORBN,
             const ShapeFactor& C, std::int32_t NCAN, Bins& EB, Bins& SPEB) {
  if (const char* why = check_inputs(NA, NM, ISIGNE, EMAX, NCAN)) return why;
  const bool shaped = !C.identity();
  if (shaped) {
    double at_keV;
    if (!std::isfinite(C.a0) || !std::isfinite(C.a1) || !std::isfinite(C.a2) || !std::isfinite(C.a3))
      return "a shape factor coefficient is not finite";
    if (shape_factor_minimum(C, EMAX, at_keV) < 0) return "the shape factor is negative on the spectrum";
  }

  const double AM = NM;
  const double Z = static_cast<double>(NA) - ISIGNE;
  const std::int32_t NSIGNE = -ISIGNE;
  const double EMA = EMAX * KEV_TO_MEV;
  const double PI = PI_SINGLE;
  const double ALPHA = ALPHA_FS;
  const double GAMMA = std::pow(1 - (ALPHA * Z) * (ALPHA * Z), 0.5);
  // Nuclear radius 1.123 A^(1/3) - 0.941 A^(-1/3) fm over hbar/(m_e c) = 386.16 fm.
  const double R = 0.002908 * std::pow(AM, 1.0 / 3.0) - 0.002437 * std::pow(AM, -1.0 / 3.0);
  const double WEND = EMA / EM_MEV;
  const double WMA = WEND + 1;
  const double DW = WEND / NCAN;

  // Midpoint rule: all bins are equally wide, so the samples normalised to
  // their sum are the bin probabilities. No sample falls on W = 1 or W = W0.
  for (std::int32_t I = 1; I <= NCAN; ++I) {
    const double W = ((2 * I - 1) * DW) / 2 + 1;
    SPEB(I) = DNSDW(Z, NSIGNE, WMA, W, ALPHA, PI, GAMMA, R, IFORBN);
    if (shaped) SPEB(I) = SPEB(I) * shape_factor_at(C, W);
  }
  double SOM = 0;
  for (std::int32_t I = 1; I <= NCAN; ++I) SOM = SOM + SPEB(I);
  // An endpoint so small (or a charge so large) that the Coulomb factor
  // overflows leaves no spectrum to normalise.
  if (!(SOM > 0) || !std::isfinite(SOM)) return "the beta spectrum is not finite for these nuclide data";

  const double DEM = bin_width_keV(EMAX, NCAN);
  for (std::int32_t I = 1; I <= NCAN; ++I) {
    EB(I) = (I - 0.5) * DEM;
    SPEB(I) = SPEB(I) / SOM;
  }
  return nullptr;
}

}  // namespace orv
