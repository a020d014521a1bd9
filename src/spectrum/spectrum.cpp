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
  if (NCAN < 1 || NCAN > MAXBIN) return "the number of spectrum bins is not between 1 and 500";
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
  if (const char* why = check_inputs(NA, NM, ISIGNE, EMAX, NCAN)) return why;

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
  }
  double SOM = 0;
  for (std::int32_t I = 1; I <= NCAN; ++I) SOM = SOM + SPEB(I);
  // An endpoint so small (or a charge so large) that the Coulomb factor
  // overflows leaves no spectrum to normalise.
  if (!(SOM > 0) || !std::isfinite(SOM)) return "the beta spectrum is not finite for these nuclide data";

  const double DEM = EMA * 1000 / NCAN;
  for (std::int32_t I = 1; I <= NCAN; ++I) {
    EB(I) = (I - 0.5) * DEM;
    SPEB(I) = SPEB(I) / SOM;
  }
  return nullptr;
}

}  // namespace orv
