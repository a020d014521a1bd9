// Efficiencies of the five coincidence channels by inclusion and exclusion of
// the no-response probabilities of the photomultipliers.
#include "efficiency/efficiency.h"

#include <cmath>
#include <limits>

#include "efficiency/kernel.h"

namespace orv {

namespace {

float photoelectrons(std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double PHELK) {
  float PHEL = 0;
  for (std::int32_t I = 1; I <= NCAN; ++I) PHEL = static_cast<float>(PHEL + FE(I) * SPEB(I) * PHELK);
  return PHEL;
}

// The seven factors Q and the multiplier DPHL of the no-response
// probabilities: a group of photomultipliers (each alone, each pair, all
// three) gives no photoelectron for an electron of visible energy FE with
// probability exp(FE DPHL Q). False where the binomial or Polya logarithm is
// not defined.
bool group_factors(double ETA1, double ETA2, double ETA3, double PARL, float PAR3, double (&Q)[7],
                   double& DPHL) {
  const double HANI = 0.0032;  // keV per photon
  const double HL = PARL / HANI;
  const double E[7] = {ETA1, ETA2, ETA3, ETA1 + ETA2, ETA1 + ETA3, ETA2 + ETA3, ETA1 + ETA2 + ETA3};
  if (PAR3 == PAR3_POISSON) {
    // The photons of a bin are themselves Poisson distributed about N: a
    // group of summed figure of merit E stays dark with probability
    // exp(-N E / 3), for every E (no logarithm, no domain edge).
    for (int k = 0; k < 7; ++k) Q[k] = -E[k] / 3;
    DPHL = HL;
    return true;
  }
  const double DPAR3 = PAR3 >= 0 ? 1.0 : -1.0;
  const double X2 = DPAR3 / 3;

  // The no-response probability of a group of photomultipliers is
  // exp(N s ln(1 - s E/3)), E the sum of their figures of merit: the seven
  // logarithms depend on the figures of merit only.
  double L[7];
  for (int k = 0; k < 7; ++k) {
    L[k] = 1 - E[k] * X2;
    if (!(L[k] > 0)) return false;
  }
  for (int k = 0; k < 7; ++k) Q[k] = std::log(L[k]);
  DPHL = DPAR3 * HL;
  return true;
}

}  // namespace

Fault channel_efficiencies(double ETA1, double ETA2, double ETA3, double PARL, float PAR3,
                           std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double& CEAB,
                           double& CEBC, double& CEAC, double& CET, double& CED) {
  double Q[7], DPHL;
  if (!group_factors(ETA1, ETA2, ETA3, PARL, PAR3, Q, DPHL)) {
    CEAB = CEBC = CEAC = CET = CED = std::numeric_limits<double>::quiet_NaN();
    return "a figure of merit or a sum of them lies outside the photoelectron statistics";
  }
  const kernel::ChannelSums s = kernel::chosen_kernel()(Q, DPHL, NCAN, FE.data(), SPEB.data());
  // An overflowing probability (negative figures of merit) makes a sum inf or NaN.
  if (!(std::isfinite(s.AB) && std::isfinite(s.BC) && std::isfinite(s.AC) && std::isfinite(s.T) &&
        std::isfinite(s.D))) {
    CEAB = CEBC = CEAC = CET = CED = std::numeric_limits<double>::quiet_NaN();
    return "a no-response probability leaves the range of double precision";
  }
  CEAB = s.AB;
  CEBC = s.BC;
  CEAC = s.AC;
  CET = s.T;
  CED = s.D;
  return nullptr;
}

Fault EFFIC2(double ETA1, double ETA2, double ETA3, double PARL, float PAR3, std::int32_t NCAN,
             const Bins& FE, const Bins& SPEB, double& CEAB, double& CEBC, double& CEAC,
             double& CET, double& CED, float& PHEL) {
  const double HANI = 0.0032;  // keV per photon
  PHEL = photoelectrons(NCAN, FE, SPEB, (ETA1 + ETA2 + ETA3) * (PARL / HANI));
  return channel_efficiencies(ETA1, ETA2, ETA3, PARL, PAR3, NCAN, FE, SPEB, CEAB, CEBC, CEAC, CET, CED);
}

}  // namespace orv
