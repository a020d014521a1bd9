// Birks's law over the spectrum bins.
#include "quenching/quenching.h"

#include <cmath>

namespace orv {

namespace {

constexpr double EL = 511.003;  // electron rest energy in the stopping power [keV]
constexpr double E1 = 0.1;      // the stopping power is held constant below this [keV]

// Simpson's rule on four sub-intervals of width HH, from the five samples Y.
double simpson(const double (&Y)[5], double HH) {
  return (4 * Y[1] + 2 * Y[2] + 4 * Y[3] + Y[0] + Y[4]) * HH / 3;
}

// Simpson's rule on four sub-intervals over [A, A + W] of the Birks integrand
// (S1, keV) and the path integrand (S2, cm). Unlike BIRKS, a sample at zero
// energy counts, with the stopping power held at its 0.1 keV value.
void birks_from(double A, double W, double XKB, const StoppingMedium& medium, double& S1,
                double& S2) {
  const double HH = W / 4;
  double QE[5], YD[5];
  for (int I = 0; I < 5; ++I) {
    const double DEDX = stopping_power(A + I * HH, medium);
    YD[I] = 0.001 / DEDX;
    QE[I] = 1 / (1 + XKB * DEDX);
  }
  S1 = simpson(QE, HH);
  S2 = simpson(YD, HH);
}

const char* check_inputs(std::int32_t NCAN, double XKB, float R, float H, float RO, float ZA,
                         float EJ) {
  if (NCAN < 1 || NCAN > MAXBIN) return "the number of spectrum bins is not between 1 and 10000";
  if (XKB < 0) return "the kB value is negative";
  if (!(XKB >= 0)) return "the kB value is not a number";
  if (!(R > 0) || !(H > 0)) return "the radius or the height of the scintillator volume is not positive";
  // The bracket of the Bethe formula grows with energy: positive at 0.1 keV
  // means positive everywhere.
  const double DEDX1 = stopping_power(E1, stopping_medium(RO, ZA, EJ));
  if (!(DEDX1 > 0) || !std::isfinite(DEDX1))
    return "the stopping power of the scintillator at 0.1 keV is not positive";
  return nullptr;
}

}  // namespace

StoppingMedium stopping_medium(float RO, float ZA, float EJ) {
  StoppingMedium m;
  m.ZAX = static_cast<double>(ZA) * RO * 0.153536;
  m.EJM = 0.5 / (static_cast<double>(EJ) * EJ * EL);
  return m;
}

double stopping_power(double E, const StoppingMedium& medium) {
  if (E <= E1) E = E1;
  const double Y = (EL + E) * (EL + E);
  const double B = 1 - EL * EL / Y;
  const double Z = B + 2 * std::sqrt(1 - B);
  const double LN2 = std::log(2.0);
  return medium.ZAX * (std::log(E * Y * B * medium.EJM) - LN2 * (Z - 1) + 0.125 * (2 - Z) - B + 1) /
         B;
}

void BIRKS(double EN, double PAS, double XKB, float RO, float ZA, float EJ, double& S1,
           double& S2) {
  const StoppingMedium medium = stopping_medium(RO, ZA, EJ);
  const double HH = PAS / 4;
  const double E[5] = {EN - 2 * HH, EN - HH, EN, EN + HH, EN + 2 * HH};
  double QE[5], YD[5];
  for (int I = 0; I < 5; ++I) {
    QE[I] = 0;
    YD[I] = 0;
    if (E[I] > 0) {
      const double DEDX = stopping_power(E[I], medium);
      YD[I] = 0.001 / DEDX;
      QE[I] = 1 / (1 + XKB * DEDX);
    }
  }
  S1 = simpson(QE, HH);
  S2 = simpson(YD, HH);
}

Fault FJON(std::int32_t NCAN, const Bins& EB, double XKB, float R, float H, float RO, float ZA,
           float EJ, Bins& FE) {
  if (const char* why = check_inputs(NCAN, XKB, R, H, RO, ZA, EJ)) return why;

  // Surface over four times the volume of the cylinder: RNG * RH is the
  // first-order fraction of tracks of length RNG that cross the wall.
  const double RH = (static_cast<double>(R) + H) / (static_cast<double>(R) * H * 2);
  const double PAS = EB(NCAN) / (NCAN - 0.5);
  double RNG = 0, SOM = 0;
  for (std::int32_t N = 1; N <= NCAN; ++N) {
    double S1, S2;
    BIRKS(EB(N), PAS, XKB, RO, ZA, EJ, S1, S2);
    SOM = S1 + SOM;
    const double QE = SOM;
    RNG = S2 + RNG;
    double WE = 1 - RNG * RH;
    if (WE < 0) WE = 0;
    FE(N) = QE * WE;
  }
  return nullptr;
}

Fault FJON(std::int32_t NCAN, const Bins& EB, double XKB, float R, float H, float RO, float ZA,
           float EJ, QuenchedEnergy AT, Bins& FE) {
  if (AT == QuenchedEnergy::upper_edge) return FJON(NCAN, EB, XKB, R, H, RO, ZA, EJ, FE);
  if (const char* why = check_inputs(NCAN, XKB, R, H, RO, ZA, EJ)) return why;

  const StoppingMedium medium = stopping_medium(RO, ZA, EJ);
  const double RH = (static_cast<double>(R) + H) / (static_cast<double>(R) * H * 2);
  const double PAS = EB(NCAN) / (NCAN - 0.5);
  double RNG = 0, SOM = 0;
  for (std::int32_t N = 1; N <= NCAN; ++N) {
    const double LOW = (N - 1) * PAS;
    double L1, L2, U1, U2;
    birks_from(LOW, PAS / 2, XKB, medium, L1, L2);
    birks_from(LOW + PAS / 2, PAS / 2, XKB, medium, U1, U2);
    double WE = 1 - (RNG + L2) * RH;
    if (WE < 0) WE = 0;
    FE(N) = (SOM + L1) * WE;
    SOM = SOM + L1 + U1;
    RNG = RNG + L2 + U2;
  }
  return nullptr;
}

}  // namespace orv
